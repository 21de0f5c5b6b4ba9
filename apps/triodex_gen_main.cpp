// triodex-gen: computes the database files, or verifies them with --verify.
#include <cstdio>
#include <cstring>
#include <string>

#include <cstdlib>

#include "generator/four_generator.h"
#include "generator/generator.h"
#include "output/output.h"

namespace {

void usage(triodex::Output& out) {
  out.screen("usage: triodex-gen [DIRECTORY]\n"
             "       triodex-gen --men 4 [--threads N] [--set NAME] [DIRECTORY]\n"
             "       triodex-gen --verify [--men 3] [--threads N] [DIRECTORY]\n"
             "       triodex-gen --help | --version\n"
             "Writes the five database files and the depth-to-win file TRIODEXW.DTW into\n"
             "DIRECTORY (the current one by default), all replaced as one set, or checks\n"
             "every position of the files there. With --men 4, then every four-man set\n"
             "into a file of its own (NAME.dtw4; --set NAME: one set and those it leads\n"
             "into), keeping the sets finished by an earlier run; --verify proves the\n"
             "four-man files it finds too, unless --men 3 is given.\n");
}

}  // namespace

int main(int argc, char** argv) {
  triodex::FileSink screen(stdout);
  triodex::Output out(&screen, nullptr);
  bool verify = false;
  std::string directory;
  bool have_directory = false;
  int men = 0;  // not given: three men, or for --verify every file found
  triodex::generator::FourOptions four;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--verify") == 0 && !verify && !have_directory) {
      verify = true;
    } else if ((std::strcmp(arg, "--men") == 0 || std::strcmp(arg, "--threads") == 0 ||
                std::strcmp(arg, "--set") == 0) &&
               i + 1 < argc && !have_directory) {
      const std::string value = argv[++i];
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      const bool number = !value.empty() && *end == '\0';
      if (std::strcmp(arg, "--set") == 0) {
        four.only = value;
      } else if (std::strcmp(arg, "--men") == 0 && number && (n == 3 || n == 4)) {
        men = static_cast<int>(n);
      } else if (std::strcmp(arg, "--threads") == 0 && number && n >= 1 && n <= 256) {
        four.threads = static_cast<int>(n);
      } else {
        out.screen("triodex-gen: bad value '%s' for %s\n", value.c_str(), arg);
        usage(out);
        out.flush();
        return 2;
      }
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
  if (!four.only.empty() && verify) {
    out.screen("triodex-gen: --set is not for --verify, which proves every file it finds\n");
    out.flush();
    return 2;
  }
  int status = verify ? triodex::generator::verify_database(directory, out)
                      : triodex::generator::generate_database(directory, out);
  out.flush();
  if (status == 0 && verify && men != 3) {
    int found = 0;
    status = triodex::generator::verify_four(directory, four.threads, out, found);
  } else if (status == 0 && (men == 4 || !four.only.empty())) {
    status = triodex::generator::generate_four(directory, four, out);
  }
  out.flush();
  return status;
}
