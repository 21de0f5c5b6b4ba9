/*
 * Builds a JSON cell of a map from one probe result, its keys in the order written.
 */
#include "api/grid.h"

namespace triodex::api {

nlohmann::ordered_json result_cell(const probe::Result& r) {
  using nlohmann::ordered_json;
  return {{"category", category_name(r.category)},
          {"dtw", r.dtw},
          {"dtc", r.has_dtc ? ordered_json(r.dtc) : ordered_json(nullptr)}};
}

}  // namespace triodex::api
