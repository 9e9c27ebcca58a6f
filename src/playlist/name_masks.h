#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/wildcard.h"

namespace korvalin {

// Comma-separated name masks, matched ignoring case, as "*.mp3" is meant to
// take "Song.MP3" too. Blank fields are passed over.
class NameMasks {
  public:
    // Raises a Failure for an invalid mask ("[z-a]").
    explicit NameMasks(const std::string& masks);

    // Whether there is no mask at all ("" or ",,"): nothing would match.
    bool Empty() const { return masks_.empty(); }

    bool Match(std::string_view name) const;

  private:
    std::vector<WildcardPattern> masks_;
};

}  // namespace korvalin
