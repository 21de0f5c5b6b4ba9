// The state of a run that play and analysis read and write: the current
// position, the board, the loaded section and its files, the move list on
// offer, the moves played and the run table, with the output they write to.
// The console's Program owns one and adds the command loop to it.
#pragma once

#include "board/board.h"
#include "board/types.h"
#include "database/reader.h"
#include "database/section.h"
#include "output/output.h"
#include "session/analysis_state.h"
#include "session/play_state.h"

namespace triodex {

struct Session {
  explicit Session(Output& output) : out(output) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Output& out;

  SectionPosition pos;
  BoardState board;
  SectionMemory section;
  DatabaseFiles files;
  MoveListState move_list;
  GameRecord game;
  RunTable run_table;
};

}  // namespace triodex
