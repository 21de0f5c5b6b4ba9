// triodex: interrogates the three-man database of Losing Chess.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "console/line_reader.h"
#include "console/program.h"
#include "output/output.h"

int main(int argc, char** argv) {
  triodex::FileSink screen(stdout);
  triodex::Output out(&screen, nullptr);
  std::unique_ptr<triodex::LineReader> reader;
  if (isatty(STDIN_FILENO))
    reader = std::make_unique<triodex::TerminalLineReader>(STDIN_FILENO, out);
  else
    reader = std::make_unique<triodex::StreamLineReader>(stdin, out);
  triodex::Program program(out, *reader);
  // The database files are looked for in TRIODEX_DATA, else here.
  if (const char* directory = std::getenv("TRIODEX_DATA")) program.files.directory = directory;
  return program.main(argc, argv);
}
