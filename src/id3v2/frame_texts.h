#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::id3v2 {

// The text of the first frame of each id in `frameIds` ("TPE1", ...), empty
// where the tag has none, exactly as TagLib's parser finds and decodes it,
// for the tag whose bytes (header to footer) are `region`; all empty for an
// empty region. Nothing when the tag holds anything that only TagLib sorts
// out with certainty: a version other than 2.3 or 2.4, header flags other
// than version 2.3 unsynchronisation, frames that do not follow one another
// cleanly up to the last one asked for, flags on a frame asked for, or a text
// encoding not decoded here.
std::optional<std::vector<std::u16string>> FirstFrameTexts(std::string_view region,
                                                           std::span<const char* const> frameIds);

}  // namespace korvalin::id3v2
