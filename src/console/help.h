#pragma once

namespace triodex {

class Program;

// "H": two screens of instructions with a pause for ENTER between them.
void print_help_screen(Program& p);

}  // namespace triodex
