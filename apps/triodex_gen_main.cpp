// triodex-gen: computes the database files, or verifies them with --verify.
#include <cstdio>
#include <cstring>
#include <string>

#include "generator/generator.h"
#include "output/output.h"

namespace {

int usage(triodex::Output& out) {
  out.screen("usage: triodex-gen [DIRECTORY]\n"
             "       triodex-gen --verify [DIRECTORY]\n"
             "Writes the five database files and the depth-to-win file TRIODEXW.DTW into\n"
             "DIRECTORY (the current one by default), or checks every position of the\n"
             "files there.\n");
  return 2;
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
      return 0;
    } else if (arg[0] == '-' || have_directory || arg[0] == '\0') {
      out.screen("triodex-gen: unexpected argument '%s'\n", arg);
      return usage(out);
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
