#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/run_program.h"

// Running a program that might hang or take memory without end, so that such
// a fault fails a test instead of stopping the test run or the machine. POSIX
// only: it watches the program's memory through /proc.
namespace korvalin::test {

struct ProgramLimits {
    std::chrono::seconds Time{30};
    std::uint64_t Memory = 512 * 1024 * 1024;  // bytes held in memory (resident)
};

struct LimitedResult : ProgramResult {
    // Why the program was killed ("ran for 30 s", "held 512 MiB"); empty when
    // it ended by itself.
    std::string Killed;
};

// Runs the program as SpawnProgram starts it and waits for it, but kills it
// once it has run for limits.Time or holds more than limits.Memory, looking
// every few milliseconds. Out and Err hold what it printed until then.
LimitedResult RunProgramWithinLimits(const std::vector<std::string>& arguments,
                                     const ProgramLimits& limits = {});

}  // namespace korvalin::test
