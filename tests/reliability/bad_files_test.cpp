// Hostile and damaged files named .mp3, run through the real program with
// either tag: it must neither crash nor hang, must leave every file that is
// not MPEG audio byte for byte as it was when writing ID3v2, and must log one
// error entry for each file it could do nothing with.
#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "reliability/reliability_support.h"
#include "support/native_path.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::NativePath;
using test::TagValues;

// Most significant byte first; bits above the given width are dropped. BigEndian(5000, 4) gives 00
// 00 13 88.
std::string BigEndian(std::size_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// ID3v2 tag sizes carry seven bits in each byte with the top bit clear, so a size never looks like
// an MPEG sync. 500 becomes 00 00 03 74, and 0x0FFFFFFF is the largest value that fits.
std::string SyncSafe(std::size_t value) {
    std::string out;
    for (int i = 3; i >= 0; --i) out += static_cast<char>((value >> (7 * i)) & 0x7F);
    return out;
}

// The leading zero byte is the encoding mark of a text frame and means Latin-1, so each following
// byte is one character.
std::string Text(const std::string& text) { return std::string(1, '\0') + text; }

// An ID3v2.3 frame: four-character id, plain 32-bit size that is not sync-safe, two flag bytes,
// then the payload. The size leaves out this ten-byte header.
std::string Frame23(const std::string& id, const std::string& payload) {
    return id + BigEndian(payload.size(), 4) + std::string(2, '\0') + payload;
}

// ID3v2.2 frames have a three-character id, a three-byte size and no flags.
std::string Frame22(const std::string& id, const std::string& payload) {
    return id + BigEndian(payload.size(), 3) + payload;
}

// The declared size is separate from the body so that a case can claim more bytes than it
// supplies; the overload below declares the true length. As ID3v2 requires, the size does not
// count the ten header bytes.
std::string Tag(int major, unsigned char flags, const std::string& body, std::size_t declared) {
    return "ID3" + std::string(1, static_cast<char>(major)) + std::string(1, '\0') +
           std::string(1, static_cast<char>(flags)) + SyncSafe(declared) + body;
}
std::string Tag(int major, unsigned char flags, const std::string& body) {
    return Tag(major, flags, body, body.size());
}

// Tag-wide unsynchronisation: a zero byte after every 0xFF, so that no byte
// pair of the tag looks like the start of an MPEG frame.
std::string Unsynchronised(const std::string& body) {
    // Apply this to finished frames: their size fields keep the lengths from before the zeros were
    // added, while the size in the tag header then counts the longer body.
    std::string out;
    for (const char c : body) {
        out += c;
        if (static_cast<unsigned char>(c) == 0xFF) out += '\0';
    }
    return out;
}

// MPEG frames as the fixture writes them, without tags.
std::string Audio(const test::TempDir& scratch, int frames) {
    // The frame count is part of the name, so calls with different counts do not overwrite each
    // other's file.
    const std::string path = scratch / ("audio" + std::to_string(frames) + ".mp3");
    test::WriteMp3(path, {.Frames = frames});
    return test::ReadBytes(path);
}

// What the ID3v2 run must do with a file.
enum class Id3v2Outcome {
    Tagged,     // MPEG audio: the new values, the audio and the other frames kept, no entry
    Untouched,  // not MPEG audio: byte for byte as it was, one entry
    Either,     // damaged MPEG: tagged as above, or untouched with one entry
};

// One input and what the ID3v2 run has to make of it. The name is data too: the expected artist
// and song are cut from it.
struct Hostile {
    std::string Name;  // "Artist - Song.mp3"
    std::string Bytes;
    Id3v2Outcome Id3v2;
    bool GenreToKeep = false;  // holds a genre frame "Jazz" that must survive
};

std::vector<Hostile> HostileFiles(const test::TempDir& scratch) {
    const std::string audio = Audio(scratch, 12);
    // The fixed seed gives the same garbage in each run, so a failure can be repeated.
    std::mt19937 random(20240229);
    std::string garbage(20000, '\0');
    for (char& c : garbage) c = static_cast<char>(random() & 0xFF);

    // The 0xFF in the title gives the unsynchronised case a byte to escape; without it that body
    // would equal the plain one.
    const std::string frames23 = Frame23("TIT2", Text("Old \xFF title")) +
                                 Frame23("TPE1", Text("Old artist")) +
                                 Frame23("TCON", Text("Jazz"));
    // An ID3v2.3 extended header: its size of 6 does not count the size field itself, and six zero
    // bytes of flags and padding size follow.
    const std::string extendedHeader = BigEndian(6, 4) + std::string(6, '\0');
    // The block header announces 0x22, that is 34 bytes, and 34 follow. The later FF F8 matches
    // the eleven set bits of an MPEG sync but has a reserved layer, so a search for the sync bits
    // alone would take it for audio.
    const std::string flac = "fLaC" + std::string("\x80\x00\x00\x22", 4) + std::string(34, '\x11') +
                             std::string("\xFF\xF8\x69\x08", 4) + std::string(8000, '\x5A');
    const std::string wavData(8000, '\0');
    // The little-endian sizes are consistent: 0x1F40 is the 8000 data bytes, and 0x1F64 is 8036,
    // those bytes plus the 36 between the RIFF size and the data. This is a well-formed WAVE file,
    // only with the wrong extension.
    const std::string wav = "RIFF" + std::string("\x64\x1F\x00\x00", 4) + "WAVEfmt " +
                            std::string(
                                "\x10\x00\x00\x00\x01\x00\x01\x00\x44\xAC\x00\x00"
                                "\x88\x58\x01\x00\x02\x00\x10\x00",
                                20) +
                            "data" + std::string("\x40\x1F\x00\x00", 4) + wavData;

    // The damaged tags differ in where the sizes stop agreeing. "Size - Beyond End" declares about
    // 256 MiB; "Tag - Cut Off" declares over 500 bytes but ends after 40, ten of them header;
    // "Frame - Beyond Tag" has a correct tag size of 105 bytes around a frame claiming 5000. Flag
    // 0x80 announces unsynchronisation and 0x40 an extended header. The intact tags hold a genre,
    // which shows whether frames the run does not set survive.
    return {
        {"Zero - Bytes.mp3", "", Id3v2Outcome::Untouched},
        {"Short - File.mp3", audio.substr(0, 100), Id3v2Outcome::Untouched},
        {"Random - Garbage.mp3", garbage, Id3v2Outcome::Untouched},
        {"Cut - Frames.mp3", audio.substr(0, 417 * 2 + 200), Id3v2Outcome::Either},
        {"Size - Beyond End.mp3", Tag(3, 0, frames23, 0x0FFFFFFF) + audio, Id3v2Outcome::Untouched},
        {"Tag - Cut Off.mp3", Tag(3, 0, frames23 + std::string(500, '\0')).substr(0, 40),
         Id3v2Outcome::Untouched},
        {"Frame - Beyond Tag.mp3",
         Tag(3, 0,
             Frame23("TPE1", Text("Old artist")) + "TIT2" + BigEndian(5000, 4) +
                 std::string(2, '\0') + Text("Old title") + std::string(64, '\0')) +
             audio,
         Id3v2Outcome::Either},
        {"Unsync - Tag.mp3", Tag(3, 0x80, Unsynchronised(frames23)) + audio, Id3v2Outcome::Tagged,
         true},
        {"Version - Two Two.mp3",
         Tag(2, 0,
             Frame22("TT2", Text("Old title")) + Frame22("TP1", Text("Old artist")) +
                 Frame22("TCO", Text("Jazz")) + std::string(32, '\0')) +
             audio,
         Id3v2Outcome::Tagged, true},
        {"Extended - Header.mp3", Tag(3, 0x40, extendedHeader + frames23) + audio,
         Id3v2Outcome::Tagged, true},
        {"Flac - Data.mp3", flac, Id3v2Outcome::Untouched},
        {"Wave - Data.mp3", wav, Id3v2Outcome::Untouched},
    };
}

// Cuts the name at its first " - " and drops the four characters of ".mp3": "Zero - Bytes.mp3"
// gives artist "Zero" and song "Bytes". The album is the folder that the test puts the files in.
TagValues ExpectedValues(const std::string& name) {
    const std::size_t dash = name.find(" - ");
    return {name.substr(0, dash), name.substr(dash + 3, name.size() - dash - 3 - 4), "Hostile"};
}

// A field of an ID3v1 block: its 30 bytes up to the first zero.
std::string Id3v1Field(const std::string& block, std::size_t offset) {
    const std::string field = block.substr(offset, 30);
    // A value filling all 30 bytes has no zero; find then returns npos and substr keeps the whole
    // field.
    return field.substr(0, field.find('\0'));
}

std::string Genre(const std::string& path) {
    // The false skips reading the audio properties, which the genre does not need.
    TagLib::MPEG::File file(test::FsPath(path).c_str(), false);
    return file.ID3v2Tag() != nullptr ? file.ID3v2Tag()->genre().to8Bit(true) : "";
}

struct Counts {
    int Tried = 0;
    int Untouched = 0;
    int Tagged = 0;
};

// For Either the file itself picks the branch: unchanged bytes require one entry, and any change
// requires everything expected of a tagged file, with no entry. Half-done work thus fails in both
// outcomes.
void CheckId3v2(const Hostile& file, const std::string& path, const std::string& before,
                int entries, Counts& counts) {
    const std::string after = test::ReadBytes(path);
    const bool untouched = after == before;
    if (file.Id3v2 == Id3v2Outcome::Untouched ||
        (file.Id3v2 == Id3v2Outcome::Either && untouched)) {
        EXPECT_TRUE(untouched) << "a file that is not MPEG audio was changed";
        EXPECT_EQ(entries, 1) << "one error entry for a file that could not be tagged";
        ++counts.Untouched;
        return;
    }
    ++counts.Tagged;
    EXPECT_EQ(entries, 0);
    EXPECT_TRUE(test::ReadId3v2WithTagLib(path) == ExpectedValues(file.Name))
        << test::Describe(test::ReadId3v2WithTagLib(path));
    // Compared inside EXPECT_TRUE so that a failure prints the message and not the binary audio.
    EXPECT_TRUE(test::AudioBytes(path) == test::AudioOfBytes(before)) << "the audio bytes changed";
    EXPECT_TRUE(test::ReadId3v1WithTagLib(path) == TagValues{}) << "an ID3v1 tag was added";
    if (file.GenreToKeep) {
        EXPECT_EQ(Genre(path), "Jazz") << "another frame was lost";
    }
}

// An ID3v1 run appends a block to every file of one block or more, whatever
// it holds; shorter files stay as they are, with one entry.
void CheckId3v1(const Hostile& file, const std::string& path, const std::string& before,
                int entries, Counts& counts) {
    const std::string after = test::ReadBytes(path);
    // 128 bytes is the size of an ID3v1 block. The empty file, the 40-byte cut tag and the short
    // file of at most 100 bytes come here.
    if (before.size() < 128) {
        EXPECT_TRUE(after == before) << "a file shorter than one block was changed";
        EXPECT_EQ(entries, 1) << "one error entry for a file that could not be tagged";
        ++counts.Untouched;
        return;
    }
    ++counts.Tagged;
    EXPECT_EQ(entries, 0);
    // An assertion because substr below throws if the file shrank. It leaves only this function,
    // so the caller goes on with the next file.
    ASSERT_EQ(after.size(), before.size() + 128);
    EXPECT_TRUE(after.substr(0, before.size()) == before) << "bytes before the new block changed";
    const std::string block = after.substr(before.size());
    const TagValues expected = ExpectedValues(file.Name);
    // ID3v1 layout: "TAG", then title at 3, artist at 33 and album at 63, each 30 bytes long.
    EXPECT_EQ(block.substr(0, 3), "TAG");
    EXPECT_EQ(Id3v1Field(block, 3), expected.Song);
    EXPECT_EQ(Id3v1Field(block, 33), expected.Artist);
    EXPECT_EQ(Id3v1Field(block, 63), expected.Album);
}

// The parameter is the ID3 version that the run writes, 1 or 2.
class BadFiles : public testing::TestWithParam<int> {};

TEST_P(BadFiles, NoCrashNoHangNoDamageAndOneEntryForEachFileThatCouldNotBeTagged) {
    const int version = GetParam();
    test::TempDir scratch;
    test::TempDir music;
    test::Korvalin korvalin;
    // The fixture audio is made in a folder of its own, so the run over the music folder does not
    // meet it.
    const std::vector<Hostile> files = HostileFiles(scratch);
    for (const Hostile& file : files)
        test::WriteBytes(music / NativePath("Hostile/" + file.Name), file.Bytes);

    const test::ProgramEnd end =
        korvalin.Tag(music.Path(), {"--tag", version == 1 ? "id3v1" : "id3v2", "--no-playlists"},
                     std::chrono::seconds(60));
    ASSERT_FALSE(end.TimedOut) << "the run hung";
    ASSERT_TRUE(end.Sound()) << "the run crashed with signal " << end.Signal << "\n" << end.Err;
    // Both versions have inputs that end in an entry, such as the empty file, so exit code 1 is
    // right here; the sparse file test expects 0.
    EXPECT_EQ(end.ExitCode, 1) << "error entries were expected\n" << end.Err;

    const std::string log = test::ReadBytes(korvalin.log);
    const std::map<std::string, int> entries = test::EntriesPerText(test::ErrorEntries(log));
    Counts counts;
    for (const Hostile& file : files) {
        const std::string path = music / NativePath("Hostile/" + file.Name);
        SCOPED_TRACE(file.Name);
        // A file without an entry is absent from the map and counts as zero.
        const auto found = entries.find(path);
        const int count = found == entries.end() ? 0 : found->second;
        ++counts.Tried;
        if (version == 1) {
            CheckId3v1(file, path, file.Bytes, count, counts);
        } else {
            CheckId3v2(file, path, file.Bytes, count, counts);
        }
    }
    // The reverse check: the loop above looks up known paths only and would miss an entry about
    // anything else.
    for (const auto& [text, count] : entries) {
        EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                                [&](const Hostile& file) {
                                    return music / NativePath("Hostile/" + file.Name) == text;
                                }))
            << "an entry names something else: " << text;
    }
    EXPECT_EQ(test::LeftoverCopies(music.Path()), std::vector<std::string>{});
    std::printf("[ bad files ] ID3v%d: %d hostile files, %d tagged, %d left untouched\n", version,
                counts.Tried, counts.Tagged, counts.Untouched);
    // Failures recorded in the check functions count as well, so the log is added whichever file
    // went wrong.
    if (HasFailure()) ADD_FAILURE() << "log:\n" << log;
}

