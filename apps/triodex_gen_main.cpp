// triodex-gen: computes the database files, or verifies them with --verify.
#include <cstdio>
#include <cstring>
#include <string>

#include "generator/generator.h"
#include "output/output.h"

namespace {

void usage(triodex::Output& out) {
  out.screen("usage: triodex-gen [DIRECTORY]\n"
             "       triodex-gen --verify [DIRECTORY]\n"
             "       triodex-gen --help | --version\n"
             "Writes the five database files and the depth-to-win file TRIODEXW.DTW into\n"
             "DIRECTORY (the current one by default), all replaced as one set, or checks\n"
             "every position of the files there.\n");
}

}  // namespace

int main(int argc, char** argv) {
  triodex::FileSink screen(stdout);
  triodex::Output out(&screen, nullptr);
  bool verify = false;
  std::string directory;
  bool have_directory = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--verify") == 0 && !verify && !have_directory) {
      verify = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      usage(out);
      out.flush();
      return 0;
    } else if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-V") == 0) {
      out.screen("triodex-gen %s\n", triodex::generator::VERSION);
      out.flush();
      return 0;
    } else if (arg[0] == '-' || have_directory || arg[0] == '\0') {
      out.screen("triodex-gen: unexpected argument '%s'\n", arg);
      usage(out);
      out.flush();
      return 2;
    } else {
      directory = arg;
      have_directory = true;
    }
  }
  const int status = verify ? triodex::generator::verify_database(directory, out)
                            : triodex::generator::generate_database(directory, out);
  out.flush();
  return status;
}
