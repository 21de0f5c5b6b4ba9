// The complete statistics of an ending of one White man against two Black
// men, for one side to move, from the probe core: the walk of the console's
// complete analysis (database/ending_stats.h), the results probed, as JSON.
#pragma once

#include <string>

#include "board/material.h"
#include "database/ending_stats.h"
#include "probe/probe.h"

namespace triodex::api {

// The JSON names of the count tables' columns.
inline constexpr const char* column_names[COLUMNS] = {
    "wins_1", "wins_2", "wins_3_plus", "draws_1", "draws_2_plus",
    "losses_1", "losses_2", "losses_3_plus", "total"};

// False and `error` when the probe core cannot answer; `set` must be a
// section's (is_section).
bool ending_stats(const probe::Prober& prober, const Material& set, int side,
                  EndingStats& stats, probe::Error& error);

// The position of an item with `side` to move, for FEN.
Position item_position(const Material& set, const Item& item, int side);

std::string stats_json(const EndingStats& stats);

}  // namespace triodex::api
