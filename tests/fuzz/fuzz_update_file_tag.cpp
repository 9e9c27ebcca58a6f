// The file-name tag rules (UpdateFileTag) on any base name, folder path and
// current tag values, with a tag writer held in memory.
//
// Input: one byte of flags (bit 0: AlbumFromFolder; bit 1: the writer stores
// values as an ID3v1 tag does, cut to 30 characters of ISO-8859-1, rather
// than whole), then the base name, the folder path, and the tag's current
// Artist, Song and Album, separated by NUL.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "id3v1/id3v1_tag.h"
#include "base/path_functions.h"
#include "base/text.h"
#include "tagging/run_guard.h"
#include "tagging/tag_object.h"
#include "tagging/update_file_tag.h"

namespace {

using namespace korvalin;
using fuzz::Require;

// A tag writer in memory that counts what the rules do with it.
class CountingTag final : public TagObject {
  public:
    explicit CountingTag(bool likeId3v1) : likeId3v1_(likeId3v1) {}

    std::string ArtistValue, SongValue, AlbumValue;
    std::string BoundPath;
    int Reads = 0, Saves = 0, Sets = 0;
    bool ArtistSet = false, SongSet = false, AlbumTouched = false;
    std::string ArtistWritten, SongWritten;

    void ResetCounts() {
        Reads = Saves = Sets = 0;
        ArtistSet = SongSet = AlbumTouched = false;
        BoundPath.clear();
    }

    void FileName(const std::string& path) override { BoundPath = path; }
    void BindFile(FileHandle file) override { BoundPath = file.Path(); }
    void Read() override { ++Reads; }
    std::string Artist() override { return ArtistValue; }
    void Artist(const std::string& value) override {
        ArtistValue = Stored(value), ArtistWritten = value, ArtistSet = true, ++Sets;
    }
    std::string Song() override { return SongValue; }
    void Song(const std::string& value) override {
        SongValue = Stored(value), SongWritten = value, SongSet = true, ++Sets;
    }
    std::string Album() override { return AlbumTouched = true, AlbumValue; }
    void Album(const std::string& value) override {
        AlbumValue = Stored(value), AlbumTouched = true, ++Sets;
    }
    std::string StoredText(const std::string& value) const override {
        return likeId3v1_ ? Id3v1Tag::StoredText(value) : value;
    }
    SaveOutcome Save() override { return ++Saves, SaveOutcome::Written; }

  private:
    std::string Stored(const std::string& value) const { return StoredText(value); }
    bool likeId3v1_;
};

struct Values {
    std::string Artist, Song, Album;
    bool operator==(const Values&) const = default;
};

Values ValuesOf(const CountingTag& tag) { return {tag.ArtistValue, tag.SongValue, tag.AlbumValue}; }

FileTagResult Pass(CountingTag& tag, const std::string& filePath, const std::string& folderPath,
                   const std::string& baseName, bool albumFromFolder) {
    tag.ResetCounts();
    // A read-only file is made writable whether or not its tag changes.
    ::chmod(filePath.c_str(), 0444);
    std::vector<std::string> failures;
    RunGuard guard([&](const ErrorRecord& error, const std::string&) {
        failures.push_back(error.Description);
    });
    const bool bound = BindFileForTagging(
        tag, FileHandle::Open(filePath, FileAccess::ReadWriteIfAllowed), guard, true);
    const FileTagResult result =
        UpdateFileTag(tag, folderPath, baseName, albumFromFolder, guard, bound);
    Require(failures.empty(), "a step failed: " + (failures.empty() ? "" : failures.front()));

    struct stat status {};
    Require(::stat(filePath.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) != 0,
            "the file was not made writable");
    Require(tag.BoundPath == filePath && tag.Reads == 1, "the tag was not bound and read once");
    Require(result == FileTagResult::Saved || result == FileTagResult::Unchanged,
            "a writer that saves reported another result");
    Require((result == FileTagResult::Saved) == (tag.Sets > 0),
            "saved without a change, or changed without saving");
    Require(tag.Saves == (tag.Sets > 0 ? 1 : 0), "Save was not called exactly once per change");
    if (!albumFromFolder) Require(!tag.AlbumTouched, "Album was touched without AlbumFromFolder");
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > fuzz::MaxInputSize) return -1;
    static const fuzz::FuzzFolder folder;
    static const std::string filePath = [] {
        const std::string path = folder.File("song.mp3");
        fuzz::WriteFileBytes(path, "not really audio");
        return path;
    }();

    const bool albumFromFolder = (data[0] & 1) != 0;
    const bool likeId3v1 = (data[0] & 2) != 0;
    const auto parts = fuzz::SplitInput(data + 1, size - 1, 5);
    const std::string baseName(parts[0]), folderPath(parts[1]);

    CountingTag tag(likeId3v1);
    tag.Artist(std::string(parts[2]));
    tag.Song(std::string(parts[3]));
    tag.Album(std::string(parts[4]));
    const Values initial = ValuesOf(tag);

    Pass(tag, filePath, folderPath, baseName, albumFromFolder);
    const Values first = ValuesOf(tag);

    const std::vector<std::string> fields = SplitText(baseName, "-", true);
    const std::size_t n = fields.size();
    if (n == 0) {
        Require(!tag.ArtistSet && !tag.SongSet, "an empty base name changed Artist or Song");
    }
    if (n == 1) {
        const std::string artist = Trim(initial.Artist);
        const bool replaceable = artist.empty() || ToLower(artist) == "other";
        Require(tag.ArtistSet == replaceable, "Artist of a name without \"-\" handled wrongly");
        if (tag.ArtistSet) Require(tag.ArtistWritten == "UNKNOWN", "Artist was not set to UNKNOWN");
    }
    if (n > 1) {
        // The separators are not put back into the song, nor kept in the artist.
        if (tag.SongSet)
            Require(tag.SongWritten.find('-') == std::string::npos, "Song holds \"-\"");
        if (tag.ArtistSet) {
            Require(tag.ArtistWritten.find('-') == std::string::npos, "Artist holds \"-\"");
        }
    }

    // A second pass sets the same values again at most: the values are a
    // fixed point after one pass.
    const FileTagResult second = Pass(tag, filePath, folderPath, baseName, albumFromFolder);
    Require(ValuesOf(tag) == first, "a second pass changed the tag's values");

    // And it saves nothing: each derived value is compared as the writer
    // stores it, so what one pass wrote always agrees with the next.
    Require(second == FileTagResult::Unchanged, "a second pass saved again");
    return 0;
}
