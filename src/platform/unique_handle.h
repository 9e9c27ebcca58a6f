#pragma once

#include <cstdint>
#include <utility>

namespace korvalin {

// A Win32 HANDLE that is closed when it goes out of scope. Calls that fail
// give INVALID_HANDLE_VALUE or a null handle; both are empty here.
class UniqueHandle {
  public:
    using Native = void*;

    UniqueHandle() = default;
    explicit UniqueHandle(Native handle) noexcept : handle_(Valid(handle) ? handle : Invalid()) {}
    ~UniqueHandle() { Close(); }

    UniqueHandle(UniqueHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, Invalid())) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, Invalid());
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Native Get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return Valid(handle_); }

    // Gives the handle up without closing it.
    Native Release() noexcept { return std::exchange(handle_, Invalid()); }

    // Closes now; false (GetLastError tells why) when CloseHandle fails.
    bool Close() noexcept;

  private:
    static Native Invalid() noexcept {
        return reinterpret_cast<Native>(static_cast<std::intptr_t>(-1));
    }
    static bool Valid(Native handle) noexcept { return handle != nullptr && handle != Invalid(); }

    Native handle_ = Invalid();
};

}  // namespace korvalin
