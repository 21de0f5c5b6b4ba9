// triodex-gen: computes the database files, or verifies them with --verify.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <cstdlib>

#include "cli/options.h"
#include "generator/four_generator.h"
#include "generator/generator.h"
#include "output/output.h"

namespace {

// Shared by --help, which ends with status 0, and by bad arguments, where main prints the problem
// line first and ends with status 2. It does not flush, so the caller must.
void usage(triodex::Output& out) {
  out.screen(
      "usage: triodex-gen [DIRECTORY]\n"
      "       triodex-gen --men 4 [--threads N] [--set NAME] [DIRECTORY]\n"
      "       triodex-gen --verify [--men 3] [--threads N] [DIRECTORY]\n"
      "       triodex-gen --help | --version\n"
      "Writes the database of the Losing Chess endings of two and three men into\n"
      "DIRECTORY, made with its parents when it does not exist, or into the current\n"
      "directory when none is named (some 15 MB): the console's five files\n"
      "TRIODEXK.TXT ... TRIODEXQ.TXT, the depth-to-win file TRIODEXW.DTW and the pawn\n"
      "file TRIODEXP.DTW, all replaced as one set. With --verify, proves every\n"
      "position of the files there against the rules of the game, writing nothing.\n"
      "With --men 4, then every four-man set into files of its own: its depth to\n"
      "win in NAME.dtw4 (some 400 MB for all 567 sets), its figures in NAME.stats4\n"
      "(some 10 MB) and its distance to zeroing in NAME.dtz4 (some 580 MB), about\n"
      "1 GB in all (docs/four-men.md), keeping the files an earlier run finished;\n"
      "--verify proves the four-man files it finds too.\n"
      "  --verify       check the database instead of writing it\n"
      "  --men 3|4      the men of the sets to write; with --verify, 3 proves the\n"
      "                 three-man files only\n"
      "  --set NAME     with --men 4: the set NAME (KBNvK) and those it leads into\n"
      "  --threads N    the threads of the four-man runs (default: the cores)\n"
      "  -h, --help     this text\n"
      "  -V, --version  the version\n"
      "Environment: none is read (triodex, triodex-probe and triodex-serve find the\n"
      "database through TRIODEX_DATA).\n"
      "Exit status: 0 written, or with --verify found consistent; 1 it could not be\n"
      "written, or is missing, damaged or inconsistent; 2 bad arguments.\n");
}

// Each entry holds the long name, the short letter or 0 for none, whether a value follows, and the
// words for that value. The long names must match the strings that main hands to count, last and
// number.
constexpr triodex::cli::Option options[] = {
    {"verify"},
    {"men", 0, true, "3 or 4"},
    {"threads", 0, true, "a number of threads"},
    {"set", 0, true, "a set's name"},
    {"help", 'h'},
    {"version", 'V'},
};

}  // namespace

int main(int argc, char** argv) {
  triodex::FileSink screen(stdout);
  triodex::Output out(&screen, nullptr);
  triodex::cli::CommandLine line;
  triodex::cli::Error error;
  const bool parsed = triodex::cli::parse({argv + 1, argv + argc}, options, line, error);
  // Help and version are answered before any value is checked, so --help beside a bad --men still
  // prints the text and returns 0.
  if (parsed && line.count("help") > 0) {
    usage(out);
    out.flush();
    return 0;
  }
  if (parsed && line.count("version") > 0) {
    out.screen("triodex-gen %s\n", triodex::generator::VERSION);
    out.flush();
    return 0;
  }
  std::string problem = parsed ? "" : error.message;
  if (parsed && line.operands.size() > 1)
    problem = "unexpected argument '" + line.operands[1] + "'";
  else if (parsed && line.operands.size() == 1 && line.operands[0].empty())
    problem = "an empty name is no directory";
  // A number from 1 to `most`, or 0.
  auto number = [&](const char* name, int most) {
    // Three kinds of result: -1 when the option was not given or the line did not parse, 0 when
    // the value is bad and problem has been set, otherwise the number itself.
    const std::string* v = parsed ? line.last(name) : nullptr;
    if (v == nullptr) return -1;
    char* end = nullptr;
    const long n = std::strtol(v->c_str(), &end, 10);
    // The test on *end refuses trailing text such as "4x". A number too long for a long comes back
    // from strtol as its largest or smallest value, so the range test refuses it too.
    if (v->empty() || *end != '\0' || n < 1 || n > most) {
      problem = "bad value '" + *v + "' for --" + name;
      return 0;
    }
    return static_cast<int>(n);
  };
  const int men = number("men", 4);
  // number lets 1 to 4 through, so --men 2 is caught only here. The test men >= 0 keeps out -1,
  // for which last("men") would be null.
  if (problem.empty() && men >= 0 && men != 3 && men != 4)
    problem = "bad value '" + *line.last("men") + "' for --men";
  triodex::generator::FourOptions four;
  // An absent --threads gives -1, which becomes 0, the value that leaves the choice of threads to
  // the run.
  four.threads = std::max(number("threads", 256), 0);
  if (parsed && line.last("set") != nullptr) four.only = *line.last("set");
  const bool verify = parsed && line.count("verify") > 0;
  if (problem.empty() && verify && !four.only.empty())
    problem = "--set is not for --verify, which proves every file it finds";
  if (!problem.empty()) {
    out.screen("triodex-gen: %s\n", problem.c_str());
    usage(out);
    out.flush();
    return 2;
  }
  const std::string directory = line.operands.empty() ? "" : line.operands[0];
  // The smaller database comes first in both modes; the four-man stage below starts only when this
  // returns 0.
  int status = verify ? triodex::generator::verify_database(directory, out)
                      : triodex::generator::generate_database(directory, out);
  out.flush();
  // Verifying goes on to the four-man files unless --men 3 was given. Writing does so only on
  // request, and a set name alone counts as one.
  if (status == 0 && verify && men != 3) {
    int found = 0;
    status = triodex::generator::verify_four(directory, four.threads, out, found);
  } else if (status == 0 && !verify && (men == 4 || !four.only.empty())) {
    status = triodex::generator::generate_four(directory, four, out);
  }
  out.flush();
  return status;
}
