// The verifier trusts nothing of the generator but the rules and the board
// (the move sets are the board's moves, held against it by a test): it
// recomputes the two-man outcomes by plain forward iteration, reads each
// section through the program's own reader, and checks every datum against
// the data of the positions its moves reach, scored as the move list scores
// them. A won position must show, on its best move, exactly its own length;
// since lengths fall along every winning line down to a capture, this local
// check proves the whole section.
#include <bit>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/stat.h>

#include "database/dtw_file.h"
#include "database/format.h"
#include "database/dtz_file.h"
#include "database/pawn_file.h"
#include "generator/dtz.h"
#include "generator/pawn_generator.h"
#include "database/reader.h"
#include "database/section.h"
#include "generator/dtw.h"
#include "generator/file_set.h"
#include "generator/generator.h"

namespace triodex::generator {

namespace {

// Two-man outcomes of one pair by iteration until nothing changes; pairs
// fill their own entries and may be solved side by side.
void two_man_pair_by_iteration(TwoManTables& tables, int w_man, int b_man) {
  MoveBoard board;
  int targets[MAX_TARGETS];
  // Moves of every position, computed once; -1 marks a capture.
  std::vector<std::vector<int>> next(2 * 4096);
  // A node is wtm * 4096 + w_sq * 64 + b_sq, so Black to move fills 0 to 4095 and White to move
  // 4096 to 8191. Nodes with both men on one square keep an empty list and are skipped by number
  // in the later loops.
  for (int wtm = 0; wtm < 2; ++wtm)
    for (int w_sq = 0; w_sq < 64; ++w_sq)
      for (int b_sq = 0; b_sq < 64; ++b_sq) {
        if (w_sq == b_sq) continue;
        auto& list = next[wtm * 4096 + w_sq * 64 + b_sq];
        board.put(w_man, w_sq);
        board.put(b_man, b_sq);
        const int man = wtm ? w_man : b_man, from = wtm ? w_sq : b_sq;
        // A capture displaces the quiet moves: the list then holds -1 alone, which is why the
        // iteration below need only look at list[0].
        if (board.attacks(man, from, wtm ? b_sq : w_sq)) {
          list.push_back(-1);
        } else {
          const int n = board.quiet_targets(man, from, targets);
          // A successor has the other side to move: White's moves lead into the lower half,
          // Black's into the upper half, hence the 4096 in the second form.
          for (int k = 0; k < n; ++k)
            list.push_back(wtm ? targets[k] * 64 + b_sq : 4096 + w_sq * 64 + targets[k]);
        }
        // Both men come off again, so that the next pair of squares starts from an empty board.
        board.lift(w_sq);
        board.lift(b_sq);
      }
  std::vector<Outcome> value(2 * 4096, Outcome::UNKNOWN);
  // A value is set once and then stands, so a pass may use values found earlier in the same pass.
  // Each further pass needs at least one new value, which bounds the loop by the number of nodes.
  for (bool changed = true; changed;) {
    changed = false;
    for (int node = 0; node < 2 * 4096; ++node) {
      const auto& list = next[node];
      if ((node / 64) % 64 == node % 64 || value[node] != Outcome::UNKNOWN) continue;
      Outcome v = Outcome::UNKNOWN;
      if (!list.empty() && list[0] == -1) {
        v = capturer_of_last_man;
      } else if (list.empty()) {
        v = Rules::side_without_moves;
      } else {
        bool all_won = true;
        // Values are for the side to move, so a successor lost for the opponent wins here. A loss
        // needs every successor to be won for the opponent; one still UNKNOWN keeps the node open
        // for a later pass.
        for (int q : list) {
          if (value[q] == Outcome::LOSS) v = Outcome::WIN;
          if (value[q] != Outcome::WIN) all_won = false;
        }
        if (v == Outcome::UNKNOWN && all_won) v = Outcome::LOSS;
      }
      if (v != Outcome::UNKNOWN) {
        value[node] = v;
        changed = true;
      }
    }
  }
  for (int node = 0; node < 2 * 4096; ++node) {
    const int w_sq = (node / 64) % 64, b_sq = node % 64;
    if (w_sq == b_sq) continue;
    // What no pass could decide is a position where neither side can force a result, hence the
    // draw. Writing it only now matters: a draw entered during the iteration could hide a win
    // found later.
    tables.at(w_man, b_man, node >= 4096, w_sq, b_sq) =
        value[node] == Outcome::UNKNOWN ? Outcome::DRAW : value[node];
  }
}

// An empty error means that the section passed. The counts run up to the point where checking
// stopped, so dtw_positions stays 0 when a datum has already failed.
struct SectionCheck {
  long positions = 0, dtw_positions = 0;
  std::string error;  // the first bad position, or why the section did not read
};

std::string describe(unsigned char d) {
  if (d == 0) return "no datum";
  return std::string("'") + static_cast<char>(d) + "'";
}

// What the reader said of a section it refused, on one line: its messages
// without the search's dots and its progress lines, the count of values
// read kept where it is the fault.
std::string reader_message(const std::string& text) {
  std::string message, expected, read;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line;
    // Runs of blanks shrink to one and leading blanks vanish, so the prefixes below match however
    // the reader indents its lines.
    for (size_t i = at; i < end; ++i)
      if (text[i] != ' ' || (!line.empty() && line.back() != ' ')) line += text[i];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    at = end + 1;
    // "Reading data, 62664 values expected..." and "Values read: 62663".
    if (line.starts_with("Reading data, ")) {
      // The prefix is 14 characters long, so the number runs from there to the next blank: "62664"
      // in the example above.
      expected = line.substr(14, line.find(' ', 14) - 14);
    } else if (line.starts_with("Values read: ")) {
      read = line.substr(13);
    } else if (line.find_first_not_of('.') != std::string::npos) {
      // Empty lines and lines of dots alone fail this test and are dropped; the other lines are
      // joined by semicolons.
      message += (message.empty() ? "" : "; ") + line;
    }
  }
  // The counts are added only when corruption is the whole message; beside any other message they
  // would not be the reason for the refusal.
  if (message == "Database corrupt" && !read.empty())
    message += ": " + read + " values read, " + expected + " expected";
  return message.empty() ? "no message" : message;
}

// Reads one section into memory, then works out the datum of each representative position, for
// both sides to move, from the stored data of its successors and the two-man outcomes. It stops at
// the first mismatch. The depth to win is checked last, since it is held against these data.
SectionCheck check_section(const TwoManTables& two, const DtwFile& dtw, const std::string& path,
                           int w_man, int b1_man, int b2_man) {
  SectionCheck check;
  const std::string header = section_header(w_man, b1_man, b2_man);
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    check.error = "cannot open " + path;
    return check;
  }
  SectionMemory memory;
  if (!memory.allocate()) {
    std::fclose(file);
    check.error = "no memory";
    return check;
  }
  // The reader's screen text is caught here instead of being printed: sections are checked on
  // several threads, and the text is wanted only if the read fails.
  StringSink reader_text;
  Output quiet(&reader_text, nullptr);
  int brackets_read = 0;
  const int ok = read_section(file, brackets_read, memory, w_man, b1_man, b2_man, quiet);
  std::fclose(file);
  if (ok != 1) {
    check.error = "section " + header + " of " + input_filename[w_man] +
                  " does not read: " + reader_message(reader_text.text());
    return check;
  }

