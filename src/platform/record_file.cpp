/*
 * Writes and reads a record file whole, by explicit offsets from 0.
 */
#include "platform/record_file.h"

#include <array>

#include "platform/handle_io.h"

namespace korvalin {

bool WriteWhole(OsHandle::Native handle, std::string_view bytes) {
    // Truncating after the write cuts off the tail of a longer old record; the sync comes last to
    // cover both, and a failed step skips the rest.
    return WriteAllAt(handle, 0, bytes) && TruncateTo(handle, bytes.size()) && SyncData(handle);
}

std::string ReadWhole(OsHandle::Native handle) {
    std::string bytes;
    std::array<char, 64 * 1024> chunk{};
    for (std::uint64_t offset = 0;;) {
        const std::int64_t got = ReadAt(handle, offset, chunk.data(), chunk.size());
        if (got <= 0) return bytes;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
}

}  // namespace korvalin
