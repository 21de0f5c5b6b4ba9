// triodex-probe: its arguments and exit statuses, batches with good and bad
// lines, a missing and a damaged database, through its main function with
// string streams; and the program itself answering line by line as a
// coprocess.
#include "tools/probe_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "api/answer.h"
#include "api/test_database.h"
#include "tools/child_process.h"

namespace triodex::tools {
namespace {

using nlohmann::ordered_json;
using testing::database_prober;
using testing::generated_database;

// What one in-process run of the tool leaves behind: its exit status and the whole of both
// streams, so that tests can compare complete outputs as well as search them.
struct ToolRun {
  int status;
  std::string out, err;
};

// Calls probe_main directly, with strings in place of the standard streams. data_env stands for
// the directory taken from the environment; by default it is null, so a test that needs the
// database must pass --data or data_env itself.
ToolRun run(const std::vector<std::string>& args, const std::string& input = "",
        const char* data_env = nullptr) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = probe_main(args, in, out, err, data_env);
  return {status, out.str(), err.str()};
}

// std::getline drops each newline and yields nothing after a final one, so "a\nb\n" gives two
// elements. An empty line in the middle is kept as an empty string, which lets a batch test match
// answers to lines by index.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// White rook on b1 against a Black king on d3, Black to move. It is won for White: the annotation
// test below expects a distance of -35 here, negative because the side to move loses.
const std::string won = "8/8/8/8/8/3k4/8/1R6 b - - 0 1";
// Three men: Black rook d7 and king d5 against a White bishop d2. No test here relies on its
// result; expected answers are computed, not written out.
const std::string drawn_or_any = "8/3r4/8/3k4/8/8/3B4/8 b - - 0 1";
// The same three men with a White knight on h1 added. The generated database has no answer for it,
// so tests use it as a well-formed line that fails.
const std::string four_men = "8/3r4/8/3k4/8/8/3B4/7N w - - 0 1";

// The expected text comes from api::answer itself, so comparisons with it check that the tool
// passes answers on unchanged, not that the chess values are right. The body has no final newline;
// callers add the one the tool writes.
std::string json_of(const std::string& fen) {
  return api::answer(database_prober(), fen, api::Format::JSON).body;
}

TEST(ProbeTool, ArgumentsAndTheirStatuses) {
  const std::string data = generated_database().path();
  // out_part and err_part are fragments to search for, and an empty one matches whatever was
  // written, because find("") returns 0. The rows also fix finer rules: --json may be repeated but
  // not combined with --text, a second --data is refused in either spelling, and one failed
  // position among good ones is enough for EXIT_LINE_FAILED.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_part, err_part;
  } cases[] = {
      {{"--help"}, EXIT_ANSWERED, "usage: triodex-probe [--data DIR]", ""},
      {{"--help"}, EXIT_ANSWERED, "endings of two, three and\nfour men", ""},
      {{"-h"}, EXIT_ANSWERED, "Exit status: 0", ""},
      {{"--version"}, EXIT_ANSWERED, "triodex-probe 1.0\n", ""},
      {{"-V"}, EXIT_ANSWERED, "triodex-probe 1.0\n", ""},
      {{"--json=yes", won}, EXIT_BAD_ARGUMENTS, "", "--json takes no value"},
      {{"-x", won}, EXIT_BAD_ARGUMENTS, "", "unknown option '-x'"},
      {{"--bogus", won}, EXIT_BAD_ARGUMENTS, "", "unknown option '--bogus'"},
      {{"--json", "--text", won}, EXIT_BAD_ARGUMENTS, "", "choose one of --json"},
      {{"--data"}, EXIT_BAD_ARGUMENTS, "", "--data needs a directory"},
      {{"--data", data, "--data=" + data, won}, EXIT_BAD_ARGUMENTS, "", "--data given twice"},
      {{"--data", data, won}, EXIT_ANSWERED, "\"fen\":\"" + won + "\"", ""},
      {{"--data=" + data, "--json", "--json", won}, EXIT_ANSWERED, json_of(won) + "\n", ""},
      {{"--data", data, "--", won}, EXIT_ANSWERED, json_of(won) + "\n", ""},
      {{"--data", data, won, four_men}, EXIT_LINE_FAILED, "\"error\":", ""},
      {{"--data", data, won, "P7/8/8/8/8/8/8/k7 w - - 0 1"}, EXIT_LINE_FAILED, "\"error\":", ""},
      {{"--data", data, won, "8/8/8/8/4P3/8/8/k7 w - - 0 1"}, EXIT_ANSWERED, "\"dtz\":0,\"precise_dtz\":0,\"dtm\":null,\"dtw\":0,\"dtc\":null", ""},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.args);
    std::string shown;
    // The arguments are joined only to label a failure, since the rows have no names.
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
    EXPECT_NE(r.out.find(c.out_part), std::string::npos) << shown << "\n" << r.out;
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << shown << "\n" << r.err;
    // An empty out_part would accept any output, so silence on standard output after a refusal
    // needs its own check.
    if (c.status == EXIT_BAD_ARGUMENTS) {
      EXPECT_EQ(r.out, "") << shown;
    }
  }
}

