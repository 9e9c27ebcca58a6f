/*
 * Starts programs for the tests with fork and exec. The child opens its own output files and
 * becomes the program; the parent either gets the pid back at once or waits and turns the wait
 * status into a result. Captured output goes through files in a TempDir, so a program that prints
 * a lot cannot block on a full pipe, and they are read only after the child has ended.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "support/temp_dir.h"

namespace korvalin::test {

namespace {

// In a child process: makes `out` and `err` its output (and /dev/null its
// input) and runs the program; never returns.
[[noreturn]] void Exec(const std::vector<std::string>& arguments, int out, int err) {
    // The pointers borrow the strings in `arguments`, which must stay alive until execv; the null
    // added last marks the end of the list.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int in = ::open("/dev/null", O_RDONLY);
    // 127 is what a shell reports for a command it cannot find; _exit keeps the child from running
    // the parent's exit handlers or flushing its copied buffers.
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

int CreateOutput(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

}  // namespace

pid_t SpawnProgram(const std::vector<std::string>& arguments, const std::string& outPath,
                   const std::string& errPath) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) Exec(arguments, CreateOutput(outPath), CreateOutput(errPath));
    return child;
}

ProgramResult RunProgram(const std::vector<std::string>& arguments) {
    TempDir capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";
    const pid_t child = SpawnProgram(arguments, outPath, errPath);
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until it yields the child's status.
    while (::waitpid(child, &status, 0) < 0) {
    }
    ProgramResult result;
    // exit(3) gives 3; death by a signal gives -1.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Out = ReadBytes(outPath);
    result.Err = ReadBytes(errPath);
    return result;
}

ProgramResult RunProgramWithOutput(const std::vector<std::string>& arguments, int out) {
    TempDir capture;
    const std::string errPath = capture / "err";
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // The program decides for itself what a closed pipe does to it.
        sigset_t pipeSignal;
        ::sigemptyset(&pipeSignal);
        ::sigaddset(&pipeSignal, SIGPIPE);
        ::sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        Exec(arguments, out, CreateOutput(errPath));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    ProgramResult result;
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Err = ReadBytes(errPath);
    return result;
}

void CopyExecutable(const std::string& source, const std::string& target) {
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace korvalin::test
