#include "platform/run_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/error.h"
#include "support/temp_dir.h"
#include "try_locks.h"

// What the locks do alike on every system; run_lock_posix.cpp and
// run_lock_windows.cpp hold what each system shows in its own way.
namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TryLocks;

TEST(RunLocks, TheLogsLockAloneKeepsRunsOffTheLogOnly) {
    TempDir dir;
    fs::create_directories(dir / "Music");
    const std::string log = dir / "korvalin.log";
    const std::string refused = "17 RunLocks: Another run is writing the log " + log;
    {
        const RunLocks onLog = RunLocks::ForLog(log);
        EXPECT_TRUE(TryLocks(dir / "Music", log).starts_with(refused));
        EXPECT_EQ(TryLocks(dir / "Music", dir / "other.log"), "") << "the folder was locked too";
        EXPECT_THROW(RunLocks::ForLog(log), Failure);
    }
    const RunLocks run(dir / "Music", log);
    EXPECT_THROW(RunLocks::ForLog(log), Failure);
}

}  // namespace
}  // namespace korvalin
