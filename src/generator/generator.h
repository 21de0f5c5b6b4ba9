// triodex-gen: solves the 75 sections on several threads, writes the five
// database files, and verifies written files through the program's reader.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "generator/pawn_solver.h"
#include "generator/solver.h"
#include "output/output.h"

namespace triodex::generator {

// The release, the same as the console program's.
inline constexpr const char* VERSION = "1.0";

// Section k of the whole database, 0..74: file k / 15, section k % 15 + 1.
inline constexpr int ALL_SECTIONS = MAN_TYPES * 15;

// Runs `task(k)` for k = 0..count-1 on `threads` threads, and `done(k)` on the
// calling thread in order of k, each as soon as tasks 0..k are finished.
void run_in_order(int count, int threads, const std::function<void(int)>& task,
                  const std::function<void(int)>& done);

int default_threads();

// Solves every section, the datum and the depth to win; `done` is called in
// section order as results arrive.
std::vector<SectionSolution> solve_all(const TwoManTables& two, int threads,
                                       const std::function<void(const SectionSolution&)>& done);

// The text of one whole file: a line of plain text, then its 15 sections.
std::string file_text(int w_man, const std::vector<SectionSolution>& all);

// Replaces the five database files, the depth-to-win file, the pawn file and
// the distance-to-zeroing file in `directory` as one set (replace_file_set):
// all new, or on failure all as they were, with what happened printed.
bool write_files(const std::string& directory, const TwoManTables& two,
                 const std::vector<SectionSolution>& all, const DtwTables& pawns,
                 const DtwTables& dtz, Output& out);

// The whole command: solve, report, write. Returns the exit status.
int generate_database(const std::string& directory, Output& out);

// Reads every section back through read_section, and the depth-to-win file
// through its reader, and checks every position, both sides to move, against
// its successors. Returns the exit status.
int verify_database(const std::string& directory, Output& out);

}  // namespace triodex::generator
