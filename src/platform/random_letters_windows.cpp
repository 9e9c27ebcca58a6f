#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <string_view>

#include "base/error.h"
#include "platform/random_letters.h"

namespace korvalin {

std::string RandomLetters(std::size_t count) {
    static constexpr std::string_view Letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string random(count, '\0');
    // The system's preferred generator needs no algorithm handle of our own.
    const NTSTATUS status =
        ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(random.data()),
                          static_cast<ULONG>(random.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
        throw Failure(errors::FileSystem, "RandomLetters",
                      "Cannot read random bytes for a name: status " + std::to_string(status));
    }
    for (char& letter : random)
        letter = Letters[static_cast<unsigned char>(letter) % Letters.size()];
    return random;
}

}  // namespace korvalin
