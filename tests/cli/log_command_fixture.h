#pragma once

#include <gtest/gtest.h>

#include <string>

#include "korvalin_binary.h"
#include "support/native_path.h"

namespace korvalin::test {

// The line that opens and closes each block of the log.
inline const std::string Rule = std::string(40, '-') + "\r\n";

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
