// triodex-gen: computes the database files, or verifies them with --verify.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"
#include "generator/generator.h"
#include "output/output.h"

namespace {

void usage(triodex::Output& out) {
  out.screen(
      "usage: triodex-gen [DIRECTORY]\n"
      "       triodex-gen --verify [DIRECTORY]\n"
      "       triodex-gen --help | --version\n"
      "Writes the database of the Losing Chess endings of two and three men into\n"
      "DIRECTORY, made with its parents when it does not exist, or into the current\n"
      "directory when none is named (some 15 MB): the console's five files\n"
      "TRIODEXK.TXT ... TRIODEXQ.TXT, the depth-to-win file TRIODEXW.DTW and the pawn\n"
      "file TRIODEXP.DTW, all replaced as one set. With --verify, proves every\n"
      "position of the files there against the rules of the game, writing nothing.\n"
      "  --verify       check the database instead of writing it\n"
      "  -h, --help     this text\n"
      "  -V, --version  the version\n"
      "Environment: none is read (triodex, triodex-probe and triodex-serve find the\n"
      "database through TRIODEX_DATA).\n"
      "Exit status: 0 written, or with --verify found consistent; 1 it could not be\n"
      "written, or is missing, damaged or inconsistent; 2 bad arguments.\n");
}

constexpr triodex::cli::Option options[] = {
    {"verify"},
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
  if (!problem.empty()) {
    out.screen("triodex-gen: %s\n", problem.c_str());
    usage(out);
    out.flush();
    return 2;
  }
  const std::string directory = line.operands.empty() ? "" : line.operands[0];
  const int status = line.count("verify") > 0
                         ? triodex::generator::verify_database(directory, out)
                         : triodex::generator::generate_database(directory, out);
  out.flush();
  return status;
}
