#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvalin::test {

struct ProgramResult {
    int ExitCode = -1;  // the exit status, or -1 when the program did not exit normally
    std::string Out;
    std::string Err;
};

// Starts the program (argv[0] is its path) with standard input empty and its
// output going to the files named (created or emptied); returns its pid.
pid_t SpawnProgram(const std::vector<std::string>& arguments, const std::string& outPath,
                   const std::string& errPath);

// Runs the program with the arguments (argv[0] is the program's path) and
// waits for it, capturing what it prints. Standard input is empty. The
// program's environment is this process's, with the "NAME=value" entries of
// `environment` set on top (in the program only).
ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment = {});

// Like RunProgram, but standard output is the descriptor `out` (a pipe, a
// device), left open for the caller; Out stays empty. SIGPIPE has its default
// action in the program, whatever this process does with it, so that a
// program that does not handle it dies of it as it would under a shell. On
// Windows `out` is a C runtime descriptor, and the program gets its handle.
ProgramResult RunProgramWithOutput(const std::vector<std::string>& arguments, int out);

// Copies the file to `target` with its permission bits.
void CopyExecutable(const std::string& source, const std::string& target);

}  // namespace korvalin::test
