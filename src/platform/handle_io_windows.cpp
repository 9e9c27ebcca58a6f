/*
 * Does file input and output on Windows handles, with failures left in GetLastError. One loop
 * serves both writers: a null offset pointer means the file position, any other the place to write
 * at. LastSystemError carries the error code as an int, and SystemFailure turns it back into the
 * unsigned form.
 */
#include <windows.h>

#include <algorithm>

#include "platform/handle_io.h"
#include "platform/win32.h"

namespace korvalin {

namespace {

// One call moves at most this much, whatever the size asked for: a DWORD
// counts the bytes.
constexpr std::size_t MostPerCall = 1u << 30;

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    // OVERLAPPED takes the offset as two 32-bit halves: 0x100000005 becomes Offset 5 and
    // OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// Writes every byte, at `offset` plus what is written already, or at the
// file position without one.
bool WriteEvery(HANDLE handle, const std::uint64_t* offset, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        // The cap has to come before the cast: 4 GiB cast straight to a DWORD would become 0,
        // while this asks for 1 GiB in each of four turns.
        const DWORD size = static_cast<DWORD>(std::min(bytes.size() - done, MostPerCall));
        OVERLAPPED at = At(offset != nullptr ? *offset + done : 0);
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data() + done, size, &written,
                         offset != nullptr ? &at : nullptr)) {
            return false;
        }
        if (written == 0) {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

bool WriteAll(HANDLE handle, std::string_view bytes) { return WriteEvery(handle, nullptr, bytes); }

bool WriteAllAt(HANDLE handle, std::uint64_t offset, std::string_view bytes) {
    return WriteEvery(handle, &offset, bytes);
}

std::int64_t ReadAt(HANDLE handle, std::uint64_t offset, char* into, std::size_t size) {
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    // A `size` above 1 GiB is cut to 1 GiB, so a result smaller than `size` does not by itself
    // mean the end of the file.
    if (!::ReadFile(handle, into, static_cast<DWORD>(std::min(size, MostPerCall)), &got, &at)) {
        // With an OVERLAPPED, a read that starts at the end of the file fails with
        // ERROR_HANDLE_EOF; it is reported as 0 bytes, as pread does.
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return got;
}

bool TruncateTo(HANDLE handle, std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool SyncData(HANDLE handle) { return ::FlushFileBuffers(handle) != 0; }

bool CloseChecked(UniqueHandle& handle) { return handle.Close(); }

std::optional<std::uint64_t> OpenHandleLimit() { return std::nullopt; }

void RaiseOpenHandleLimit() {}

int LastSystemError() { return static_cast<int>(::GetLastError()); }

Failure SystemFailure(const std::string& source, const std::string& what, const std::string& path,
                      int error) {
    return WindowsFailure(source, what, path, static_cast<unsigned long>(error));
}

}  // namespace korvalin
