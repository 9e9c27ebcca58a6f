// POSIX side of starting the program for the reliability tests: a child
// process waited for with waitpid, killed with SIGKILL at the time limit.
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "reliability/reliability_support.h"
#include "support/run_program.h"

namespace korvalin::test {

// Returns without waiting, so the caller has to collect the child with waitpid.
pid_t StartProgram(const std::vector<std::string>& arguments, const std::string& errPath) {
    return SpawnProgram(arguments, "/dev/null", errPath);
}

ProgramEnd RunWithLimit(const std::vector<std::string>& arguments, std::chrono::seconds limit) {
    TempDir capture;
    // Standard error goes to a file rather than a pipe, so the child cannot block on a full pipe
    // while nobody reads.
    const std::string errPath = capture / "err";
    const pid_t child = StartProgram(arguments, errPath);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    ProgramEnd end;
    int status = 0;
    while (true) {
        // WNOHANG makes this a poll: 0 means still running, and the loop sleeps 2 ms before it
        // asks again.
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() > deadline) {
            end.TimedOut = true;
            ::kill(child, SIGKILL);
            // The killed child must still be collected, which also fills status: a timed-out run
            // normally reports Signal 9 together with TimedOut.
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    end.Exited = WIFEXITED(status);
    end.ExitCode = end.Exited ? WEXITSTATUS(status) : -1;
    end.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    end.Err = ReadBytes(errPath);
    return end;
}

}  // namespace korvalin::test
