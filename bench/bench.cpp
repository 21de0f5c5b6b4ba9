// How fast the program and the generator are on this machine, each beside the
// cost that cannot be avoided. The database is generated into a temporary
// directory at start-up unless TRIODEX_DATA names one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

#include "analysis/analysis.h"
#include "board/address.h"
#include "board/board.h"
#include "console/line_reader.h"
#include "console/program.h"
#include "database/dtw_file.h"
#include "database/format.h"
#include "database/reader.h"
#include "database/section.h"
#include "generator/dtw.h"
#include "generator/dtz.h"
#include "generator/four_dtz.h"
#include "generator/four_solver.h"
#include "generator/generator.h"
#include "generator/pawn_generator.h"
#include "generator/solver.h"
#include "play/play.h"
#include "probe/probe.h"
#include "support/random_endings.h"

namespace {

using namespace triodex;

// Set once at the start of main and read by the helpers below. It must be set before
// register_loads runs, because that already opens the section files.
std::string data_directory;

// The White man's type picks the file, so all sections with the same White man share one path.
std::string path_of(int w_man) { return data_directory + "/" + input_filename[w_man]; }

// ---------------------------------------------------------------- addressing

struct Squares {
  // Row and column, each 0 to 7, of Black man 1, Black man 2 and the White man.
  int b1r, b1c, b2r, b2c, wr, wc;
};

// Random positions, Black man 1 anywhere (encode) or on a slice square (good).
std::vector<Squares> random_positions(bool on_slice) {
  // The fixed seed gives every run the same positions, so times can be compared. Nothing keeps the
  // men on different squares: these lists only feed the address arithmetic.
  std::mt19937 rng(12345);
  std::vector<Squares> list(4096);
  for (auto& s : list) {
    if (on_slice) {
      // With on_slice, man 1's square is looked up from a slice number, so it is one of the SLICES
      // squares that the tables list.
      const int k = static_cast<int>(rng() % SLICES);
      s.b1r = slice_row[k], s.b1c = slice_col[k];
    } else {
      s.b1r = static_cast<int>(rng() % 8), s.b1c = static_cast<int>(rng() % 8);
    }
    s.b2r = static_cast<int>(rng() % 8), s.b2c = static_cast<int>(rng() % 8);
    s.wr = static_cast<int>(rng() % 8), s.wc = static_cast<int>(rng() % 8);
  }
  return list;
}

void BM_encode_address(benchmark::State& state) {
  const auto list = random_positions(false);
  size_t i = 0;
  for (auto _ : state) {
    // The list has 4096 entries, a power of two, so the mask wraps the index without a division:
    // 4096 & 4095 is 0.
    const Squares& s = list[i++ & 4095];
    int slice, address;
    encode_address(slice, address, s.b1r, s.b1c, s.b2r, s.b2c, s.wr, s.wc);
    benchmark::DoNotOptimize(slice);
    benchmark::DoNotOptimize(address);
  }
}
BENCHMARK(BM_encode_address)->Name("address/encode_address");

void BM_good_address(benchmark::State& state) {
  const auto list = random_positions(true);
  // Man 1 is a queen throughout. A rook as man 2 takes the path for two different types, a queen
  // the path for two of one type.
  const int b2_man = static_cast<int>(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    const Squares& s = list[i++ & 4095];
    benchmark::DoNotOptimize(good_address(QUEEN, b2_man, s.b1r, s.b1c, s.b2r, s.b2c, s.wr, s.wc));
  }
}
BENCHMARK(BM_good_address)->Name("address/good_address/two_types")->Arg(ROOK);
BENCHMARK(BM_good_address)->Name("address/good_address/one_type")->Arg(QUEEN);

// ---------------------------------------------------- move list and report

// A program with string sinks, no log file and the section of `pos` loaded
// from the database.
struct BenchProgram {
  // Members are initialised in the order they are declared: out takes the addresses of the two
  // sinks, reader takes out, and program takes out and reader. Keep this order, and do not copy
  // the struct, since out would still point at the first one's sinks.
  StringSink screen, log;
  Output out{&screen, &log};
  ScriptLineReader reader{{}, out};
  Program program{out, reader};

