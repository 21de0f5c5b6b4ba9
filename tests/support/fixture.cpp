/*
 * Lets tests run the program on data of their own: temporary directories, database text encoded
 * from a datum function, and the program itself. run_with_arguments goes through Program::main
 * with scripted lines and collects what it writes, and run_program adds the log. DirectProgram
 * bypasses files and input: its constructor allocates the section memory, which load then fills
 * from a datum function for one position's men.
 */
#include "support/fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "database/format.h"
#include "database/datum.h"

namespace triodex::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "triodex-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// The error_code overload keeps a failed removal from throwing out of the destructor, which would
// end the test binary.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& content) const {
  std::ofstream file(this->file(name), std::ios::binary);
  file << content;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string section_text(int w_man, int b1_man, int b2_man, const DatumFunction& datum) {
  const auto& list = representatives(b1_man == b2_man);
  std::vector<unsigned char> values;
  values.reserve(2 * list.size());
  // The values for wtm 1 come first: with n representatives, the datum of number i stands at i for
  // wtm 1 and at n + i for wtm 0.
  for (int wtm = 1; wtm >= 0; --wtm)
    for (const auto& r : list) values.push_back(datum(wtm, r));
  return encode_section(section_header(w_man, b1_man, b2_man), values);
}

std::string file_text(int w_man, const DatumFunction& datum) {
  std::string text;
  for (int section = 1; section <= SECTIONS; ++section) {
    const SectionMen men = section_men(section);
    text += section_text(w_man, men.b1_man, men.b2_man, datum);
  }
  return text;
}

unsigned char all_draws(int, const Representative&) { return DRAW; }

Transcript run_with_arguments(const std::vector<std::string>& lines, const std::string& db_dir,
                              const std::vector<std::string>& arguments) {
  StringSink screen, errors;
  Output out(&screen, nullptr);
  ScriptLineReader reader(lines, out);
  Transcript t;
  {
    // The block destroys the Program before the texts are taken and before run_program reads the
    // log, so output written on destruction is included.
    Program program(out, reader);
    program.free_memory = [] { return 500000UL; };
    program.errors = &errors;
    program.files.directory = db_dir;
    std::vector<const char*> argv = {"triodex"};
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    t.status = program.main(static_cast<int>(argv.size()), argv.data());
  }
  t.screen = screen.text();
  t.errors = errors.text();
  return t;
}

Transcript run_program(const std::vector<std::string>& lines, const std::string& db_dir,
                       const std::string& log_name) {
  const std::string log_path = db_dir + "/" + log_name;
  Transcript t = run_with_arguments(lines, db_dir, {log_path});
  t.log = read_file(log_path);
  return t;
}

DirectProgram::DirectProgram() {
  program.section.allocate();
  program.section.clear();
}

void DirectProgram::load(const SectionPosition& pos, const DatumFunction& datum) {
  SectionMemory& s = program.section;
  // Clearing first keeps data of an earlier load from showing at places this one does not fill.
  s.clear();
  const bool same = pos.b1_man == pos.b2_man;
  for (const auto& r : representatives(same)) {
    for (int wtm = 1; wtm >= 0; --wtm) {
      unsigned char* table = wtm ? s.wtm_block() : s.btm_block();
      table[r.place] = datum(wtm, r);
      // With two men of one kind, exchanging them gives the same position, so both places must
      // hold the same datum.
      if (same) table[r.exchanged_place] = datum(wtm, r);
    }
  }
  s.last_w_man = pos.w_man, s.last_b1_man = pos.b1_man, s.last_b2_man = pos.b2_man;
  program.pos = pos;
  program.console.position_set = 1;
}

namespace {
// Expects a lower-case file letter, then the rank digit: "e4" gives col 4 and row 3.
void parse_square(const char* text, int& row, int& col) {
  col = text[0] - 'a';
  row = text[1] - '1';
}
}  // namespace

SectionPosition make_position(int w_man, const char* w, int b1_man, const char* b1, int b2_man,
                       const char* b2, int wtm, int order_of_b_men) {
  SectionPosition p;
  p.w_man = w_man, p.b1_man = b1_man, p.b2_man = b2_man;
  parse_square(w, p.w_row, p.w_col);
  parse_square(b1, p.b1_row, p.b1_col);
  parse_square(b2, p.b2_row, p.b2_col);
  p.wtm = wtm;
  p.order_of_b_men = order_of_b_men;
  return p;
}

}  // namespace triodex::testing
