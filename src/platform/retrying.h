#pragma once

#include <cerrno>

namespace korvalin {

// Calls `call` again for as long as a signal interrupts it (a negative result
// with errno EINTR); gives the first result that is not such an interruption.
template <typename Call>
auto Retrying(Call call) {
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

}  // namespace korvalin
