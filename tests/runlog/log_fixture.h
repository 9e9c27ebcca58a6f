#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <locale>
#include <string>

#include "runlog/run_log.h"
#include "support/temp_dir.h"

namespace korvalin::test {

inline LocalMoment At(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
    using namespace std::chrono;
    return local_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

// The lines of the log, as the classic locale writes their timestamps.
inline std::string RuleLine() { return std::string(40, '-') + "\r\n"; }
inline std::string StartLines(const std::string& stamp) {
    return RuleLine() + "Log started at " + stamp + "\r\n";
}
inline std::string CloseLines(const std::string& stamp) {
    return "Log closed at " + stamp + "\r\n" + RuleLine() + "\r\n";
}

// A log in a fresh folder whose clock stands where the test puts it, with
// timestamps in the classic locale ("03/05/26 14:07:09").
class LogTest : public ::testing::Test {
  protected:
    TempDir dir;
    LocalMoment now = At(2026, 3, 5, 14, 7, 9);
    const std::string path = dir / "korvalin.log";
    RunLog log{[this] { return now; }, std::locale::classic()};
};

}  // namespace korvalin::test
