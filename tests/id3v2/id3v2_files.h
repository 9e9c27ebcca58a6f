#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/mp3_fixture.h"
#include "support/temp_dir.h"

// Files and checks shared by the ID3v2 writer's tests.
namespace korvalin::test {

// An MP3 file tagged the way real collections are: ID3v2 (`version` 3 or 4)
// with Artist, Song, Album, then a cover picture larger than a page, a
// comment, a track number, a year and a private frame; an APE tag and an
// ID3v1 tag at the end.
void WriteRichMp3(const std::string& path, int version, const TagValues& values, int frames = 3);

// What a rich file holds besides Artist, Song and Album.
struct OtherContent {
    std::vector<std::string> Frames;  // every other ID3v2 frame, rendered by TagLib
    std::string ApeComment;
    TagValues Id3v1;
};
bool operator==(const OtherContent& a, const OtherContent& b);
OtherContent ReadOtherContent(const std::string& path);

// The ID3v2 tag's major version as TagLib reads it; 0 without a tag.
int Id3v2Version(const std::string& path);

// Bytes the ID3v2 tag at the start takes (0 without one).
std::size_t TagRegionSize(const std::string& bytes);
// Everything after the ID3v2 tag: audio, APE and ID3v1 tags.
std::string BytesAfterTag(const std::string& path);

#ifndef _WIN32
// Windows has no lstat(), and its stat() gives every file the inode number 0,
// so that the checks for a file written in place would hold for any file.
struct stat StatOf(const std::string& path);
#endif

// The number the file system knows the file by, a link not followed: the
// inode, on Windows the file index. The same number after a save means that
// the file was written in place rather than replaced by a copy.
std::uint64_t FileNumberOf(const std::string& path);
// The time of the file's last change in whole seconds since 1970, and setting
// it (the time of last access with it).
std::int64_t ModifiedSecondsOf(const std::string& path);
void SetModifiedSeconds(const std::string& path, std::int64_t seconds);
// Takes away the right to write the file: mode 0444, on Windows the read-only
// attribute.
void MakeReadOnly(const std::string& path);

// A frame as a version 3 (plain size) or 4 (synchsafe size) tag stores it.
std::string FrameBytes(int version, const std::string& id, const std::string& data,
                       unsigned char statusFlags = 0, unsigned char formatFlags = 0);
// Bytes and UTF-16 code units in hexadecimal, for failure messages.
std::string Hex(std::string_view bytes);
std::string Hex(std::u16string_view units);

// A tag: header with these flags and a synchsafe size, then `body` as given.
std::string TagBytes(int version, unsigned char flags, const std::string& body);

}  // namespace korvalin::test
