#pragma once

#include <string_view>

namespace korvalin::id3v2 {

// Whether `bytes` (what follows the ID3v2 tag, if any) begin with an MPEG
// audio frame header that is valid and is followed, where its frame ends, by
// the header of a frame of the same stream: the common case of the check that
// StartsMpegAudio makes through TagLib, by the same rules, without TagLib.
// True implies that StartsMpegAudio accepts; false says nothing either way.
bool StartsWithMpegFrames(std::string_view bytes);

}  // namespace korvalin::id3v2
