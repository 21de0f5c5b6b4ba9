/* triodex.h: the depth to win of Losing Chess (antichess) endings of up to
 * three men, pawns included, from a Triodex database directory, for engines
 * and tools written in C or anything that calls C.
 *
 *   triodex_db *db;
 *   char message[TRIODEX_MESSAGE_SIZE];
 *   if (triodex_open("/var/lib/triodex", &db, message, sizeof message) != TRIODEX_OK) ...
 *   triodex_result r;
 *   if (triodex_probe_fen(db, "8/8/8/8/8/3k4/8/1R6 b - - 0 1", &r, message,
 *                         sizeof message) == TRIODEX_OK)
 *     printf("%d\n", r.dtw);              prints -35: Black to move loses in 35 plies
 *   triodex_close(db);
 *
 * Squares are numbered a1 = 0, b1 = 1, ..., h1 = 7, a2 = 8, ..., h8 = 63; in a
 * bitboard, bit k (1 << k) is square k. Every function returns a status,
 * TRIODEX_OK or an error, and where it takes a message buffer writes the
 * error in words there (cut to fit, always terminated; nothing on success;
 * the buffer may be NULL). An open database is read-only: any number of
 * threads may probe it at once; its tables are read from the files the first
 * time a thread needs them. Close it once, after the last probe.
 *
 * Licence: GPL-3.0-or-later. */
#ifndef TRIODEX_H
#define TRIODEX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TRIODEX_API __attribute__((visibility("default")))
#else
#define TRIODEX_API
#endif

#define TRIODEX_VERSION "1.0"
#define TRIODEX_MESSAGE_SIZE 256
/* More than the legal moves of any position of three men. */
#define TRIODEX_MAX_MOVES 128

enum triodex_status {
  TRIODEX_OK = 0,
  TRIODEX_ERR_ARGUMENT = 1,    /* a null pointer, a square out of range, two men on a square */
  TRIODEX_ERR_FEN = 2,         /* text that is not a FEN */
  TRIODEX_ERR_IMPOSSIBLE = 3,  /* no position of the game: a pawn on the first or last rank */
  TRIODEX_ERR_OUTSIDE = 4,     /* a position of more than three men, or with castling rights */
  TRIODEX_ERR_DATABASE = 5,    /* a database file missing, unreadable or damaged */
  TRIODEX_ERR_MEMORY = 6
};

/* The colours and the men, as in FEN: K N B R Q P. */
enum triodex_colour { TRIODEX_WHITE = 0, TRIODEX_BLACK = 1 };
enum triodex_man_type {
  TRIODEX_KING = 0,
  TRIODEX_KNIGHT = 1,
  TRIODEX_BISHOP = 2,
  TRIODEX_ROOK = 3,
  TRIODEX_QUEEN = 4,
  TRIODEX_PAWN = 5
};

/* For the side to move. */
enum triodex_category { TRIODEX_LOSS = -1, TRIODEX_DRAW = 0, TRIODEX_WIN = 1 };

typedef struct triodex_result {
  int category; /* enum triodex_category */
  /* Plies to the end of the game with best play: +n wins in n, -n loses in
   * n, 0 a draw or a game already over (see game_over). */
  int dtw;
  /* Plies to the next capture on a line that keeps the result, signed as
   * dtw; meaningful only where has_dtc is 1 (positions without pawns). */
  int dtc;
  int has_dtc;
  /* 1 where the game is over before the side to move moves (a side has no
   * men, or the side to move has no move): category says who has won. */
  int game_over;
} triodex_result;

/* A position as bitboards: one per colour and one per type of man (a man
 * is on both its colour's and its type's board), the side to move, and the
 * square a pawn passed over on the last move, or -1. */
typedef struct triodex_position {
  uint64_t white, black;
  uint64_t kings, knights, bishops, rooks, queens, pawns;
  int side_to_move; /* enum triodex_colour */
  int ep_square;
} triodex_position;

/* One man of a position given as a list. */
typedef struct triodex_man {
  int colour; /* enum triodex_colour */
  int type;   /* enum triodex_man_type */
  int square; /* 0..63 */
} triodex_man;

typedef struct triodex_move {
  int from, to;
  int promotion; /* the type a pawn becomes, or -1 */
  int capture, en_passant;
  char uci[8];  /* "d7d8", "a7a8q" */
  char san[16]; /* "Rd8", "exd5", "a8=K" */
  triodex_result after; /* for the side to move after the move: the opponent */
} triodex_move;

typedef struct triodex_db triodex_db;

/* The library's version, TRIODEX_VERSION when the header and the library
 * agree. */
TRIODEX_API const char *triodex_version(void);

/* The status in words: "position outside the database" and the like. */
TRIODEX_API const char *triodex_status_text(int status);

/* Opens the database of `directory` (NULL or "" for the current one),
 * checking that its files are there and readable. *db is NULL on failure. */
TRIODEX_API int triodex_open(const char *directory, triodex_db **db, char *message,
                             size_t message_size);
TRIODEX_API void triodex_close(triodex_db *db);

/* Positions from a FEN as lichess writes it ("8/3r4/8/3k4/8/8/3B4/8 b - - 0 1";
 * the fields after the side to move may be left out) and from a list of men. */
TRIODEX_API int triodex_position_from_fen(const char *fen, triodex_position *position,
                                          char *message, size_t message_size);
TRIODEX_API int triodex_position_from_men(const triodex_man *men, size_t count,
                                          int side_to_move, int ep_square,
                                          triodex_position *position, char *message,
                                          size_t message_size);

/* The result of a position for the side to move. */
TRIODEX_API int triodex_probe(const triodex_db *db, const triodex_position *position,
                              triodex_result *result, char *message, size_t message_size);
TRIODEX_API int triodex_probe_fen(const triodex_db *db, const char *fen, triodex_result *result,
                                  char *message, size_t message_size);

/* The result and every legal move with the result it leads to, best first
 * (the fastest win, then draws, then the longest loss). `moves` has room
 * for `capacity` moves (TRIODEX_MAX_MOVES is always enough); *count gets
 * their number, which is 0 where the game is over. A capacity too small is
 * TRIODEX_ERR_ARGUMENT, with *count the number needed. */
TRIODEX_API int triodex_moves(const triodex_db *db, const triodex_position *position,
                              triodex_result *result, triodex_move *moves, size_t capacity,
                              size_t *count, char *message, size_t message_size);

#ifdef __cplusplus
}
#endif

#endif /* TRIODEX_H */
