#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace korvalin::test {

// Whether python3 parses every line of `path` as JSON; nullopt without python3.
inline std::optional<bool> PythonParsesJsonLines(const std::string& path) {
    if (std::system("python3 -c '' 2>/dev/null") != 0) return std::nullopt;
    const std::string command =
        "python3 -c 'import json,sys; [json.loads(l) for l in sys.stdin]' < '" + path + "'";
    return std::system(command.c_str()) == 0;
}

}  // namespace korvalin::test
