// The console parser and the whole command loop fed with arbitrary lines,
// over a small database of invented results (one file of it damaged, one
// missing), so that positions, moves, retractions and queries all run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/parser.h"
#include "console/program.h"
#include "database/datum.h"
#include "database/format.h"
#include "support/fixture.h"

using namespace triodex;

namespace {

// Results of every kind, spread over the positions without any meaning.
unsigned char invented(int wtm, const Representative& r) {
  static const unsigned char codes[] = {'a', 'b', 'c', 'e', 'B', 'C', 'D', 'G', DRAW,
                                        DRAW, WIN_BY_CAPTURE, DRAW_BY_CAPTURE, LOSS_BY_CAPTURE};
  const unsigned h = static_cast<unsigned>(r.place) * 2654435761u + static_cast<unsigned>(wtm);
  return codes[(h >> 16) % sizeof codes];
}

// Made once per process and removed at its exit; the name is kept out of
// the static destructors' reach, since the removal runs after them.
const char* database_dir() {
  static const char* dir = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "triodex-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    for (int w : {KING, KNIGHT, BISHOP, ROOK}) {
      std::string text = testing::file_text(w, invented);
      if (w == BISHOP) text.resize(text.size() / 2);  // damaged: ends early
      const std::string path = pattern + "/" + input_filename[w];
      std::FILE* f = std::fopen(path.c_str(), "w");
      if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
      std::fclose(f);
    }
    char* kept = new char[pattern.size() + 1];
    pattern.copy(kept, pattern.size());
    kept[pattern.size()] = 0;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(database_dir(), ignored);
    });
    return kept;
  }();
  return dir;
}

void check_scan(const std::string& line, int moves, int moves_played) {
  const ScannedCommand c =
      scan_command(line, static_cast<int>(line.size()), moves, moves_played);
  if (c.action < NEW_POSITION || c.action > EXIT) std::abort();
  if (c.action == SHOW_ERROR) {
    if (c.error_message == nullptr || c.error_pointer < 0 ||
        c.error_pointer > static_cast<int>(line.size()))
      std::abort();
  }
  if (c.action == NEW_POSITION) {
    for (int i = 0; i < 3; ++i)
      if (c.man[i] < 0 || c.man[i] > 4 || c.row[i] < 0 || c.row[i] > 7 || c.col[i] < 0 ||
          c.col[i] > 7)
        std::abort();
  }
  if (c.action == CHOOSE_MOVE && (moves == 0 || c.number < 0 || c.number > 99)) std::abort();
  if (c.action == RETRACT && (moves_played == 0 || c.number < 0 || c.number > 99)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      if (lines.size() == 64) break;  // enough for one run
      lines.emplace_back();
    } else {
      lines.back().push_back(static_cast<char>(data[i]));
    }
  }
  for (const auto& line : lines)
    for (int moves : {0, 5})
      for (int played : {0, 3}) check_scan(line, moves, played);

  StringSink screen;
  Output out(&screen, nullptr);
  ScriptLineReader reader(lines, out);
  const std::string log = std::string(database_dir()) + "/fuzz.log";
  {
    Program program(out, reader);
    program.free_memory = [] { return 500000UL; };
    program.files.directory = database_dir();
    const char* argv[] = {"triodex", log.c_str()};
    if (program.main(2, argv) != 0) std::abort();
  }
  // Every run ends with its closing line.
  if (screen.text().find("A copy of the screen output has been saved in file") ==
      std::string::npos)
    std::abort();
  return 0;
}
