#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace korvalin::test {

// Sets an environment variable for as long as it lives, then puts back what
// was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        Set(name, value.c_str());
    }
    ~ScopedEnv() { Set(name_, old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // Null removes the variable.
    static void Set(const char* name, const char* value) {
#ifdef _WIN32
        // The C runtime's own environment, which getenv and tzset read; an
        // empty value removes the variable.
        ::_putenv_s(name, value == nullptr ? "" : value);
#else
        if (value == nullptr) {
            ::unsetenv(name);
        } else {
            ::setenv(name, value, 1);
        }
#endif
    }

    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace korvalin::test
