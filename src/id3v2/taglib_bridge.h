#pragma once

#include <taglib/id3v2tag.h>
#include <taglib/tstring.h>

#include <memory>
#include <string>
#include <string_view>

// What this module takes from TagLib: parsing a tag held in memory, turning
// text into frames, and telling MPEG audio from other data. TagLib never
// touches the file itself.
namespace korvalin::id3v2 {

// TagLib text from UTF-8. A byte that is not valid UTF-8 (a file name from
// another system) stands for the ISO-8859-1 character of the same value
// instead of making the whole text empty.
TagLib::String ToTagText(std::string_view utf8);
std::string FromTagText(const TagLib::String& text);
// The UTF-16 code units that TagLib holds for a text.
std::u16string UnitsOf(const TagLib::String& text);

// A tag parsed by TagLib from its bytes (header to footer); an empty tag for
// empty bytes.
class ParsedTag {
  public:
    explicit ParsedTag(std::string_view region);
    ~ParsedTag();
    ParsedTag(const ParsedTag&) = delete;
    ParsedTag& operator=(const ParsedTag&) = delete;

    TagLib::ID3v2::Tag& Tag() { return *tag_; }

    // The text of the first frame with this id ("TPE1"), as TagLib reads it.
    TagLib::String Text(const char* frameId) const;

  private:
    struct Source;
    std::unique_ptr<Source> source_;
    std::unique_ptr<TagLib::ID3v2::Tag> tag_;
};

// The encoding a text is stored in: ISO-8859-1 when it fits, otherwise
// UTF-16 in version 2.3 and UTF-8 in version 2.4.
TagLib::String::Type EncodingFor(const TagLib::String& text, int majorVersion);

// A text frame as stored in a tag of that version (3 or 4). No front calls
// it: the tests hold RenderTextFrameBytes to it.
std::string RenderTextFrame(const char* frameId, const TagLib::String& text, int majorVersion);

// Sets (or, for empty text, removes) a text frame in a parsed tag.
void SetTextFrame(TagLib::ID3v2::Tag& tag, const char* frameId, const TagLib::String& text,
                  int majorVersion);

// Whether these bytes, which follow the ID3v2 tag (if any) at the start of a
// file, begin MPEG audio: TagLib finds two consecutive valid frame headers.
bool StartsMpegAudio(std::string_view bytes);

}  // namespace korvalin::id3v2
