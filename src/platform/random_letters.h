#pragma once

#include <cstddef>
#include <string>

namespace korvalin {

// `count` letters and digits from the system's random source, for names that
// no one can guess or take first. Raises a Failure (source "RandomLetters")
// when the source cannot be read.
std::string RandomLetters(std::size_t count);

}  // namespace korvalin
