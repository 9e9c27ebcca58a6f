/*
 * Draws one random byte for each character and maps it to a letter or digit.
 */
#include <sys/random.h>

#include <cerrno>
#include <string_view>

#include "base/error.h"
#include "platform/random_letters.h"
#include "platform/retrying.h"

namespace korvalin {

std::string RandomLetters(std::size_t count) {
    static constexpr std::string_view Letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string random(count, '\0');
    if (Retrying([&] { return ::getrandom(random.data(), random.size(), 0); }) !=
        static_cast<ssize_t>(random.size())) {
        throw FileSystemFailure("RandomLetters", "Cannot read random bytes for a name", "", errno);
    }
    // The remainder keeps the index within the 62 characters: byte 200 gives 200 % 62 = 14, the
    // letter "o".
    for (char& letter : random)
        letter = Letters[static_cast<unsigned char>(letter) % Letters.size()];
    return random;
}

}  // namespace korvalin
