// Random games as PGN, the way lichess exports them (its tags, a clock
// comment after each move, the movetext on one line), for the tests and the
// benchmarks of the annotator alike:
// - games from the initial position played by random legal moves, which go
//   through our endings near their end or never reach them;
// - games from a random position of three men of our endings, each move the
//   database's best one or, one in `wrong_every`, a random one.
// A seed gives the same games on every run. Header only, on the core library
// alone, so that the benchmarks use it without the test support.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "probe/fen.h"
#include "probe/pgn.h"
#include "probe/probe.h"
#include "probe/san.h"
#include "support/random_endings.h"

namespace triodex::testing {

class RandomGames {
 public:
  explicit RandomGames(unsigned seed) : random_(seed), endings_(seed + 1) {}

  // A game from the initial position, at most `max_plies` random moves.
  std::string from_start(int max_plies = 400) {
    probe::Fen start;
    probe::FenError error;
    probe::read_fen(initial, start, error, {.pawns = true, .max_men = 32});
    return game(start.position, false, max_plies, nullptr, 0);
  }

  // A game from a random position of our endings with best moves from
  // `prober`, one in `wrong_every` (0: none) random instead.
  std::string from_ending(const probe::Prober& prober, int wrong_every, int max_plies = 200) {
    return game(endings_.next(3), true, max_plies, &prober, wrong_every);
  }

  static constexpr const char* initial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1";

 private:
  std::string game(Position p, bool with_fen, int max_plies, const probe::Prober* prober,
                   int wrong_every) {
    ++number_;
    const Position start = p;
    std::string moves;
    int seconds = 180;
    std::string result = "*";
    for (int ply = 0; ply < max_plies; ++ply) {
      if (game_end(p) != GameEnd::NONE) {
        result = probe::pgn_result(p);
        break;
      }
      const std::vector<Move> legal = legal_moves(p);
      Move m = legal[random_() % legal.size()];
      probe::Answer answer;
      probe::Error error;
      if (prober != nullptr && (wrong_every == 0 || random_() % wrong_every != 0) &&
          prober->answer(p, answer, error) && !answer.moves.empty())
        m = answer.moves.front().move;
      // Every move has a comment after it, so Black's are numbered too.
      const int number = (ply + (start.side == BLACK)) / 2 + 1;
      moves += std::to_string(number) + (p.side == WHITE ? ". " : "... ");
      moves += probe::write_san(p, m, legal);
      seconds = seconds > 2 ? seconds - static_cast<int>(random_() % 3) : seconds;
      moves += " { [%clk 0:" + two(seconds / 60) + ":" + two(seconds % 60) + "] } ";
      p = play(p, m);
    }
    std::string text = "[Event \"Rated Antichess game\"]\n";
    text += "[Site \"https://lichess.org/g" + std::to_string(number_) + "\"]\n";
    text += "[Date \"2024.01.01\"]\n[White \"one\"]\n[Black \"two\"]\n";
    text += "[Result \"" + result + "\"]\n";
    text += "[WhiteElo \"1500\"]\n[BlackElo \"1500\"]\n[TimeControl \"180+0\"]\n";
    text += "[Variant \"Antichess\"]\n";
    if (with_fen) text += "[FEN \"" + probe::write_fen(start) + "\"]\n[SetUp \"1\"]\n";
    return text + "\n" + moves + result + "\n\n\n";
  }

  static std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

  std::mt19937 random_;
  RandomEndings endings_;
  int number_ = 0;
};

}  // namespace triodex::testing
