#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvalin::test {

// Runs `body` in a child process; its result is the child's exit status
// (-1 when the child did not exit normally).
template <typename Body>
int InChild(Body body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit status of InChildWithFileSizeLimit when the limit cannot be set.
inline constexpr int CannotLimitFileSize = 2;

// As InChild, with no file of the child growing beyond 64 bytes: a longer
// write fails half-way, as on a full disk.
template <typename Body>
int InChildWithFileSizeLimit(Body body) {
    return InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return CannotLimitFileSize;
        return body();
    });
}

}  // namespace korvalin::test
