/*
 * Lowers the effective ids only, so that the destructor can take root's back.
 */
#include <unistd.h>

#include "support/without_root_rights.h"

namespace korvalin::test {

WithoutRootRights::WithoutRootRights() {
    if (::geteuid() != 0) {
        active_ = true;
        return;
    }
    // The group goes first, as user 65534 may not change it; the destructor restores in reverse.
    if (::setegid(Nobody) == 0) {
        if (::seteuid(Nobody) == 0) {
            dropped_ = active_ = true;
        } else {
            [[maybe_unused]] const int group = ::setegid(0);
        }
    }
}

WithoutRootRights::~WithoutRootRights() {
    if (dropped_) {
        [[maybe_unused]] const int user = ::seteuid(0);
        [[maybe_unused]] const int group = ::setegid(0);
    }
}

}  // namespace korvalin::test