  // The blocks hold the slices one after another, so a place indexes them.
  const unsigned char* const block[2] = {memory.btm_block(), memory.wtm_block()};
  const std::uint16_t* const places = PlaceTable::places();
  // The three squares form one index, (b1 * 64 + b2) * 64 + w, into the table of places; the place
  // then indexes the block of the side to move, 0 for Black and 1 for White.
  auto datum_at = [&](bool wtm, int b1, int b2, int w) {
    return block[wtm ? 1 : 0][places[(b1 * 64 + b2) * 64 + w]];
  };

  // Why a datum is expected; made into text only for a position that fails,
  // as nearly every position passes.
  enum class Reason {
    CAPTURES, TAKES_WHITE, BAD_SUCCESSOR, NO_MOVE, WINS, DRAWS, LOSS_TOO_LONG, LOSES
  };
  struct Why {
    Reason reason = Reason::CAPTURES;
    unsigned char after = 0;  // BAD_SUCCESSOR: the first bad datum a move reaches
    int shortest_win = 0, longest_loss = 0;
    std::string text() const {
      switch (reason) {
        case Reason::CAPTURES: return "by its captures";
        case Reason::TAKES_WHITE: return "by its capture of the White man";
        case Reason::BAD_SUCCESSOR: return "a move reaches a position with " + describe(after);
        case Reason::NO_MOVE: return "having no legal move";
        case Reason::WINS: return "its best move wins in " + std::to_string(shortest_win);
        case Reason::DRAWS: return "its best move draws";
        case Reason::LOSS_TOO_LONG: return "its longest loss cannot be coded";
        // longest_loss is kept negative, so it is negated for the text: -5 is shown as 5.
        case Reason::LOSES:
          return "every move loses, the longest in " + std::to_string(-longest_loss) +
                 " for the opponent's win";
      }
      return "";
    }
  };