// Three runs settle the precedence: the environment alone is enough, --data wins over an
// environment directory without files, and that same directory without --data gives
// EXIT_NO_DATABASE.
TEST(ProbeTool, TheDatabaseIsLookedForInDataThenTheEnvironment) {
  const std::string data = generated_database().path();
  testing::TempDir empty;
  EXPECT_EQ(run({won}, "", data.c_str()).status, EXIT_ANSWERED);
  EXPECT_EQ(run({"--data", data, won}, "", empty.path().c_str()).status, EXIT_ANSWERED);
  EXPECT_EQ(run({won}, "", empty.path().c_str()).status, EXIT_NO_DATABASE);
}

TEST(ProbeTool, AMissingFileStopsTheRunBeforeTheFirstAnswer) {
  testing::TempDir dir;
  // The test works on a copy because it removes files, and other tests use the generated database
  // too.
  for (const auto& entry : std::filesystem::directory_iterator(generated_database().path()))
    std::filesystem::copy_file(entry.path(), dir.file(entry.path().filename().string()));
  for (const char* name : {"TRIODEXQ.TXT", "TRIODEXW.DTW"}) {
    std::filesystem::remove(dir.file(name));
    // Both input lines are good ones, so the missing file is the only thing that can stop the run.
    const ToolRun r = run({"--data", dir.path()}, won + "\n" + won + "\n");
    EXPECT_EQ(r.status, EXIT_NO_DATABASE) << name;
    // Empty output shows that the file was missed before the first line was answered, not partway
    // through the batch.
    EXPECT_EQ(r.out, "") << name;
    EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("database directory searched: " + dir.path()), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("triodex-gen " + dir.path()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("scripts/run.sh"), std::string::npos) << r.err;
    // Puts the file back so that the next turn lacks only its own file. copy_file without options
    // fails if the target exists, which is why this works only after the removal above.
    std::filesystem::copy_file(std::filesystem::path(generated_database().path()) / name,
                               dir.file(name));
  }
}

