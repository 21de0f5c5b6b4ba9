// What the statistics of a set share, whether they count classes (the
// depth-to-win figures) or every position (the sets with pawns).
#pragma once

#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

namespace triodex::api {

// One more position of `plies`: the list keeps the first `capacity` of the
// longest length seen (made by `item()` only when kept), `count` how many
// there are of that length.
template <typename List, typename Count, typename Item>
void note_longest(List& list, Count& count, int& longest, int plies, int capacity, Item item) {
  if (plies > longest) {
    longest = plies;
    count = 0;
    list.clear();
  }
  if (plies != longest) return;
  if (count < capacity) list.push_back(item());
  ++count;
}

// [plies, count] for every length that occurs, shortest first.
template <typename Count>
nlohmann::ordered_json length_rows(const std::vector<Count>& lengths) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (std::size_t plies = 0; plies < lengths.size(); ++plies)
    if (lengths[plies] > 0) rows.push_back({plies, lengths[plies]});
  return rows;
}

}  // namespace triodex::api
