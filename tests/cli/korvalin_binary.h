#pragma once

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace korvalin::test {

// The real korvalin binary, copied into a temporary folder so that its log
// (and the archive folder beside it) lies there.
struct KorvalinBinary {
    TempDir home;
#ifdef _WIN32
    std::string binary = home / "korvalin.exe";  // Windows runs a program by its extension
#else
    std::string binary = home / "korvalin";
#endif
    std::string log = home / "korvalin.log";
    KorvalinBinary() { CopyExecutable(KORVALIN_BINARY, binary); }

    ProgramResult Run(std::vector<std::string> arguments,
                      const std::vector<std::string>& environment = {}) const {
        arguments.insert(arguments.begin(), binary);
        return RunProgram(arguments, environment);
    }
    ProgramResult RunWithOutput(std::vector<std::string> arguments, int out) const {
        arguments.insert(arguments.begin(), binary);
        return RunProgramWithOutput(arguments, out);
    }
};

}  // namespace korvalin::test
