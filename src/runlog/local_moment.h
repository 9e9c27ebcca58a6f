#pragma once

#include <chrono>

namespace korvalin {

// A local date and time to whole seconds, without a time zone.
using LocalMoment = std::chrono::local_seconds;

}  // namespace korvalin