  const auto& reps = representatives(b1_man == b2_man);
  for (int wtm = 1; wtm >= 0; --wtm)
    for (const Representative& r : reps) {
      const int b1 = square_code(r.b1_row, r.b1_col), b2 = square_code(r.b2_row, r.b2_col);
      const int w = square_code(r.w_row, r.w_col);
      const unsigned char stored = datum_at(wtm, b1, b2, w);
      unsigned char expected = 0;
      Why why;
      if (wtm) {
        // The third argument is the square attacked and the fourth the other man, who may stand in
        // the way; the second call swaps the two.
        const bool takes_b1 = MoveSets::attacks(w_man, w, b1, b2);
        const bool takes_b2 = MoveSets::attacks(w_man, w, b2, b1);
        if (takes_b1 || takes_b2) {
          // The best of the captures, by the recomputed two-man outcomes.
          bool win = false, draw = false;
          if (takes_b1) {
            // After taking b1 the White man stands on b1's square and faces the other Black man,
            // with Black to move. The outcome is Black's, so a LOSS there is a win for White.
            const Outcome o = two.at(w_man, b2_man, false, b1, b2);
            win |= o == Outcome::LOSS;
            draw |= o == Outcome::DRAW;
          }
          if (takes_b2) {
            const Outcome o = two.at(w_man, b1_man, false, b2, b1);
            win |= o == Outcome::LOSS;
            draw |= o == Outcome::DRAW;
          }
          // White picks among its captures, so one winning capture outweighs a drawing one, and a
          // loss remains only when no capture does better.
          expected = win ? WIN_BY_CAPTURE : draw ? DRAW_BY_CAPTURE : LOSS_BY_CAPTURE;
          why.reason = Reason::CAPTURES;
        }
      } else if (MoveSets::attacks(b1_man, b1, w, b2) || MoveSets::attacks(b2_man, b2, w, b1)) {
        // Either Black man may take: the White man is the last of his side, so the result is the
        // same whichever does it.
        expected = immediate_datum(capturer_of_last_man);
        why.reason = Reason::TAKES_WHITE;
      }
      // Still 0 means that no capture was found. Quiet moves are scored only then, because a
      // capture settles the datum without them.
      if (expected == 0) {
        // Score every quiet move as the move list does and choose the same.
        int shortest_win = 100, longest_loss = 0, moves = 0;
        // shortest_win starts at 100 to mean that no win has been seen; the test further down
        // relies on that. longest_loss starts at 0 and only falls, as losses are negative.
        bool draw_found = false, bad_successor = false;
        auto score = [&](unsigned char after) {
          ++moves;
          // The datum belongs to the opponent, who is to move after this move, so its sign is
          // turned. A successor worth -4 to the opponent counts as 4, a win, for the side moving
          // now.
          const int value = signed_value(after);
          if (value == NO_RESULT) {
            // Only the first bad datum is kept for the message, while the scan goes on through the
            // remaining moves.
            if (!bad_successor) why.after = after;
            bad_successor = true;
            return;
          }
          const int result = -value;
          if (result > 0 && result < shortest_win) shortest_win = result;
          if (result == 0) draw_found = true;
          if (result < 0 && result < longest_loss) longest_loss = result;
        };
        auto each = [](std::uint64_t set, auto visit) {
          // set & (set - 1) clears the lowest bit: a set with bits 1 and 3 visits square 1, then
          // square 3.
          for (; set != 0; set &= set - 1) visit(std::countr_zero(set));
        };
        if (wtm) {
          each(MoveSets::quiet(w_man, w, b1, b2),
               [&](int t) { score(datum_at(false, b1, b2, t)); });
        } else {
          // The two Black men move in turn, each with the other one and the White man as the
          // occupied squares. The successor is looked up with White to move.
          each(MoveSets::quiet(b1_man, b1, b2, w), [&](int t) { score(datum_at(true, t, b2, w)); });
          each(MoveSets::quiet(b2_man, b2, b1, w), [&](int t) { score(datum_at(true, b1, t, w)); });
        }
        why.shortest_win = shortest_win;
        why.longest_loss = longest_loss;
        // This test comes before the others because a single unreadable successor leaves the true
        // best move unknown, even when another move seems to win.
        if (bad_successor) {
          expected = 0;
          why.reason = Reason::BAD_SUCCESSOR;
        } else if (moves == 0) {
          expected = immediate_datum(Rules::side_without_moves);
          why.reason = Reason::NO_MOVE;
        } else if (shortest_win < 100) {
          // The best move shows exactly the position's own length.
          expected = win_in(shortest_win);
          why.reason = Reason::WINS;
        } else if (draw_found) {
          expected = DRAW;
          why.reason = Reason::DRAWS;
        } else if (1 - longest_loss > MAX_LENGTH) {
          // Expecting 0 makes the position fail below, so an overlong loss is reported and not
          // shortened to fit.
          expected = 0;
          why.reason = Reason::LOSS_TOO_LONG;
        } else {
          // A loss counts one more than the opponent's longest win: if the slowest reply still
          // loses to a win in 5, longest_loss is -5 and the datum is a loss in 6. A win takes its
          // successor's length unchanged, so a win in 4 leads to a loss in 4, whose replies allow
          // wins of at most 3. That fall keeps a cycle from passing as a win.
          expected = loss_in(1 - longest_loss);
          why.reason = Reason::LOSES;
        }
      }
      ++check.positions;
      // The second test is needed because a stored 0 would otherwise agree with an expected 0 and
      // let a position without a datum pass.
      if (stored != expected || expected == 0) {
        check.error = "section " + header + ", " +
                      position_text(w_man, b1_man, b2_man, b1, b2, w, wtm) + ": stored " +
                      describe(stored) + ", expected " + describe(expected) + " (" +
                      why.text() + ")";
        return check;
      }
    }
  // The depth to win of the same positions, against the data just proved.
  long dtw_positions = 0;
  check.error = verify_section_dtw(dtw, w_man, b1_man, b2_man, memory.wtm_block(),
                                   memory.btm_block(), dtw_positions);
  check.dtw_positions = dtw_positions;
  return check;
}

