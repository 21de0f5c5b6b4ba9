// The "?" queries and the run table of complete analyses.
#pragma once

namespace triodex {

struct Session;

// "R ? Nd5 Ne5": the White man over all 64 squares, both sides to move.
void analyse_black_position(Session& p);
// "Rh1 N ? N B": boards over the squares of both Black men, to the log.
void analyse_white_position(Session& p);
// "R ? N ? N": the complete analysis of the section for one side to move.
void analyse_complete_database(Session& p);
// "S": the run table of the complete analyses of this run.
void report_run_statistics(Session& p);

}  // namespace triodex
