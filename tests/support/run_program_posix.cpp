#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace korvalin::test {

namespace {

// This process's environment with the "NAME=value" entries of `changes` put
// in place of the variables of those names. Made before a fork, as a child
// of a process with threads may only call what is safe after a fork.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const std::size_t equals = variable.find('=');
        const std::string_view name = variable.substr(0, equals + 1);
        const bool changed =
            equals != std::string_view::npos &&
            std::any_of(changes.begin(), changes.end(),
                        [&](const std::string& change) { return change.starts_with(name); });
        if (!changed) environment.emplace_back(variable);
    }
    environment.insert(environment.end(), changes.begin(), changes.end());
    return environment;
}

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// In a child process: makes `out` and `err` its output (and /dev/null its
// input) and runs the program with `envp` (this process's environment when
// null); never returns.
[[noreturn]] void Exec(const std::vector<std::string>& arguments, int out, int err,
                       char* const* envp = nullptr) {
    const std::vector<char*> argv = Pointers(arguments);
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // A test that has given up root's rights for the moment keeps them as its
    // real ids; the program runs as a user runs it, with every id that
    // user's. (Started with real and effective ids apart, it would run in the
    // system's secure mode, which ignores parts of the environment.)
    if (::getegid() != ::getgid() && ::setregid(::getegid(), ::getegid()) != 0) ::_exit(127);
    if (::geteuid() != ::getuid() && ::setreuid(::geteuid(), ::geteuid()) != 0) ::_exit(127);
    ::execve(argv[0], argv.data(), envp != nullptr ? envp : environ);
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

ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
    TempDir capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";
    const std::vector<std::string> variables = ChangedEnvironment(environment);
    const std::vector<char*> envp = Pointers(variables);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        Exec(arguments, CreateOutput(outPath), CreateOutput(errPath), envp.data());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    ProgramResult result;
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