// "db" and "db/" both give "db/name", and an empty directory gives the bare name, relative to the
// current one.
std::string join(const std::string& directory, const char* name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

}  // namespace

// Checks in order of dependence: the files' presence, the two-man tables, the sections that rely
// on them, then the pawn and dtz files. Returns 1 at the first stage that fails, with a message on
// the screen, and 0 only when all have passed.
int verify_database(const std::string& directory, Output& out) {
  const auto wall_start = std::chrono::steady_clock::now();
  // clock() adds up the processor time of the whole program, so with several threads the CPU
  // figure can exceed the wall time.
  const double cpu_start = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
  const std::string shown = directory.empty() ? "." : directory;
  out.screen("triodex-gen: verifying the database in %s\n", shown.c_str());
  // This comes before any file is opened, since files from different runs could each be sound and
  // still disagree.
  if (file_set_pending(directory)) {
    out.screen("triodex-gen: the files in %s may be a mixed set, left so by an interrupted "
               "run; triodex-gen %s finishes or undoes that change\n",
               shown.c_str(), shown.c_str());
    return 1;
  }
  // The numbers past the White men stand for the three other files: with five types, 0 to 4 name
  // the section files and 5, 6 and 7 the dtw, pawn and dtz files. Looking for all of them first
  // reports a missing one before the long work begins.
  for (int w = 0; w <= MAN_TYPES + 2; ++w) {
    const char* name = w < MAN_TYPES        ? input_filename[w]
                       : w == MAN_TYPES     ? dtw_filename
                       : w == MAN_TYPES + 1 ? pawn_filename
                                            : dtz_filename;
    const std::string path = join(directory, name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      out.screen("triodex-gen: database file %s not found in %s\n", name, shown.c_str());
      return 1;
    }
    // A device or a FIFO would be read for ever.
    if (!S_ISREG(st.st_mode)) {
      out.screen("triodex-gen: database file %s in %s is not a regular file\n", name,
                 shown.c_str());
      return 1;
    }
  }
  DtwFile dtw;
  if (std::string error; !dtw.open(join(directory, dtw_filename), error)) {
    out.screen("triodex-gen: BAD %s\n", error.c_str());
    return 1;
  }
  TwoManTables two;
  // k numbers the pairs with the White man first: with five types, k = 7 is White man 1 against
  // Black man 2. Each call fills only its own pair's entries, so the calls need no lock.
  run_in_order(
      MAN_TYPES * MAN_TYPES, default_threads(),
      [&](int k) { two_man_pair_by_iteration(two, k / MAN_TYPES, k % MAN_TYPES); }, [](int) {});
  if (const std::string error = verify_two_man_dtw(dtw, two); !error.empty()) {
    out.screen("triodex-gen: BAD %s\n", error.c_str());
    return 1;
  }
  // The vector has its full size before the threads start, so each writes its own element and none
  // is moved under another.
  std::vector<SectionCheck> checks(ALL_SECTIONS);
  long positions = 0, values = 0, dtw_positions = 0;
  bool failed = false;
  run_in_order(
      ALL_SECTIONS, default_threads(),
      [&](int k) {
        // section_men() counts from 1, hence the + 1. With 15 sections to a White man, k = 17 is
        // section 3 of White man 1.
        const SectionMen men = section_men(k % SECTIONS + 1);
        checks[k] = check_section(two, dtw, join(directory, input_filename[k / SECTIONS]),
                                  k / SECTIONS, men.b1_man, men.b2_man);
      },
      [&](int k) {
        // After the first failure later sections are neither printed nor counted, so the message
        // stays the last word on the sections.
        if (failed) return;
        const int w = k / SECTIONS;
        const SectionMen men = section_men(k % SECTIONS + 1);
        if (!checks[k].error.empty()) {
          out.screen("triodex-gen: BAD %s\n", checks[k].error.c_str());
          failed = true;
          return;
        }
        if (k % SECTIONS == 0) out.screen("   %s\n", input_filename[w]);
        const long v = values_expected(men.b1_man, men.b2_man);
        values += v;
        positions += checks[k].positions;
        dtw_positions += checks[k].dtw_positions;
        out.screen("      %-6s %6ld values read, %6ld positions checked\n",
                   section_header(w, men.b1_man, men.b2_man).c_str(), v, checks[k].positions);
      });
  if (failed) return 1;
  long pawn_positions = 0;
  if (const std::string error = verify_pawn_file(directory, default_threads(), pawn_positions);
      !error.empty()) {
    out.screen("triodex-gen: BAD %s\n", error.c_str());
    return 1;
  }
  long dtz_positions = 0;
  if (const std::string error = verify_dtz_file(directory, default_threads(), dtz_positions);
      !error.empty()) {
    out.screen("triodex-gen: BAD %s\n", error.c_str());
    return 1;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  // The summary waits until every stage has passed, so no file is called consistent in a run that
  // ends with a failure.
  out.screen("triodex-gen: %s consistent: two-man tables and %ld positions checked, categories"
             " as the data\n",
             dtw_filename, dtw_positions);
  out.screen("triodex-gen: %s consistent: %ld positions with pawns checked\n", pawn_filename,
             pawn_positions);
  out.screen("triodex-gen: %s consistent: %ld positions with pawns checked, results as the"
             " depth to win\n",
             dtz_filename, dtz_positions);
  out.screen("triodex-gen: database consistent: %d sections, %ld values, %ld positions checked\n",
             ALL_SECTIONS, values, positions);
  out.screen("   Time taken: %.2f s wall, %.2f s CPU\n", wall,
             static_cast<double>(std::clock()) / CLOCKS_PER_SEC - cpu_start);
  return 0;
}

}  // namespace triodex::generator
