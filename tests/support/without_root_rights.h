#pragma once

namespace korvalin::test {

// Gives up root's rights (effective user and group 65534) for as long as it
// lives, so that permission bits count; inactive when that is impossible.
class WithoutRootRights {
  public:
    WithoutRootRights();
    ~WithoutRootRights();
    WithoutRootRights(const WithoutRootRights&) = delete;
    WithoutRootRights& operator=(const WithoutRootRights&) = delete;
    // Rights are limited: either given up here or never held.
    bool Active() const { return active_; }

  private:
    bool dropped_ = false;
    bool active_ = false;
};

inline constexpr unsigned Nobody = 65534;

}  // namespace korvalin::test
