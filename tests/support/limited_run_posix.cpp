/*
 * Runs a program while polling it, and kills it when it exceeds its time or its resident memory.
 * Its output goes to files in a temporary folder, so it cannot block on a full pipe while nobody
 * reads.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/limited_run.h"
#include "support/temp_dir.h"

namespace korvalin::test {

namespace {

// The bytes the process holds in memory now (its resident set); 0 once it is
// gone.
std::uint64_t ResidentBytes(pid_t process) {
    std::ifstream statm("/proc/" + std::to_string(process) + "/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    if (!(statm >> size >> resident)) return 0;
    // statm counts in pages: with pages of 4096 bytes, 131072 of them make 512 MiB.
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

LimitedResult RunProgramWithinLimits(const std::vector<std::string>& arguments,
                                     const ProgramLimits& limits) {
    TempDir capture;
    const pid_t child = SpawnProgram(arguments, capture / "out", capture / "err");
    const auto deadline = std::chrono::steady_clock::now() + limits.Time;
    LimitedResult result;
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, which leads on to the limit checks.
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() > deadline) {
            result.Killed = "ran for " + std::to_string(limits.Time.count()) + " s";
        } else if (ResidentBytes(child) > limits.Memory) {
            result.Killed = "held " + std::to_string(limits.Memory / (1024 * 1024)) + " MiB";
        }
        // The child has not been reaped here, so its process number cannot have passed to another
        // process.
        if (!result.Killed.empty()) {
            ::kill(child, SIGKILL);
            // Waits for the killed child so that no zombie stays and status is filled in.
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A program ended by a signal, as by the kill above, has no exit code and gets -1.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Out = ReadBytes(capture / "out");
    result.Err = ReadBytes(capture / "err");
    return result;
}

}  // namespace korvalin::test
