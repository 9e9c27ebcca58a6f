#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/run_lock.h"
#include "support/temp_dir.h"
#include "support/without_root_rights.h"
#include "try_locks.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TryLocks;
using test::WriteBytes;

void Send(int fd, char message) {
    while (::write(fd, &message, 1) < 0 && errno == EINTR) {
    }
}

// The next byte from the pipe; '\0' when every writer has closed it.
char Receive(int fd) {
    char message = 0;
    ssize_t got = 0;
    while ((got = ::read(fd, &message, 1)) < 0 && errno == EINTR) {
    }
    return got == 1 ? message : '\0';
}

// A child process that talks with this one through a pipe each way.
struct Child {
    pid_t Pid = -1;
    int ToChild = -1;    // this side's end of the commands
    int FromChild = -1;  // this side's end of the replies
};

// Forks a child that runs `serve(commands, replies)` and never returns from it.
template <typename Serve>
Child StartChild(Serve serve) {
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        serve(toChild[0], fromChild[1]);
        ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    return {pid, toChild[1], fromChild[0]};
}

// Another run, in a process of its own as a real second run would be: flock
// belongs to the open file description, and a refusal must name the process
// that holds the lock. It takes the locks, lets them go when told to and then
// lives on until the object dies.
class OtherRun {
  public:
    static constexpr const char* Name = "other-run";

    // With `holderEnds`, the process that took the locks forks a copy that
    // keeps them and ends itself, so that the recorded holder is gone.
    OtherRun(const std::string& folder, const std::string& log, bool holderEnds = false) {
        const Child child = StartChild(
            [&](int commands, int replies) { Serve(folder, log, holderEnds, commands, replies); });
        pid_ = child.Pid;
        toChild_ = child.ToChild;
        fromChild_ = child.FromChild;
        holding_ = pid_ > 0 && Receive(fromChild_) == 'h';
        if (holderEnds && pid_ > 0) Reap();
    }

    ~OtherRun() {
        ::close(toChild_);
        if (pid_ > 0) Reap();
        // Every copy of the process holds the pipe; it reads as ended once all have gone.
        while (Receive(fromChild_) != '\0') {
        }
        ::close(fromChild_);
    }

    OtherRun(const OtherRun&) = delete;
    OtherRun& operator=(const OtherRun&) = delete;

    bool Holding() const { return holding_; }
    pid_t Pid() const { return pid_; }

    // The other run drops its locks but its process lives on.
    bool Release() {
        Send(toChild_, 'r');
        return Receive(fromChild_) == 'r';
    }

  private:
    [[noreturn]] static void Serve(const std::string& folder, const std::string& log,
                                   bool holderEnds, int commands, int replies) {
        ::prctl(PR_SET_NAME, Name);
        std::optional<RunLocks> held;
        try {
            RunLocks taken(folder, log);
            held.emplace(std::move(taken));
        } catch (const Failure&) {
            ::_exit(1);
        }
        // The moved-from object has died here; the locks must have stayed with `held`.
        if (holderEnds && ::fork() != 0) ::_exit(0);
        Send(replies, 'h');
        if (Receive(commands) == 'r') {
            held.reset();
            Send(replies, 'r');
            Receive(commands);
        }
        ::_exit(0);
    }

