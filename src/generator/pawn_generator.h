// triodex-gen's part for the positions with pawns: the sets solved after the
// pawnless ones, their summary, the pawn file's bytes and its verification.
#pragma once

#include <string>
#include <vector>

#include "database/dtw_file.h"
#include "database/pawn_file.h"
#include "generator/pawn_solver.h"
#include "generator/solver.h"
#include "output/output.h"

namespace triodex::generator {

// Fills the tables of the pawnless sets from the depth to win of the two-man
// tables and of the 75 sections (by place): what promotions and captures lead
// into; on `threads` threads.
void take_pawnless(DtwTables& tables, const DtwSource& source, int threads);

struct PawnRun {
  DtwTables tables;
  std::vector<SetSummary> summaries;  // the sets solved, in all_sets() order
};

// Solves the sets of the pawn file (and the one-man-against-pawn sets they
// lead into) on the pawnless results, printing a line per stored set. False
// after printing the error when a set cannot be stored.
bool solve_pawn_sets(const TwoManTables& two, const std::vector<SectionSolution>& all, int threads,
                     PawnRun& run, Output& out);

// Kinds of set by where the pawns stand (X and Y are men other than pawns),
// for the summaries: "P v X", "X v P+Y" and so on.
const char* pawn_set_kind(const Material::Key& set);
inline constexpr const char* PAWN_SET_KINDS[] = {"P v X",   "P v P",   "P v X+Y", "P v P+X",
                                                 "P v P+P", "X v P+Y", "X v P+P"};

// Every table of all_sets() from the files: the pawnless ones from the
// depth-to-win file, those with pawns from the pawn file, a man against a pawn
// as the pawn's set with the colours exchanged. Empty, or the first error.
std::string load_tables(const DtwFile& dtw, const PawnFile& pawns, int threads, DtwTables& tables);

// The bytes of the pawn file.
std::string pawn_file_bytes(const DtwTables& tables);

// The longest DTW and the longest stretch without a capture or a pawn move
// on an optimal line, per kind of set and overall, with positions.
void print_pawn_summary(const std::vector<SetSummary>& summaries, Output& out);

// Reads the pawn file of `directory` and checks every value against the
// values its moves reach: moves by the probe's rules, values from the pawn
// file itself and, for promotions and captures into pawnless sets, from the
// depth-to-win file. Empty when sound, else the first fault; `positions`
// counts the positions checked.
std::string verify_pawn_file(const std::string& directory, int threads, long& positions);

}  // namespace triodex::generator
