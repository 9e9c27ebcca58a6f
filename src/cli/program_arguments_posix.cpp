/*
 * Copies main's arguments into owned strings, then points at them.
 */
#include "cli/program_arguments.h"

namespace korvalin {

ProgramArguments::ProgramArguments(int argc, char** argv) : texts_(argv, argv + argc) { Point(); }

}  // namespace korvalin
