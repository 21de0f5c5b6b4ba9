// The lists of notable positions that a complete analysis writes to the log.
#pragma once

#include "database/ending_stats.h"

namespace triodex {

class Output;

// Writes one list to the log: its items grouped by the first Black man's
// square and by placement of the Black men, or one line saying that it is
// empty or too long to keep.
void list_positions(Output& out, int items, int limit, const Item* item, int w_man,
                    int m1, int m2, const char* title);

}  // namespace triodex
