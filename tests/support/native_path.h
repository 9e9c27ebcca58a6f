#pragma once

#include <algorithm>
#include <string>

#include "base/path_style.h"

namespace korvalin::test {

// A relative path written with "/" (as the tests write them), with the
// system's own separator, as the program lists and joins paths.
inline std::string NativePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', NativeStyle.Separator);
    return path;
}

}  // namespace korvalin::test