TEST(ProbeTool, AMissingFourManFileAdvisesTheFourManRun) {
  // Some four-man file there (an empty one): four-man positions are asked
  // of their sets' files, and one that is missing is named with the run
  // that makes it.
  testing::TempDir dir;
  for (const auto& entry : std::filesystem::directory_iterator(generated_database().path()))
    std::filesystem::copy_file(entry.path(), dir.file(entry.path().filename().string()));
  // The contents do not matter here: the file's presence is what makes the tool look for four-man
  // files at all. Without it, a four-man position is an ordinary failed line, as in the batch
  // test.
  dir.write("KKKvK.dtw4", "");
  const ToolRun r = run({"--data", dir.path()}, won + "\n" + four_men + "\n" + won + "\n");
  EXPECT_EQ(r.status, EXIT_NO_DATABASE);
  // Exactly one answer: the run ends at the second line, and the good third line is not answered.
  // A missing file thus differs from a bad line, which gets an error object and lets the batch go
  // on.
  EXPECT_EQ(r.out, json_of(won) + "\n");
  EXPECT_NE(r.err.find(".dtw4"), std::string::npos) << r.err;
  // The newline at the end of the expected text makes the directory the last thing on the advice
  // line, so the command can be copied as it stands.
  EXPECT_NE(r.err.find("make the database with: triodex-gen --men 4 " + dir.path() + "\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("scripts/serve.sh"), std::string::npos) << r.err;
}

TEST(ProbeTool, ADamagedSectionStopsTheRunWhereItIsFirstNeeded) {
  testing::TempDir dir;
  for (const auto& entry : std::filesystem::directory_iterator(generated_database().path()))
    std::filesystem::copy_file(entry.path(), dir.file(entry.path().filename().string()));
  // Cut the rook's file in its first section: every section of a White rook
  // is then missing or damaged; the other files are whole.
  const std::string text = testing::read_file(dir.file("TRIODEXR.TXT"));
  // Only the first 200 characters are kept. The file still exists, so the damage has to be found
  // when its contents are needed, not by a check for missing files.
  dir.write("TRIODEXR.TXT", text.substr(0, 200));
  // White rook a1 against Black king d4 and knight d2. The position called won has a White rook
  // too, but only two men, and its answer is expected to survive the cut.
  const std::string rook_line = "8/8/8/8/3k4/8/3n4/R7 w - - 0 1";
  const ToolRun r = run({"--data", dir.path()}, won + "\n" + rook_line + "\n" + won + "\n");
  EXPECT_EQ(r.status, EXIT_NO_DATABASE);
  // The first line is answered before the damaged section is needed; the third, equally good, is
  // not reached.
  EXPECT_EQ(r.out, json_of(won) + "\n");
  EXPECT_NE(r.err.find("TRIODEXR.TXT"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("triodex-gen " + dir.path()), std::string::npos) << r.err;
}

TEST(ProbeTool, AnnotatesTheGamesOfAFileOrOfTheInput) {
  const std::string data = generated_database().path();
  testing::TempDir dir;
  const std::string game =
      "[Event \"x\"]\n[FEN \"8/8/8/8/8/3k4/8/1R6 b - - 0 1\"]\n\n1... Kd4 2. Rf1 *\n";
  // A distance stands before the first move and after each move, seen from the side then to move.
  // Its sign therefore flips while its size falls by one per half-move: -35 with Black to move, 34
  // for White after Kd4, -33 for Black after Rf1.
  const std::string written =
      "[Event \"x\"]\n[FEN \"8/8/8/8/8/3k4/8/1R6 b - - 0 1\"]\n\n"
      "{ [%dtw -35] } 1... Kd4 { [%dtw 34] } 2. Rf1 { [%dtw -33] } *\n";
  const std::string bad = "[Event \"bad\"]\n\n1. e4 e4 *\n";
  dir.write("games.pgn", game + "\n" + bad + "\n" + game);

  const ToolRun from_file = run({"--data", data, "--annotate", dir.file("games.pgn")});
  EXPECT_EQ(from_file.status, EXIT_LINE_FAILED);
  // The bad game is left out and the one after it is still written. One blank line separates the
  // two, since each game already ends in a newline.
  EXPECT_EQ(from_file.out, written + "\n" + written);
  EXPECT_EQ(from_file.err,
            "triodex-probe: game 2: line 8, column 7: move 2: 'e4' is not legal here\n");

  // Without a file name the games come from the input stream. The options are also in the other
  // order here.
  const ToolRun from_input = run({"--annotate", "--data", data}, game);
  EXPECT_EQ(from_input.status, EXIT_ANSWERED) << from_input.err;
  EXPECT_EQ(from_input.out, written);
  EXPECT_EQ(from_input.err, "");

  struct Case {
    std::vector<std::string> args;
    std::string err_part;
  } refused[] = {
      {{"--annotate", dir.file("none.pgn")}, "cannot open '" + dir.file("none.pgn") + "'"},
      {{"--annotate", "--pgn"}, "--annotate writes PGN"},
      {{"--annotate", dir.file("games.pgn"), dir.file("games.pgn")}, "--annotate reads one file"},
  };
  for (const Case& c : refused) {
    // Every refused case is given a good database, so the refusal can only come from the
    // --annotate arguments.
    std::vector<std::string> args = {"--data", data};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun r = run(args);
    EXPECT_EQ(r.status, EXIT_BAD_ARGUMENTS) << c.err_part;
    EXPECT_EQ(r.out, "") << c.err_part;
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
  }
}

TEST(ProbeTool, ABatchAnswersEveryLineInItsPlace) {
  const std::vector<std::string> batch = {
      won,
      "not a fen",
      drawn_or_any,
      "",
      "8/8/8/8/4P3/8/8/k7 w - - 0 1",
      four_men,
      "8/8/8/8/3pP3/8/8/7k_b_-_e3",
      "8/3r4/8/3k4/8/8/3B4/8_b\r",
  };
  std::string input;
  for (const std::string& line : batch) input += line + "\n";
  const ToolRun r = run({"--data", generated_database().path()}, input);
  EXPECT_EQ(r.status, EXIT_LINE_FAILED);
  // Bad lines are reported on standard output, in their own places, and nothing goes to standard
  // error.
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = lines_of(r.out);
  // Even the empty line gets an answer, so the counts must agree. This has to be an ASSERT because
  // the loop indexes lines by the batch's positions.
  ASSERT_EQ(lines.size(), batch.size()) << r.out;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const api::Reply reply = api::answer(database_prober(), batch[i], api::Format::JSON);
    EXPECT_EQ(lines[i], reply.body) << "line " << i;
    const ordered_json j = ordered_json::parse(lines[i]);
    // The question is echoed, trimmed, in failed answers as well, so a caller can match answers to
    // questions.
    EXPECT_EQ(j["fen"], api::trim(batch[i])) << "line " << i;
    EXPECT_EQ(j.contains("error"), reply.status != api::Status::OK) << "line " << i;
  }
  // Every line good: status 0; no final newline on the last line changes
  // nothing.
  const ToolRun good = run({"--data", generated_database().path()}, won + "\n" + drawn_or_any);
  EXPECT_EQ(good.status, EXIT_ANSWERED);
  EXPECT_EQ(good.out, json_of(won) + "\n" + json_of(drawn_or_any) + "\n");
  // No line at all: nothing to answer, nothing failed.
  const ToolRun none = run({"--data", generated_database().path()}, "");
  EXPECT_EQ(none.status, EXIT_ANSWERED);
  EXPECT_EQ(none.out, "");
}

TEST(ProbeTool, FormatsAndAFenGivenAsItsFields) {
  const std::string data = generated_database().path();
  // The fields of an unquoted FEN come back together.
  const ToolRun fields = run({"--data", data, "8/8/8/8/8/3k4/8/1R6", "b", "-", "-", "0", "1",
                          "8/3r4/8/3k4/8/8/3B4/8", "b"});
  // Eight arguments make two positions, one of six fields and one of two, so the grouping cannot
  // rest on a fixed number of fields.
  EXPECT_EQ(fields.status, EXIT_ANSWERED) << fields.err;
  EXPECT_EQ(fields.out, json_of(won) + "\n" + json_of("8/3r4/8/3k4/8/8/3B4/8 b") + "\n");

  for (api::Format format : {api::Format::TEXT, api::Format::MAINLINE, api::Format::PGN}) {
    const char* option = format == api::Format::TEXT       ? "--text"
                         : format == api::Format::MAINLINE ? "--mainline"
                                                           : "--pgn";
    const ToolRun r = run({option, "--data", data, won, drawn_or_any});
    EXPECT_EQ(r.status, EXIT_ANSWERED) << option;
    const std::string a = api::answer(database_prober(), won, format).body;
    const std::string b = api::answer(database_prober(), drawn_or_any, format).body;
    // Answers of several lines stand apart by a blank line.
    const std::string between = format == api::Format::MAINLINE ? "\n" : "\n\n";
    // A blank line goes between answers only; after the last one there is a single newline in each
    // format.
    EXPECT_EQ(r.out, a + between + b + "\n") << option;
  }
}

// Positions with pawns in every format: promotions, en passant, and blocked
// pawns that leave the side to move without a move, a win for it.
TEST(ProbeTool, PawnPositionsInEveryFormat) {
  const std::string data = generated_database().path();
  // The rows are a promotion, where a king is among the five choices; a forced en passant capture
  // that takes White's last man and so wins for White; and two pawns blocking each other on e4 and
  // e5.
  struct Case {
    std::string fen;
    std::vector<std::string> ucis, sans;  // every move, best first
    bool stalemate;
    int dtz;                           // of the position, and of the --mainline answer
    std::string winner;                // of the --mainline answer
    std::string text_part, pgn_part;  // of the --text and --pgn answers
  } cases[] = {
      {"8/P7/8/8/8/8/8/7k w - - 0 1",
       {"a7a8r", "a7a8k", "a7a8n", "a7a8q", "a7a8b"},
       {"a8=R", "a8=K", "a8=N", "a8=Q", "a8=B"},
       false,
       1,
       "w",
       "\n  a8=K    a7a8k  Draw\n",
       "1. a8=R {-19}"},
      {"8/8/8/8/3pP3/8/8/7k b - e3 0 1",
       {"d4e3"},
       {"dxe3"},
       false,
       -1,
       "w",
       "Black to move: White wins in 1 ply\n",
       "1... dxe3 {0} 1-0"},
      {"8/8/8/4p3/4P3/8/8/8 w - - 0 1",
       {},
       {},
       true,
       1,
       "w",
       "White to move: White has no move: White has won",
       "\n1-0"},
  };
  for (const Case& c : cases) {
    const ToolRun json = run({"--data", data, c.fen});
    ASSERT_EQ(json.status, EXIT_ANSWERED) << c.fen << "\n" << json.out;
    const ordered_json j = ordered_json::parse(json.out);
    std::vector<std::string> ucis, sans;
    // The moves are collected in the order of the answer, and comparing vectors checks that order
    // along with the moves themselves.
    for (const ordered_json& m : j["moves"]) {
      ucis.push_back(m["uci"]);
      sans.push_back(m["san"]);
    }
    EXPECT_EQ(ucis, c.ucis) << c.fen;
    EXPECT_EQ(sans, c.sans) << c.fen;
    EXPECT_EQ(j["stalemate"], c.stalemate) << c.fen;
    // Having no move is a win for the side to move, so the two flags agree in these rows. In the
    // en passant row both are false, because the win comes only after the capture.
    EXPECT_EQ(j["variant_win"], c.stalemate) << c.fen;
    EXPECT_EQ(j["dtz"], c.dtz) << c.fen;
    EXPECT_EQ(j["precise_dtz"], c.dtz) << c.fen;
    if (c.stalemate) {
      // The game is already over, so the distance to the win is 0, although the row expects a dtz
      // of 1 for the same position.
      EXPECT_EQ(j["dtw"], 0) << c.fen;
      EXPECT_EQ(j["category"], "win") << c.fen;
    }

    const ToolRun text = run({"--text", "--data", data, c.fen});
    EXPECT_EQ(text.status, EXIT_ANSWERED) << c.fen;
    EXPECT_NE(text.out.find(c.text_part), std::string::npos) << text.out;
    // No capture distance in the position's own line.
    const std::size_t to_move = text.out.find(" to move: ");
    ASSERT_NE(to_move, std::string::npos) << text.out;
    // Cuts out the rest of that one line, because the word may appear in other parts of the text.
    const std::string head = text.out.substr(to_move, text.out.find('\n', to_move) - to_move);
    EXPECT_EQ(head.find("capture"), std::string::npos) << head;

    const ToolRun mainline = run({"--mainline", "--data", data, c.fen});
    EXPECT_EQ(mainline.status, EXIT_ANSWERED) << c.fen;
    const ordered_json line = ordered_json::parse(mainline.out);
    EXPECT_EQ(line["dtz"], c.dtz) << mainline.out;
    EXPECT_EQ(line["winner"], c.winner) << mainline.out;
    if (!c.ucis.empty()) {
      // Must stop the test when it fails: indexing element 0 of an empty const JSON array is
      // undefined behaviour.
      ASSERT_FALSE(line["mainline"].empty()) << mainline.out;
      EXPECT_EQ(line["mainline"][0]["uci"], c.ucis[0]) << mainline.out;
    }

    const ToolRun pgn = run({"--pgn", "--data", data, c.fen});
    EXPECT_EQ(pgn.status, EXIT_ANSWERED) << c.fen;
    EXPECT_NE(pgn.out.find(c.pgn_part), std::string::npos) << pgn.out;
  }
}

// The program itself, as another program drives it: each answer arrives
// before the next line is written, and the exit status is the program's.
TEST(ProbeProgram, AnswersEachLineAsSoonAsItIsRead) {
  testing::ChildProcess child({TRIODEX_BINARY_DIR "/triodex-probe"},
                              {"TRIODEX_DATA=" + generated_database().path()});
  ASSERT_TRUE(child.started());
  const std::vector<std::string> questions = {won, "bad line", drawn_or_any};
  for (const std::string& q : questions) {
    // The next question is written only after the last answer has been read. Answers held back in
    // a buffer until the input ended would make read_line time out.
    ASSERT_TRUE(child.write(q + "\n"));
    std::string line;
    ASSERT_TRUE(child.read_line(line, std::chrono::seconds(20))) << "no answer to " << q;
    EXPECT_EQ(line, api::answer(database_prober(), q, api::Format::JSON).body);
  }
  // The end of input is what ends the program. Nothing may be left to read after the third answer,
  // and the status reflects "bad line" although a good line followed it.
  child.close_input();
  EXPECT_EQ(child.read_rest(std::chrono::seconds(20)), "");
  EXPECT_EQ(child.wait(std::chrono::seconds(20)), EXIT_LINE_FAILED);
}

TEST(ProbeProgram, ExitStatusesOfTheProcess) {
  testing::TempDir empty;
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--data", generated_database().path(), won}, EXIT_ANSWERED},
      {{"--nonsense"}, EXIT_BAD_ARGUMENTS},
      {{"--data", empty.path(), won}, EXIT_NO_DATABASE},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {TRIODEX_BINARY_DIR "/triodex-probe"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    testing::ChildProcess child(argv);
    ASSERT_TRUE(child.started());
    child.close_input();
    // The output is drained before the wait, so that the child cannot block on a full pipe; the
    // text itself is not checked.
    child.read_rest(std::chrono::seconds(20));
    EXPECT_EQ(child.wait(std::chrono::seconds(20)), c.status) << c.args[0];
  }
}

}  // namespace
}  // namespace triodex::tools
