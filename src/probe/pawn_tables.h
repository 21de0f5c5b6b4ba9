// The depth to win of positions with pawns, for the probe core: the pawn file
// opened once, each of its tables read the first time a position needs it,
// once, whichever thread asks; read-only from then on.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/pawn_address.h"
#include "board/position.h"
#include "database/pawn_file.h"

namespace triodex::probe {

class PawnTables {
 public:
  // Tables of the file whose format name is `format_name`: the depth to win,
  // or the distance to zeroing (database/dtz_file.h), of one layout.
  explicit PawnTables(const char (&format_name)[8] = PAWN_FORMAT_NAME);
  ~PawnTables();
  PawnTables(const PawnTables&) = delete;
  PawnTables& operator=(const PawnTables&) = delete;

  // Opens and checks the file's header and index; false and a message
  // naming the file.
  bool open(const std::string& path, std::string& error);

  // The stored value (for the side to move; DTW_NO_MOVE, DTZ_NO_MOVE for a
  // side without a move) of a position
  // of two or three men, each side with one at least, a pawn among them on
  // ranks 2 to 7, no en passant square to use. Either colour arrangement: a
  // position with two White men, or a White man against a Black pawn, is
  // looked up with the colours exchanged and the ranks mirrored. False and a
  // message naming the file and the set when its table is damaged, each time
  // it is asked for.
  bool value(const Position& p, int& value, std::string& error) const;

 private:
  struct Table {
    std::once_flag once;
    std::string error;
    std::vector<std::int8_t> values;
  };
  PawnFile file_;
  std::vector<SetLayout> layouts_;  // by the set's number in the file
  std::unique_ptr<Table[]> tables_;
};

}  // namespace triodex::probe
