#include "analysis/analysis.h"

#include "console/program.h"

namespace triodex {

// The queries arrive with the analysis subsystem; until then they say so.
namespace {
void not_yet(Program& p) {
  p.out.screen("\n");
  p.out.screen("Sorry, not available yet\n");
}
}  // namespace

void analyse_black_position(Program& p) { not_yet(p); }
void analyse_white_position(Program& p) { not_yet(p); }
void analyse_complete_database(Program& p) { not_yet(p); }
void report_run_statistics(Program& p) { not_yet(p); }

}  // namespace triodex