    void Reap() {
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    bool holding_ = false;
};

// Another user's process that is no run of this program, as anyone may start:
// it holds exclusive flock locks on `paths` (as `flock -x PATH` would) until
// the object dies.
class ForeignLocks {
  public:
    explicit ForeignLocks(const std::vector<std::string>& paths) {
        const Child child = StartChild([&](int commands, int replies) {
            if (::setgid(test::Nobody) != 0 || ::setuid(test::Nobody) != 0) ::_exit(1);
            for (const std::string& path : paths) {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
            }
            Send(replies, 'h');
            Receive(commands);
        });
        pid_ = child.Pid;
        toChild_ = child.ToChild;
        holding_ = pid_ > 0 && Receive(child.FromChild) == 'h';
        ::close(child.FromChild);
    }
    ~ForeignLocks() {
        ::close(toChild_);
        while (pid_ > 0 && ::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ForeignLocks(const ForeignLocks&) = delete;
    ForeignLocks& operator=(const ForeignLocks&) = delete;

    bool Holding() const { return holding_; }

  private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    bool holding_ = false;
};

// What `body` returns when run in a child process of its own.
template <typename Body>
std::string InChild(Body body) {
    int pipe[2] = {-1, -1};
    if (::pipe2(pipe, O_CLOEXEC) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string result = body();
        ssize_t ignored = ::write(pipe[1], result.data(), result.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string result;
    for (char c = Receive(pipe[0]); c != '\0'; c = Receive(pipe[0])) result += c;
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? result : "the child did not end normally";
}

TEST(RunLocks, AnotherRunIsRefusedWhereItsLocksMeet) {
    TempDir dir;
    // Blanks and a byte that is not UTF-8: the refusal names the folder as given.
    const std::string held = dir / "Music/Rock \xff";
    fs::create_directories(held + "/Deep");
    fs::create_directories(dir / "Music/Jazz");
    fs::create_directory_symlink(held, dir / "Link");
    const std::string log = dir / "korvalin.log";
    const std::string realHeld = fs::canonical(held).string();

    OtherRun other(held, log);
    ASSERT_TRUE(other.Holding()) << "the other run could not take its locks";
    ASSERT_TRUE(fs::exists(log)) << "the other run's log was not created";
    const std::string by = " (" + std::string(OtherRun::Name) + ", process " +
                           std::to_string(other.Pid()) + "); nothing was touched.";
    const std::string working = "17 RunLocks: Another run is working on ";
    const std::string writing = "17 RunLocks: Another run is writing the log ";
    // Refused runs lock their folder before they open their log, which must stay uncreated.
    const std::string untouched = dir / "untouched.log";

    const struct {
        const char* what;
        std::string folder;
        std::string log;
        std::string refusal;
    } cases[] = {
        {"the same folder", held, untouched, working + held + by},
        {"the same folder through a link", dir / "Link", untouched, working + (dir / "Link") + by},
        {"the folder above, which names the one below", dir / "Music", untouched,
         working + realHeld + by},
        {"a folder below", held + "/Deep", untouched, working + realHeld + by},
        {"the same log for a sibling folder", dir / "Music/Jazz", log, writing + log + by},
        {"the same log spelled otherwise", dir / "Music/Jazz", dir / "Music/../korvalin.log",
         writing + (dir / "Music/../korvalin.log") + by},
        {"a sibling folder with a log of its own", dir / "Music/Jazz", dir / "jazz.log", ""},
    };
    for (const auto& run : cases) {
        EXPECT_EQ(TryLocks(run.folder, run.log), run.refusal) << "while held: " << run.what;
    }
    EXPECT_FALSE(fs::exists(untouched)) << "a refused run created its log";

    // Every lock is free again once the other run lets go, and no refusal
    // above left one of its own behind.
    ASSERT_TRUE(other.Release()) << "the other run did not let go";
    for (const auto& run : cases) {
        EXPECT_EQ(TryLocks(run.folder, run.log), "") << "after the other run let go: " << run.what;
    }
}

TEST(RunLocks, LocksThatNoRunHoldsStopNoRun) {
    TempDir dir;
    const std::string start = dir / "Music";
    fs::create_directories(start);
    const std::string log = dir / "korvalin.log";
    WriteBytes(log, "");
    // Readable by everyone, as a home folder and its log often are.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
    const ForeignLocks foreign({dir.Path(), log});
    ASSERT_TRUE(foreign.Holding()) << "the other user's process could not take its locks";
    EXPECT_EQ(TryLocks(start, log), "");
}

TEST(RunLocks, AHolderThatHasEndedIsNotNamed) {
    TempDir dir;
    const std::string log = dir / "korvalin.log";
    OtherRun other(dir.Path(), log, true);
    ASSERT_TRUE(other.Holding()) << "the other run could not take its locks";
    EXPECT_EQ(TryLocks(dir.Path(), dir / "mine.log"),
              "17 RunLocks: Another run is working on " + dir.Path() + "; nothing was touched.");
}

TEST(RunLocks, StartFoldersAndLogsThatCannotBeOpenedAreRefused) {
    TempDir dir;
    WriteBytes(dir / "file", "x");
    fs::create_directory(dir / "log folder");
    fs::create_symlink("/dev/null", dir / "null.log");
    const struct {
        const char* what;
        std::string folder;
        std::string log;
        std::string refusal;
    } cases[] = {
        {"a missing start folder", dir / "missing", dir / "a.log",
         "53 RunLocks: Cannot open " + (dir / "missing") + ": " + std::strerror(ENOENT)},
        {"a file as start folder", dir / "file", dir / "a.log",
         "76 RunLocks: Cannot open " + (dir / "file") + ": " + std::strerror(ENOTDIR)},
        {"a log in a missing folder", dir.Path(), dir / "missing/a.log",
         "53 RunLocks: Cannot open " + (dir / "missing/a.log") + ": " + std::strerror(ENOENT)},
        {"a folder as log", dir.Path(), dir / "log folder",
         "75 RunLocks: Cannot open " + (dir / "log folder") + ": " + std::strerror(EISDIR)},
        {"a link as log, here to /dev/null", dir.Path(), dir / "null.log",
         "70 RunLocks: Not used: the log " + (dir / "null.log") + " is a link."},
        // Last, so that a lock left behind by a refusal above shows here.
        {"a missing log, which is created", dir.Path(), dir / "new.log", ""},
    };
    for (const auto& run : cases) {
        EXPECT_EQ(TryLocks(run.folder, run.log), run.refusal) << run.what;
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "new.log")) << "the missing log was not created";
    EXPECT_FALSE(fs::exists(dir / "a.log")) << "a refused start folder created the log";
}

TEST(RunLocks, AFolderAboveThatCannotBeReadIsPassedOver) {
    TempDir dir;
    const std::string start = dir / "Shut/Open";
    fs::create_directories(start);
    // Search right only: the folders above can be passed through but not opened
    // (by "nobody" below, and by their owner when the tests do not run as root).
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod((dir / "Shut").c_str(), 0311), 0);
    ASSERT_EQ(::chmod(start.c_str(), 0777), 0);
    EXPECT_EQ(InChild([&]() -> std::string {
                  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                      return "cannot become nobody";
                  }
                  return TryLocks(start, start + "/korvalin.log");
              }),
              "");
}

}  // namespace
}  // namespace korvalin
