#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvalin {

// The names of the numbered playlists of `prefix` in `folder` ("Mix01.m3u"
// for "Mix"), in listing order.
std::vector<std::string> NumberedPlaylistsIn(const std::string& folder, const std::string& prefix);

// The numbered playlists of a prefix in a folder, which the playlist builder
// moves to the trash before it writes or copies new ones. Listed before, and
// looked at again once the builder has removed them, so that the caller can
// tell how many went and which stayed.
class OldPlaylists {
  public:
    OldPlaylists(std::string folder, std::string prefix);

    // Looks at the folder again; call it when the builder has removed them.
    void LookAgain();

    std::int64_t Trashed() const { return trashed_; }
    // The paths of those still there.
    const std::vector<std::string>& Stayed() const { return stayed_; }

  private:
    std::string folder_;
    std::string prefix_;
    std::vector<std::string> before_;
    std::int64_t trashed_ = 0;
    std::vector<std::string> stayed_;
};

}  // namespace korvalin