// A 2 GiB file, sparse after its first frames: offsets beyond 32 bits, no
// whole-file reads or copies when the tag fits where it is.
TEST_P(BadFiles, ASparseTwoGibibyteFileIsTaggedWithoutReadingItWhole) {
    const int version = GetParam();
    test::TempDir music;
    test::Korvalin korvalin;
    const std::string path = music / NativePath("Album/Big - Sparse.mp3");
    // The old tag gives the ID3v2 run a place to write the new values without moving the audio.
    test::WriteMp3(path, {.Frames = 20, .Id3v2 = TagValues{"Old", "Old", "Old"}});
    // Read before the file grows, so only the tag and the 20 frames are held in memory.
    const std::string head = test::ReadBytes(path);
    // 2,147,487,744 bytes, which is 4097 more than a signed 32-bit offset can hold.
    const std::uintmax_t size = (std::uintmax_t{1} << 31) + 4096;
    std::error_code error;
    fs::resize_file(test::FsPath(path), size, error);
    ASSERT_FALSE(error) << error.message();

    const test::ProgramEnd end =
        korvalin.Tag(music.Path(), {"--tag", version == 1 ? "id3v1" : "id3v2", "--no-playlists"},
                     std::chrono::seconds(60));
    ASSERT_FALSE(end.TimedOut) << "the run hung";
    ASSERT_TRUE(end.Sound()) << "the run crashed with signal " << end.Signal << "\n" << end.Err;
    EXPECT_EQ(end.ExitCode, 0) << test::ReadBytes(korvalin.log);

    const std::uintmax_t newSize = fs::file_size(test::FsPath(path));
    std::ifstream in(test::FsPath(path), std::ios::binary);
    // Only the two ends are read back: as many bytes as the head had, and the last 128, where an
    // ID3v1 block would be.
    std::string start(head.size(), '\0');
    std::string last(128, '\0');
    EXPECT_TRUE(in.read(start.data(), static_cast<std::streamsize>(start.size())));
    EXPECT_TRUE(in.seekg(static_cast<std::streamoff>(newSize - 128)).read(last.data(), 128));

    const TagValues expected{"Big", "Sparse", "Album"};
    if (version == 1) {
        EXPECT_EQ(newSize, size + 128);
        EXPECT_TRUE(start == head) << "the start of the file changed";
        EXPECT_EQ(last.substr(0, 3), "TAG");
        EXPECT_EQ(Id3v1Field(last, 3), expected.Song);
        EXPECT_EQ(Id3v1Field(last, 33), expected.Artist);
    } else {
        // The growth filled the file with zeros, so an unchanged size and a zero end show that
        // nothing was shifted or appended.
        EXPECT_EQ(newSize, size) << "the tag should have been rewritten in place";
        EXPECT_EQ(last, std::string(128, '\0')) << "the end of the file changed";
        // The tag and the frames after it, read by TagLib from a small copy.
        test::TempDir scratch;
        // With the tag rewritten in place the frames still end at the old head length, so both
        // copies hold all of them.
        test::WriteBytes(scratch / "before.mp3", head);
        test::WriteBytes(scratch / "after.mp3", start);
        EXPECT_TRUE(test::ReadId3v2WithTagLib(scratch / "after.mp3") == expected)
            << test::Describe(test::ReadId3v2WithTagLib(scratch / "after.mp3"));
        EXPECT_TRUE(test::AudioBytes(scratch / "after.mp3") ==
                    test::AudioBytes(scratch / "before.mp3"))
            << "the audio bytes changed";
    }
}

// The generator names the instances Id3v1 and Id3v2; googletest allows only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Versions, BadFiles, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Id3v" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace korvalin
