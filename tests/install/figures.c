/* A program of an engine's author: libtriodex through its installed header,
 * built with pkg-config. Prints the result of each FEN argument (category,
 * DTW, the best move) and the moves of the first; exits 1 on any error. */
#include <stdio.h>
#include <triodex.h>

int main(int argc, char **argv) {
  char message[TRIODEX_MESSAGE_SIZE];
  triodex_db *db;
  if (argc < 3) return 2;
  if (triodex_open(argv[1], &db, message, sizeof message) != TRIODEX_OK) {
    fprintf(stderr, "%s\n", message);
    return 1;
  }
  printf("version %s\n", triodex_version());
  for (int i = 2; i < argc; ++i) {
    triodex_position position;
    triodex_result result;
    triodex_move moves[TRIODEX_MAX_MOVES];
    size_t count = 0;
    int status = triodex_position_from_fen(argv[i], &position, message, sizeof message);
    if (status == TRIODEX_OK)
      status = triodex_moves(db, &position, &result, moves, TRIODEX_MAX_MOVES, &count, message,
                             sizeof message);
    if (status != TRIODEX_OK) {
      printf("%s: %s: %s\n", argv[i], triodex_status_text(status), message);
      continue;
    }
    printf("%s: category %d dtw %d best %s\n", argv[i], result.category, result.dtw,
           count > 0 ? moves[0].san : "-");
  }
  /* A list of men: the White rook on b1, the Black king on d3, Black to move. */
  triodex_man men[] = {{TRIODEX_WHITE, TRIODEX_ROOK, 1}, {TRIODEX_BLACK, TRIODEX_KING, 19}};
  triodex_position listed;
  triodex_result r;
  if (triodex_position_from_men(men, 2, TRIODEX_BLACK, -1, &listed, message, sizeof message) !=
          TRIODEX_OK ||
      triodex_probe(db, &listed, &r, message, sizeof message) != TRIODEX_OK) {
    fprintf(stderr, "%s\n", message);
    return 1;
  }
  printf("men: dtw %d\n", r.dtw);
  triodex_close(db);
  return 0;
}
