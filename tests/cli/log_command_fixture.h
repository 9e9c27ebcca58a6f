#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "korvalin_binary.h"
#include "support/native_path.h"
#include "support/temp_dir.h"

namespace korvalin::test {

// The line that opens and closes each block of the log.
inline const std::string Rule = std::string(40, '-') + "\r\n";

// Gives the file the local date as the time of its last change, at noon.
inline void SetLastChange(const std::string& path, int year, int month, int day) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    std::error_code error;
    std::filesystem::last_write_time(FsPath(path), std::chrono::file_clock::from_sys(when), error);
    ASSERT_FALSE(error) << path << ": " << error.message();
}

// The program in a folder of its own, with its log and the path of the
// archive of 5 March 2026 beside it.
class LogCommand : public testing::Test {
  protected:
    KorvalinBinary korvalin;
    const std::string& log = korvalin.log;
    const std::string archive =
        korvalin.home / NativePath("korvalin.archive/korvalin 2026-03-05 .log");
};

}  // namespace korvalin::test
