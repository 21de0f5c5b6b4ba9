// Writes the cases that check.mjs compares with chessops: one JSON object a
// line, each a FEN with our legal moves in UCI and SAN. Random positions of
// every section (one White man against two Black men, both sides to move,
// and the colours exchanged), one man a side, positions with pawns,
// promotions and en passant squares, and those of our endings with pawns in
// both colour arrangements. With a database, also the PGN of the
// optimal line from some of the positions of every section, of one man a
// side and of the endings with pawns, with the winner it should end with. Before writing a case it checks
// that our own readers give back what our writers wrote.
//
// Usage: triodex_notation_cases [--data DIR [--lines-only]] [--per-section N] [--seed S]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/position.h"
#include "probe/fen.h"
#include "probe/pgn.h"
#include "probe/probe.h"
#include "probe/san.h"

namespace triodex::probe {
namespace {

std::mt19937_64 rng;
int uniform(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

int failures = 0;
bool lines_only = false;  // the PGN cases without the position cases
void fault(const std::string& what) {
  if (++failures <= 20) std::fprintf(stderr, "notation_cases: %s\n", what.c_str());
}

// JSON text of a string made of printable ASCII and line ends.
std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (const char c : s) {
    if (c == '\n') {
      q += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + '"';
}

void put(Position& p, int square, int type, int colour) {
  p.squares[square] = Piece{static_cast<std::int8_t>(type), static_cast<std::int8_t>(colour)};
}

int empty_square(const Position& p) {
  for (;;) {
    const int sq = uniform(64);
    if (p.squares[sq].empty()) return sq;
  }
}

void emit(const Position& p, const char* kind) {
  if (lines_only) return;
  const std::string fen = write_fen(p);
  Fen back;
  FenError error;
  FenOptions any;
  any.pawns = true;
  any.max_men = 32;
  if (!read_fen(fen, back, error, any)) {
    fault(fen + ": our reader refuses our FEN: " + error.message);
    return;
  }
  // The reader keeps an en passant square only where it can be used.
  Position normal = p;
  bool ep_used = false;
  const std::vector<Move> moves = legal_moves(p);
  for (const Move& m : moves) ep_used = ep_used || m.en_passant;
  if (!ep_used) normal.ep_square = -1;
  if (!(back.position == normal)) fault(fen + ": read back as " + write_fen(back.position));

  std::string line = "{\"kind\":\"" + std::string(kind) + "\",\"fen\":" + quoted(fen) + ",\"moves\":[";
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const Move& m = moves[i];
    const std::string uci = write_uci(m), san = write_san(p, m);
    Move read;
    MoveError move_error;
    if (!read_uci(p, uci, read, move_error) || !(read == m))
      fault(fen + ": UCI " + uci + " not read back: " + move_error.message);
    if (!read_san(p, san, read, move_error) || !(read == m))
      fault(fen + ": SAN " + san + " not read back: " + move_error.message);
    const bool over = game_end(play(p, m)) != GameEnd::NONE;
    line += (i ? ",[" : "[") + quoted(uci) + "," + quoted(san) + (over ? ",1]" : ",0]");
  }
  line += "]}\n";
  std::fputs(line.c_str(), stdout);
}

const Prober* prober = nullptr;
int pgn_every = 3;  // a line for every so many positions of our endings
int pgn_counter = 0;

// The optimal line from `p` as PGN, each move with the DTW after it.
void emit_line(const Position& p) {
  if (prober == nullptr || ++pgn_counter % pgn_every != 0) return;
  const std::string fen = write_fen(p);
  Result result;
  Error error;
  std::vector<Move> line;
  if (!prober->probe(p, result, error) || !prober->mainline(p, line, error)) {
    fault(fen + ": the probe fails: " + error.message);
    return;
  }
  // A side without a move at the start (pawns blocked) has no line to play.
  if (result.game_end != GameEnd::NONE) return;
  PgnGame game;
  game.start.position = p;
  game.moves = line;
  Position at = p;
  for (const Move& m : line) {
    at = play(at, m);
    Result after;
    if (!prober->probe(at, after, error)) {
      fault(fen + ": the probe fails along the line: " + error.message);
      return;
    }
    game.dtw.push_back(after.dtw);
  }
  const bool draw = result.category == Outcome::DRAW;
  if (draw) game.result = "1/2-1/2";
  const std::string pgn = write_pgn(game);
  const std::string result_text = draw ? "1/2-1/2" : pgn_result(at);
  const char* winner = result_text == "1-0" ? "\"w\"" : result_text == "0-1" ? "\"b\"" : "null";
  if (!draw && line.empty()) fault(fen + ": no line from a position that is won or lost");

  PgnGame back;
  PgnError pgn_error;
  FenOptions pawns;
  pawns.pawns = true;
  if (!read_pgn(pgn, back, pgn_error, pawns) || back.moves != game.moves || back.dtw != game.dtw ||
      back.result != result_text)
    fault(fen + ": our PGN is not read back: " + pgn_error.message);

  std::fputs(("{\"kind\":\"pgn\",\"fen\":" + quoted(fen) + ",\"winner\":" + winner +
              ",\"pgn\":" + quoted(pgn) + "}\n").c_str(),
             stdout);
}

// One White man against two Black men, both sides to move, and the same
// with the colours exchanged.
void sections(int per_section) {
  for (int w = 0; w < 5; ++w)
    for (int b1 = 0; b1 < 5; ++b1)
      for (int b2 = 0; b2 <= b1; ++b2)
        for (int n = 0; n < per_section; ++n) {
          Position p;
          put(p, empty_square(p), w, WHITE);
          put(p, empty_square(p), b1, BLACK);
          put(p, empty_square(p), b2, BLACK);
          for (const int side : {WHITE, BLACK}) {
            p.side = side;
            emit(p, "section");
            emit(flipped(p), "section");
            emit_line(p);
            emit_line(flipped(p));
          }
        }
}

void one_a_side(int per_pair) {
  for (int w = 0; w < 5; ++w)
    for (int b = 0; b < 5; ++b)
      for (int n = 0; n < per_pair; ++n) {
        Position p;
        put(p, empty_square(p), w, WHITE);
        put(p, empty_square(p), b, BLACK);
        p.side = uniform(2);
        emit(p, "two");
        emit_line(p);
      }
}

// Two to six men of any kind, pawns likely; pawns never on the first or
// last rank. Half of them get a pawn that has just stepped two squares,
// often with an enemy pawn beside it to take it en passant.
void with_pawns(int count) {
  for (int n = 0; n < count; ++n) {
    Position p;
    p.side = uniform(2);
    const int men = 2 + uniform(5);
    for (int i = 0; i < men; ++i) {
      const int type = uniform(3) == 0 ? uniform(5) : PAWN_MAN;
      const int colour = uniform(2);
      int sq = empty_square(p);
      while (type == PAWN_MAN && (code_row(sq) == 0 || code_row(sq) == 7)) sq = empty_square(p);
      put(p, sq, type, colour);
    }
    if (uniform(2) == 0) {
      // The side that moved last: its pawn on its fourth rank, the two
      // squares behind it empty.
      const int moved = opponent(p.side);
      const int row = moved == WHITE ? 3 : 4, back = moved == WHITE ? -1 : 1;
      const int col = uniform(8);
      const int to = square_code(row, col);
      p.squares[to] = Piece{};
      p.squares[square_code(row + back, col)] = Piece{};
      p.squares[square_code(row + 2 * back, col)] = Piece{};
      put(p, to, PAWN_MAN, moved);
      p.ep_square = square_code(row + back, col);
      if (uniform(3) != 0) {
        const int side_col = col == 0 ? 1 : col == 7 ? 6 : col + (uniform(2) ? 1 : -1);
        put(p, square_code(row, side_col), PAWN_MAN, p.side);
      }
    }
    if (p.count(WHITE) + p.count(BLACK) == 0) continue;
    emit(p, "pawns");
  }
}

// Our endings with pawns: one man against one or two, a pawn at least among
// them, pawns often a step from promotion, sometimes just past a double step
// with an enemy pawn beside; each in both colour arrangements, and with a
// database the optimal lines from some of them.
void pawn_endings(int count) {
  for (int n = 0; n < count; ++n) {
    Position p;
    p.side = uniform(2);
    const int lone = uniform(2);  // the side with one man, whose man comes first
    const int men = 2 + uniform(2);
    int colour[3] = {lone, opponent(lone), opponent(lone)}, type[3];
    bool pawn = false;
    for (int k = 0; k < men; ++k) pawn |= (type[k] = uniform(6)) == PAWN_MAN;
    if (!pawn) type[uniform(men)] = PAWN_MAN;
    std::vector<int> kept_empty;
    bool placed[3] = {false, false, false};
    if (men == 3 && uniform(3) == 0) {
      // The last move stepped a pawn two squares; an enemy pawn beside it.
      const int moved = opponent(p.side);
      const int row = moved == WHITE ? 3 : 4, back = moved == WHITE ? -1 : 1;
      const int col = uniform(8);
      const int beside = col == 0 ? 1 : col == 7 ? 6 : col + (uniform(2) ? 1 : -1);
      const int a = colour[0] == moved ? 0 : 1, b = colour[0] == moved ? 1 : 0;
      type[a] = type[b] = PAWN_MAN;
      put(p, square_code(row, col), PAWN_MAN, moved);
      put(p, square_code(row, beside), PAWN_MAN, p.side);
      placed[a] = placed[b] = true;
      p.ep_square = square_code(row + back, col);
      kept_empty = {p.ep_square, square_code(row + 2 * back, col)};
    }
    for (int k = 0; k < men; ++k) {
      if (placed[k]) continue;
      int sq;
      do {
        const bool promoting = type[k] == PAWN_MAN && uniform(2) == 0;
        sq = promoting ? square_code(colour[k] == WHITE ? 6 : 1, uniform(8)) : uniform(64);
      } while (!p.squares[sq].empty() ||
               (type[k] == PAWN_MAN && (code_row(sq) == 0 || code_row(sq) == 7)) ||
               std::find(kept_empty.begin(), kept_empty.end(), sq) != kept_empty.end());
      put(p, sq, type[k], colour[k]);
    }
    for (const Position& q : {p, flipped(p)}) {
      emit(q, "pawn ending");
      emit_line(q);
    }
  }
}

}  // namespace
}  // namespace triodex::probe

int main(int argc, char** argv) {
  using namespace triodex::probe;
  int per_section = 500;
  unsigned long seed = 20240611;
  const char* data = nullptr;
  for (int i = 1; i < argc; ++i) {
    const bool value = i + 1 < argc;
    if (std::strcmp(argv[i], "--lines-only") == 0) {
      lines_only = true;
    } else if (value && std::strcmp(argv[i], "--per-section") == 0) {
      per_section = std::atoi(argv[++i]);
    } else if (value && std::strcmp(argv[i], "--seed") == 0) {
      seed = std::strtoul(argv[++i], nullptr, 10);
    } else if (value && std::strcmp(argv[i], "--data") == 0) {
      data = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: triodex_notation_cases [--data DIR [--lines-only]] [--per-section N] "
                   "[--seed S]\n");
      return 2;
    }
  }
  rng.seed(seed);
  std::unique_ptr<Prober> database;
  if (data != nullptr) {
    Error error;
    database = Prober::open(data, error);
    if (!database) {
      std::fprintf(stderr, "notation_cases: %s\n", error.message.c_str());
      return 1;
    }
    prober = database.get();
  }
  sections(per_section);
  one_a_side(per_section);
  with_pawns(75 * per_section);
  pawn_endings(20 * per_section);
  if (failures > 0) {
    std::fprintf(stderr, "notation_cases: %d faults in our own round trips\n", failures);
    return 1;
  }
  return 0;
}