  // The section memory is allocated and the files are opened before read_database uses them. A
  // failed load ends the whole process, with the screen text on stderr, as no benchmark could use
  // the program.
  explicit BenchProgram(const SectionPosition& pos) {
    program.section.allocate();
    program.files.directory = data_directory;
    program.files.open_all(out);
    program.pos = pos;
    if (read_database(program.files, program.section, pos.w_man, pos.b1_man, pos.b2_man, out) !=
        1) {
      std::fprintf(stderr, "cannot load the section:%s\n", screen.text().c_str());
      std::exit(1);
    }
    // The section was loaded directly and not through the console, so the men it belongs to and
    // the fact that a position is set are noted by hand.
    program.section.last_w_man = pos.w_man;
    program.section.last_b1_man = pos.b1_man;
    program.section.last_b2_man = pos.b2_man;
    program.console.position_set = 1;
    // Drops the messages of the load, so that the first timed pass starts with empty sinks like
    // the others.
    screen.clear();
    log.clear();
  }
};

// Queen against two queens, Black to move: the placement with the most moves
// for the two Black queens where no man can be captured.
SectionPosition two_queens_position() {
  // Tries each pair of queen squares with each White square. The inner loop starts at q1 + 1
  // because the Black queens are alike and swapping them gives the same position, which leaves
  // 2016 pairs times 64 squares.
  SectionPosition best{};
  int most = -1;
  BoardState b;
  clear_board(b);
  SectionPosition p{};
  p.w_man = p.b1_man = p.b2_man = QUEEN;
  p.wtm = 0;
  for (int q1 = 0; q1 < 64; ++q1)
    for (int q2 = q1 + 1; q2 < 64; ++q2)
      for (int w = 0; w < 64; ++w) {
        if (w == q1 || w == q2) continue;
        p.b1_row = q1 / 8, p.b1_col = q1 % 8, p.b2_row = q2 / 8, p.b2_col = q2 % 8;
        p.w_row = w / 8, p.w_col = w % 8;
        set_board(b, p);
        // Queens attack along the same lines in both directions, so testing the Black queens
        // against the White one also rules out captures by White.
        if (attacks(b, QUEEN, p.b1_row, p.b1_col, p.w_row, p.w_col) ||
            attacks(b, QUEEN, p.b2_row, p.b2_col, p.w_row, p.w_col))
          continue;
        // The marks of the placement before would otherwise be counted again.
        clear_target_board(b);
        calculate_moves(b, QUEEN, p.b1_row, p.b1_col, 1);
        calculate_moves(b, QUEEN, p.b2_row, p.b2_col, 2);
        int moves = 0;
        // calculate_moves marks bit 0 for man 1 and bit 1 for man 2, as its last argument says. A
        // square that both queens reach holds 3 and counts as two moves.
        for (int cell : b.target_board) moves += (cell & 1) + ((cell >> 1) & 1);
        // The strict comparison keeps the first of equal placements, so the result is the same on
        // every run. Starting most at -1 makes the first placement without a capture count,
        // whatever its number of moves.
        if (moves > most) most = moves, best = p;
      }
  return best;
}

// The search for the position and the load of its section happen before the loop. The sinks are
// emptied in each pass, or the text would pile up and later passes would pay for its growth.
void BM_position_report(benchmark::State& state) {
  BenchProgram bp(two_queens_position());
  for (auto _ : state) {
    print_position_and_moves(bp.program);
    bp.screen.clear();
    bp.log.clear();
  }
  state.SetLabel(std::to_string(bp.program.move_list.moves) + " moves");
}
BENCHMARK(BM_position_report)->Name("play/position_report/QvQ+Q");

void BM_move_list(benchmark::State& state) {
  BenchProgram bp(two_queens_position());
  print_position_and_moves(bp.program);  // marks the target board
  for (auto _ : state) {
    // Only the listing is timed. It works from the marks left by the one full report above, so
    // that call must stay in front of the loop.
    list_and_print_moves(bp.program);
    bp.screen.clear();
    bp.log.clear();
  }
  state.SetLabel(std::to_string(bp.program.move_list.moves) + " moves");
}
BENCHMARK(BM_move_list)->Name("play/move_list/QvQ+Q");

// ------------------------------------------------------------ section loads

// Where a section's text lies in its file: from its "[" to past its "}".
struct SectionSpan {
  // number counts from 1 in file order, as section_men expects. The offsets are in bytes and end
  // is exclusive, so end - start is the length of the text.
  int w_man = 0, b1_man = 0, b2_man = 0, number = 0;
  long start = 0, end = 0;
};

// Scans the whole file byte by byte, with pos the offset of the byte in c. The men are not read
// from the text but derived from the section's place in the file, so the sections must stand in
// the order of section_men.
std::vector<SectionSpan> sections_of(int w_man) {
  std::FILE* f = std::fopen(path_of(w_man).c_str(), "rb");
  std::vector<SectionSpan> list;
  long pos = 0;
  SectionSpan current;
  for (int c = std::getc(f); c != EOF; c = std::getc(f), ++pos) {
    if (c == '[') {
      current = {};
      current.w_man = w_man;
      // The list still lacks the section being opened, hence the 1: with four sections stored,
      // this one is number 5.
      current.number = static_cast<int>(list.size()) + 1;
      const SectionMen men = section_men(current.number);
      current.b1_man = men.b1_man, current.b2_man = men.b2_man;
      current.start = pos;
    } else if (c == '}') {
      // One past the brace: a section with "[" at 0 and "}" at 99 gets end 100 and a length of
      // 100.
      current.end = pos + 1;
      list.push_back(current);
    }
  }
  std::fclose(f);
  return list;
}

// The largest section of one file.
SectionSpan largest_section(int w_man) {
  // The default span has length 0, so the first section found replaces it; of equal lengths the
  // first is kept.
  SectionSpan best;
  for (const SectionSpan& s : sections_of(w_man))
    if (s.end - s.start > best.end - best.start) best = s;
  return best;
}

// From the top of the file (cold) or from the end of the section before it
// (reading on, as a load of the next section in the same file does).
long first_byte(const SectionSpan& s, bool cold) {
  // Section 1 has nothing before it, so both ways start at 0. For section 5 the index is 3, which
  // is section 4, and its end is the answer. This scans the file again, so callers use it outside
  // their timed loops.
  if (cold) return 0;
  if (s.number == 1) return 0;
  return sections_of(s.w_man)[s.number - 2].end;
}

void BM_load(benchmark::State& state, int w_man, bool cold) {
  const SectionSpan s = largest_section(w_man);
  const long from = first_byte(s, cold);
  std::FILE* f = std::fopen(path_of(w_man).c_str(), "r");
  SectionMemory memory;
  memory.allocate();
  StringSink sink;
  Output out(&sink, nullptr);
  for (auto _ : state) {
    std::fseek(f, from, SEEK_SET);
    // The count of "[" already passed must agree with the seek: 0 from the top, 4 when reading on
    // to section 5. It is set anew in each pass, since every pass seeks back to the same place.
    int brackets_read = cold ? 0 : s.number - 1;
    if (read_section(f, brackets_read, memory, w_man, s.b1_man, s.b2_man, out) != 1) {
      state.SkipWithError("section did not load");
      break;
    }
    sink.clear();
  }
  std::fclose(f);
  // The bytes run from the starting point, so a cold load is also credited with the sections it
  // reads past on its way.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (s.end - from));
  state.SetLabel(section_header(w_man, s.b1_man, s.b2_man));
}

// The same bytes read and summed: the I/O that any load must do.
void BM_read_and_sum(benchmark::State& state, int w_man, bool cold) {
  // Takes the same section and starting point as BM_load, so the two rates are measured over the
  // same bytes.
  const SectionSpan s = largest_section(w_man);
  const long from = first_byte(s, cold);
  const long length = s.end - from;
  std::FILE* f = std::fopen(path_of(w_man).c_str(), "r");
  std::vector<unsigned char> buffer(65536);
  for (auto _ : state) {
    std::fseek(f, from, SEEK_SET);
    std::uint32_t sum = 0;
    for (long left = length; left > 0;) {
      // The last piece is cut to what is left, so no byte after the section is read: 100000 bytes
      // go as 65536 and then 34464.
      const size_t want = left < 65536 ? static_cast<size_t>(left) : 65536;
      const size_t got = std::fread(buffer.data(), 1, want, f);
      // A read that yields nothing, at the end of the file or on an error, would otherwise loop
      // forever.
      if (got == 0) break;
      // Adding up the bytes makes the processor touch each one. The unsigned sum may wrap, which
      // does no harm as its value is not used.
      for (size_t i = 0; i < got; ++i) sum += buffer[i];
      left -= static_cast<long>(got);
    }
    benchmark::DoNotOptimize(sum);
  }
  std::fclose(f);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
  state.SetLabel(section_header(w_man, s.b1_man, s.b2_man));
}

void register_loads() {
  // The names carry the header of each file's largest section, which is known only after scanning
  // the file. That is why these are registered at run time and not with the BENCHMARK macro.
  for (int w = 0; w < MAN_TYPES; ++w) {
    const SectionSpan s = largest_section(w);
    const std::string header = section_header(w, s.b1_man, s.b2_man);
    for (const bool cold : {true, false}) {
      const std::string how = cold ? "cold/" : "on/";
      benchmark::RegisterBenchmark(("load/" + how + header).c_str(), BM_load, w, cold)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("read_and_sum/" + how + header).c_str(), BM_read_and_sum, w,
                                   cold)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

// --------------------------------------------------------- complete analysis

void BM_complete_analysis(benchmark::State& state, SectionPosition pos) {
  BenchProgram bp(pos);
  bp.program.console.w_queried = 1;
  bp.program.console.b_queried = 1;
  for (auto _ : state) {
    // Set back so that every pass starts from the same count and not from the one the pass before
    // left.
    bp.program.run_table.analyses = 0;
    analyse_complete_database(bp.program);
    // Marks the result in the report, so that the time of a mere message is not taken for that of
    // an analysis.
    if (bp.screen.text().find("not available yet") != std::string::npos)
      state.SetLabel("placeholder: the analysis is not in this build");
    bp.screen.clear();
    bp.log.clear();
  }
}

// Only the three types and the side to move are given. The squares are all -1, which stands for no
// square, so the result must not go to probe_position, which needs men on the board.
SectionPosition query(int w_man, int b1_man, int b2_man, int wtm) {
  SectionPosition p{};
  p.w_man = w_man, p.b1_man = b1_man, p.b2_man = b2_man, p.wtm = wtm;
  p.w_row = p.w_col = p.b1_row = p.b1_col = -1;
  p.b2_row = p.b2_col = -1;
  return p;
}

void register_analyses() {
  benchmark::RegisterBenchmark("analysis/complete/RvQ+N", BM_complete_analysis,
                               query(ROOK, QUEEN, KNIGHT, 1))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("analysis/complete/KvB+N", BM_complete_analysis,
                               query(KING, BISHOP, KNIGHT, 0))
      ->Unit(benchmark::kMillisecond);
}

// --------------------------------------------------------------- probe core

std::unique_ptr<probe::Prober> open_prober() {
  // Never returns null: a failed open ends the process with the message, so callers use the result
  // without a test.
  probe::Error error;
  auto prober = probe::Prober::open(data_directory, error);
  if (prober == nullptr) {
    std::fprintf(stderr, "cannot open the probe core: %s\n", error.message.c_str());
    std::exit(1);
  }
  return prober;
}

// Turns the console's form, one White man against two Black ones by row and column, into a board
// indexed by square with a colour on each man. All three men must stand on different squares of
// the board, as a later put would replace an earlier one.
Position probe_position(const SectionPosition& pos) {
  Position p;
  auto put = [&](int man, int row, int col, int colour) {
    p.squares[square_code(row, col)] = {static_cast<std::int8_t>(man),
                                        static_cast<std::int8_t>(colour)};
  };
  put(pos.w_man, pos.w_row, pos.w_col, WHITE);
  put(pos.b1_man, pos.b1_row, pos.b1_col, BLACK);
  put(pos.b2_man, pos.b2_row, pos.b2_col, BLACK);
  p.side = pos.wtm ? WHITE : BLACK;
  return p;
}

// The legal moves of one position of our endings: into a vector, as the
// tools take them, and into a list on the stack, as the pawn verifier takes
// them for each of its nine million positions.
void BM_legal_moves(benchmark::State& state) {
  // Static, so both variants time the same 4096 positions, and the list is built before the loop.
  static const std::vector<Position> list = testing::random_positions(4096, 7);
  const bool on_stack = state.range(0) != 0;
  MoveList moves;
  std::size_t i = 0;
  for (auto _ : state) {
    if (on_stack) {
      benchmark::DoNotOptimize(legal_moves(list[i], moves));
      benchmark::DoNotOptimize(moves.size());
    } else {
      benchmark::DoNotOptimize(legal_moves(list[i]));
    }
    if (++i == list.size()) i = 0;
  }
}
BENCHMARK(BM_legal_moves)->Name("probe/legal_moves/vector")->Arg(0);
BENCHMARK(BM_legal_moves)->Name("probe/legal_moves/move_list")->Arg(1);

// Opening reads no section: it checks the files and reads the depth-to-win
// file's header and two-man tables.
void BM_probe_open(benchmark::State& state) {
  // Each pass also destroys the prober it opened, so closing is part of the time.
  for (auto _ : state) benchmark::DoNotOptimize(open_prober());
}
BENCHMARK(BM_probe_open)->Name("probe/open")->Unit(benchmark::kMicrosecond);

// One answer: the result and every move with its result, sorted; the
// section is loaded before the clock starts.
void BM_probe_answer(benchmark::State& state, const std::vector<Position>& list) {
  const auto prober = open_prober();
  probe::Answer answer;
  probe::Error error;
  size_t moves = 0;
  // This pass loads the sections the list needs and finds any position that cannot be answered,
  // which is why the timed loop ignores the return value. It also counts the moves for the label,
  // whose average is rounded down.
  for (const Position& p : list) {
    if (!prober->answer(p, answer, error)) {
      state.SkipWithError(error.message.c_str());
      return;
    }
    moves += answer.moves.size();
  }
  size_t i = 0;
  for (auto _ : state) {
    prober->answer(list[i], answer, error);
    benchmark::DoNotOptimize(answer.moves.data());
    if (++i == list.size()) i = 0;
  }
  state.SetLabel(std::to_string(moves / list.size()) + " moves on average");
}

// Positions of every section, one White man against two Black men or two
// against one, either side to move, no two men on one square.
std::vector<Position> random_probe_positions() {
  std::mt19937 rng(2024);
  std::vector<Position> list;
  while (list.size() < 4096) {
    Position p;
    const int lone = static_cast<int>(rng() % 2);
    // i advances only when a man is placed, so a taken square leads to a new draw and three men
    // always end up on the board. The first man gets the colour lone, the other two the opposite
    // one.
    for (int i = 0; i < 3;) {
      const int sq = static_cast<int>(rng() % 64);
      if (!p.squares[sq].empty()) continue;
      p.squares[sq] = {static_cast<std::int8_t>(rng() % MAN_TYPES),
                       static_cast<std::int8_t>(i == 0 ? lone : 1 - lone)};
      ++i;
    }
    p.side = static_cast<int>(rng() % 2);
    list.push_back(p);
  }
  return list;
}

// Positions with pawns: two or three men, a pawn among them (on ranks 2 to
// 7), either colour arrangement and side to move.
std::vector<Position> random_pawn_positions() {
  return testing::random_pawn_positions(4096, 2025);
}

// A fresh core's first answer: opening, then loading the section (its text
// and its depth-to-win values), then the answer itself.
void BM_probe_first_answer(benchmark::State& state) {
  // The exhaustive search runs once, before the loop, so that only the work of the fresh core is
  // timed.
  const Position p = probe_position(two_queens_position());
  probe::Answer answer;
  probe::Error error;
  for (auto _ : state) {
    const auto prober = open_prober();
    if (!prober->answer(p, answer, error)) {
      state.SkipWithError(error.message.c_str());
      return;
    }
  }
}
BENCHMARK(BM_probe_first_answer)->Name("probe/open_and_first_answer/QvQ+Q")
    ->Unit(benchmark::kMicrosecond);

void register_probes() {
  // The first list holds a single position, so its benchmark repeats one answer. The other two
  // hold 4096 each and are walked round and round.
  static const std::vector<Position> most = {probe_position(two_queens_position())};
  static const std::vector<Position> mixed = random_probe_positions();
  static const std::vector<Position> pawns = random_pawn_positions();
  benchmark::RegisterBenchmark("probe/answer/pawns", BM_probe_answer, pawns)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("probe/answer/QvQ+Q", BM_probe_answer, most)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("probe/answer/random", BM_probe_answer, mixed)
      ->Unit(benchmark::kMicrosecond);
}

// ----------------------------------------------------------------- generator

const generator::TwoManTables& two_man() {
  // Solved on the first call and then shared by the benchmarks that need it as input.
  static const generator::TwoManTables tables = generator::solve_two_man();
  return tables;
}

void BM_two_man(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(generator::solve_two_man());
}
BENCHMARK(BM_two_man)->Name("generator/two_man_tables")->Unit(benchmark::kMillisecond);

void BM_solve_section(benchmark::State& state, int w_man, int b1_man, int b2_man) {
  // Fetched before the loop, so that solving the two-man tables is not counted with the section.
  const auto& two = two_man();
  for (auto _ : state) benchmark::DoNotOptimize(generator::solve_section(two, w_man, b1_man, b2_man));
}

void BM_solve_all(benchmark::State& state) {
  // The argument 0 stands for the default number of threads and 1 for a single one. These runs use
  // real time, since the processor time of the calling thread would miss the work done by others.
  const int threads = state.range(0) == 0 ? generator::default_threads() : 1;
  for (auto _ : state) {
    // Solved again inside the loop, unlike in BM_solve_section, because this measures the
    // generator's work from the two-man tables on.
    const auto two = generator::solve_two_man();
    benchmark::DoNotOptimize(generator::solve_all(two, threads, [](const auto&) {}));
  }
  state.SetLabel(std::to_string(threads) + " threads");
}
BENCHMARK(BM_solve_all)->Name("generator/all_sections/one_core")->Arg(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_solve_all)->Name("generator/all_sections/all_cores")->Arg(0)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_verify(benchmark::State& state) {
  StringSink sink;
  Output out(&sink, nullptr);
  for (auto _ : state) {
    if (generator::verify_database(data_directory, out) != 0) {
      state.SkipWithError("verification failed");
      break;
    }
    sink.clear();
  }
}
BENCHMARK(BM_verify)->Name("verifier/all_sections/all_cores")->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The depth to win alone, in the whole run's terms: every section's DTW on one
// core, its graph built outside the timing (the datum's solver shares it).
void BM_dtw_all_sections(benchmark::State& state) {
  const auto& two = two_man();
  generator::SectionGraph graph;
  for (auto _ : state) {
    for (int k = 0; k < generator::ALL_SECTIONS; ++k) {
      // k numbers the sections over all five files: k / SECTIONS is the White man's type and k %
      // SECTIONS + 1 the section's number in its file. So k = SECTIONS + 2 means type 1, section
      // 3.
      const SectionMen men = section_men(k % SECTIONS + 1);
      // Building the graph is kept out of the time. The one graph object is rebuilt for each
      // section, so the solve must come before the next build.
      state.PauseTiming();
      graph.build(k / SECTIONS, men.b1_man, men.b2_man);
      state.ResumeTiming();
      benchmark::DoNotOptimize(generator::solve_section_dtw(two, graph));
    }
  }
}
BENCHMARK(BM_dtw_all_sections)->Name("generator/dtw/all_sections/one_core")
    ->Unit(benchmark::kMillisecond);

const std::vector<generator::SectionSolution>& solved_sections() {
  // Solved once with the default number of threads, whatever the benchmark that asks for it
  // measures, and kept until the program ends.
  static const auto all =
      generator::solve_all(two_man(), generator::default_threads(), [](const auto&) {});
  return all;
}

// The bytes of TRIODEXW.DTW from the solved sections.
void BM_dtw_file_bytes(benchmark::State& state) {
  const auto& two = two_man();
  const auto& all = solved_sections();
  for (auto _ : state) benchmark::DoNotOptimize(generator::dtw_file_bytes(two, all));
}
BENCHMARK(BM_dtw_file_bytes)->Name("generator/dtw/file_bytes")->Unit(benchmark::kMillisecond);

// The verifier's proof of TRIODEXW.DTW on one core: the file opened, the
// two-man tables and every section checked, the datum read beforehand.
void BM_verify_dtw(benchmark::State& state) {
  // One copy for each section, at index w * SECTIONS + s, the same numbering that the proof below
  // takes apart with / and %.
  std::vector<std::vector<unsigned char>> datum(generator::ALL_SECTIONS);
  SectionMemory memory;
  memory.allocate();
  StringSink sink;
  Output out(&sink, nullptr);
  for (int w = 0; w < MAN_TYPES; ++w) {
    std::FILE* f = std::fopen(path_of(w).c_str(), "r");
    // Starts at 0 for each file and is carried from call to call, so the sections are read in
    // order without going back to the top.
    int brackets = 0;
    for (int s = 0; s < SECTIONS; ++s) {
      const SectionMen men = section_men(s + 1);
      if (read_section(f, brackets, memory, w, men.b1_man, men.b2_man, out) != 1) {
        state.SkipWithError("section did not load");
        std::fclose(f);
        return;
      }
      // A copy is needed because the next read_section fills the same memory again.
      datum[w * SECTIONS + s].assign(memory.wtm_block(), memory.wtm_block() + TOTAL_MEMORY);
    }
    std::fclose(f);
  }
  const generator::TwoManTables& outcomes = two_man();
  for (auto _ : state) {
    DtwFile file;
    std::string error;
    // If open fails, the || stops there and error holds its message. Otherwise error takes the
    // verifier's answer, where an empty string means that the tables hold.
    if (!file.open(data_directory + "/" + dtw_filename, error) ||
        !(error = generator::verify_two_man_dtw(file, outcomes)).empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    long positions = 0;
    for (int k = 0; k < generator::ALL_SECTIONS; ++k) {
      const SectionMen men = section_men(k % SECTIONS + 1);
      const unsigned char* block = datum[k].data();
      // Two blocks go in: the start of the copy, taken from wtm_block(), and the place SLICES *
      // SLICE_SIZE bytes after it.
      error = generator::verify_section_dtw(file, k / SECTIONS, men.b1_man, men.b2_man, block,
                                            block + SLICES * SLICE_SIZE, positions);
      if (!error.empty()) break;
    }
    // The break above leaves only the loop over the sections, so the error is tested again here to
    // end the timed loop as well.
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(positions);
  }
}
BENCHMARK(BM_verify_dtw)->Name("verifier/dtw/all_sections/one_core")->Unit(benchmark::kMillisecond);

// The sets with pawns as triodex-gen solves them, on the pawnless depths:
// what they add to its run.
void BM_pawn_sets(benchmark::State& state) {
  const int threads = state.range(0) == 0 ? generator::default_threads() : 1;
  StringSink sink;
  Output out(&sink, nullptr);
  for (auto _ : state) {
    // A new run in each pass, so that no set solved earlier is found ready.
    generator::PawnRun run;
    if (!generator::solve_pawn_sets(two_man(), solved_sections(), threads, run, out)) {
      state.SkipWithError("a set failed");
      break;
    }
    sink.clear();
  }
  state.SetLabel(std::to_string(threads) + " threads");
}
BENCHMARK(BM_pawn_sets)->Name("generator/pawns/all_sets/one_core")->Arg(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pawn_sets)->Name("generator/pawns/all_sets/all_cores")->Arg(0)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The verifier's proof of TRIODEXP.DTW: both files read, every position
// checked against its moves.
void BM_verify_pawns(benchmark::State& state) {
  const int threads = state.range(0) == 0 ? generator::default_threads() : 1;
  for (auto _ : state) {
    long positions = 0;
    // The verifier returns its complaint as text, and an empty string means that the file was
    // proven.
    if (const std::string error = generator::verify_pawn_file(data_directory, threads, positions);
        !error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(positions);
  }
  state.SetLabel(std::to_string(threads) + " threads");
}
BENCHMARK(BM_verify_pawns)->Name("verifier/pawns/one_core")->Arg(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_verify_pawns)->Name("verifier/pawns/all_cores")->Arg(0)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The distance to zeroing as triodex-gen solves it, on the solved depths to
// win: what it adds to the run.
void BM_dtz_sets(benchmark::State& state) {
  const int threads = state.range(0) == 0 ? generator::default_threads() : 1;
  // The input is solved once, with the default number of threads even for the one-core variant,
  // and outside the timed loop. Both variants share it.
  static const generator::PawnRun pawns = [] {
    generator::PawnRun run;
    StringSink sink;
    Output out(&sink, nullptr);
    generator::solve_pawn_sets(two_man(), solved_sections(), generator::default_threads(), run,
                               out);
    return run;
  }();
  for (auto _ : state) {
    generator::DtwTables dtz;
    const std::vector<generator::DtzSummary> solved =
        generator::solve_dtz_sets(pawns.tables, dtz, threads);
    // Each set reports for itself, so one summary with an error is enough to reject the pass.
    if (std::any_of(solved.begin(), solved.end(),
                    [](const generator::DtzSummary& s) { return !s.error.empty(); })) {
      state.SkipWithError("a set failed");
      break;
    }
    benchmark::DoNotOptimize(dtz);
  }
  state.SetLabel(std::to_string(threads) + " threads");
}
BENCHMARK(BM_dtz_sets)->Name("generator/dtz/all_sets/one_core")->Arg(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dtz_sets)->Name("generator/dtz/all_sets/all_cores")->Arg(0)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The verifier's proof of TRIODEXZ.DTZ, with the files it reads.
void BM_verify_dtz(benchmark::State& state) {
  const int threads = state.range(0) == 0 ? generator::default_threads() : 1;
  for (auto _ : state) {
    long positions = 0;
    if (const std::string error = generator::verify_dtz_file(data_directory, threads, positions);
        !error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(positions);
  }
  state.SetLabel(std::to_string(threads) + " threads");
}
BENCHMARK(BM_verify_dtz)->Name("verifier/dtz/one_core")->Arg(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_verify_dtz)->Name("verifier/dtz/all_cores")->Arg(0)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One four-man set without pawns (K+B+N v K: cursed wins, DTZ past 127) on
// one core: its distance to zeroing beside its depth to win, the solve the
// DTZ pass follows with the same shape of work.
const generator::DtwTables& three_man_dtw() {
  // The tables are filled inside the initialiser, so a caller never sees them half solved. The
  // summaries of the sets are not wanted here, hence the empty callback.
  static const generator::DtwTables tables = [] {
    generator::DtwTables t;
    generator::solve_all_sets(t, generator::default_threads(), [](const generator::SetSummary&) {});
    return t;
  }();
  return tables;
}
const generator::DtwTables& three_man_dtz() {
  // Calling three_man_dtw here makes sure that the depths to win exist first, as the distances are
  // solved from them.
  static const generator::DtwTables tables = [] {
    generator::DtwTables t;
    generator::solve_dtz_sets(three_man_dtw(), t, generator::default_threads());
    return t;
  }();
  return tables;
}
int four_set(const char* name) {
  bool exchanged;
  return four::find_four_set(name, exchanged);
}
void BM_four_dtw_set(benchmark::State& state) {
  const int id = four_set("KBNvK");
  for (auto _ : state) {
    // Fresh tables in each pass, so the set is solved anew; building them is part of the time.
    generator::FourTables tables(three_man_dtw());
    const generator::FourSummary s = generator::solve_four_set(tables, id);
    if (!s.error.empty()) {
      state.SkipWithError(s.error.c_str());
      break;
    }
  }
}
BENCHMARK(BM_four_dtw_set)->Name("generator/four/KBNvK/dtw")->UseRealTime()
    ->Unit(benchmark::kMillisecond);
void BM_four_dtz_set(benchmark::State& state) {
  const int id = four_set("KBNvK");
  for (auto _ : state) {
    // Needs both kinds of three-man tables, where the depth-to-win solve above takes only the
    // first.
    generator::FourDtzTables tables(three_man_dtw(), three_man_dtz());
    const generator::FourDtzSummary s = generator::solve_four_dtz_set(tables, id);
    if (!s.error.empty()) {
      state.SkipWithError(s.error.c_str());
      break;
    }
  }
}
BENCHMARK(BM_four_dtz_set)->Name("generator/four/KBNvK/dtz")->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void register_sections() {
  // These take the section's men as extra arguments, so one function serves both names.
  benchmark::RegisterBenchmark("generator/section/BvB+N", BM_solve_section, BISHOP, BISHOP,
                               KNIGHT)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("generator/section/KvB+B", BM_solve_section, KING, BISHOP, BISHOP)
      ->Unit(benchmark::kMillisecond);
}

// Generates the database into a fresh temporary directory.
std::string generate_temporary_database() {
  std::string pattern = (std::filesystem::temp_directory_path() / "triodex-bench-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's in place, so from here on pattern is the path of
  // the new directory.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  StringSink sink;
  Output out(&sink, nullptr);
  if (generator::generate_database(pattern, out) != 0) {
    // The generator's messages were held back in the sink and are shown only when it fails.
    std::fprintf(stderr, "%s", sink.text().c_str());
    std::exit(1);
  }
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  bool temporary = false;
  // An empty variable counts as unset.
  if (const char* d = std::getenv("TRIODEX_DATA"); d != nullptr && *d != '\0') {
    data_directory = d;
  } else {
    data_directory = generate_temporary_database();
    // Only a directory made by this run is marked, so the one named by TRIODEX_DATA is never
    // removed at the end.
    temporary = true;
  }
  // All registrations come after data_directory is settled and before the run, which covers only
  // what is registered by then.
  register_loads();
  register_analyses();
  register_sections();
  register_probes();
  // Initialize takes the library's own flags out of argv, so whatever is left after the program
  // name is reported as unknown and ends the run with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (temporary) std::filesystem::remove_all(data_directory);
  return 0;
}
