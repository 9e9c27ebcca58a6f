// Runs of the real program on a small, full file system (a tmpfs mounted for
// the test; mounting needs root's rights, so the tests are skipped without
// them): whatever cannot be written must leave the file it was meant for as
// it was, with one error entry, and nothing half written behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "reliability/reliability_support.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::TagValues;

constexpr std::size_t FrameSize = 417;  // of the fixture's MPEG frames
constexpr std::size_t PageSize = 4096;  // tmpfs hands out space a page at a time

// A tmpfs of `size` mounted for as long as the object lives, on a new folder
// or on `at` (made with `mode`).
class SmallDisk {
  public:
    explicit SmallDisk(const std::string& size, std::string at = {},
                       const std::string& mode = "0755")
        : path_(at.empty() ? base_ / "disk" : std::move(at)) {
        fs::create_directory(path_);
        const std::string options = "size=" + size + ",mode=" + mode;
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
            mounted_ = true;
        } else {
            why_ = std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Gives the disk `size` in all, keeping what it holds.
    bool Grow(const std::string& size) const {
        const std::string options = "size=" + size;
        return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT, options.c_str()) == 0;
    }

    // Writes a filler file until no page is left.
    void FillUp() const {
        const int fd = ::open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string chunk(64 * 1024, 'f');
        while (true) {
            const ssize_t written = ::write(fd, chunk.data(), chunk.size());
            if (written < 0) {
                EXPECT_EQ(errno, ENOSPC);
                break;
            }
        }
        ::close(fd);
    }

  private:
    test::TempDir base_;
    std::string path_;
    bool mounted_ = false;
    std::string why_;
};

#define MOUNT_OR_SKIP(disk)                                             \
    if (!(disk).Mounted())                                              \
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << (disk).Why() \
                 << "); mounting needs root's rights (CAP_SYS_ADMIN)"

std::vector<std::string> Lines(const std::string& path) {
    bool cut = false;
    std::vector<std::string> lines = test::LogLines(test::ReadBytes(path), &cut);
    if (cut) lines.back() += " (cut)";
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Entries of the run log for each file, leaving out those of the playlists,
// which name the file taken up last.
std::map<std::string, int> FileEntries(const std::string& log) {
    std::vector<test::ErrorEntry> entries = test::ErrorEntries(log);
    std::erase_if(entries, [](const test::ErrorEntry& e) { return e.Source == "CPlayList.Save"; });
    return test::EntriesPerText(entries);
}

int Count(const std::map<std::string, int>& counts, const std::string& key) {
    const auto found = counts.find(key);
    return found == counts.end() ? 0 : found->second;
}

TEST(DiskFull, Id3v2TagsThatCannotGrowStayAsTheyWereAndPlaylistsAreCompleteOrAbsent) {
    SmallDisk disk("2m");
    MOUNT_OR_SKIP(disk);
    test::Korvalin korvalin;
    const std::string music = disk / "music";
    const std::vector<std::string> mustGrow = {"Rock/Grow - One.mp3", "Rock/Grow - Two.mp3",
                                               "Jazz/Grow - Three.mp3"};
    for (const std::string& name : mustGrow) test::WriteMp3(music + "/" + name, {.Frames = 40});
    // A tag with room to spare takes the change in place, full disk or not.
    const std::string inPlace = music + "/Rock/Fits - In Place.mp3";
    test::WriteMp3(inPlace, {.Frames = 40, .Id3v2 = TagValues{"Old", "Old", "Old"}});
    // A complete playlist of an earlier run.
    const std::string jazzList = music + "/Jazz/AllJazz.m3u";
    test::WriteBytes(jazzList, music + "/Jazz/Grow - Three.mp3\r\n");
    const std::vector<std::string> namesBefore = test::TreeNames(music);
    std::map<std::string, std::string> before;
    for (const std::string& name : mustGrow) before[name] = test::ReadBytes(music + "/" + name);
    disk.FillUp();

    const test::ProgramEnd end = korvalin.Tag(music, {"--tag", "id3v2"});
    ASSERT_TRUE(end.Sound()) << "the run crashed or hung\n" << end.Err;
    EXPECT_EQ(end.ExitCode, 1) << end.Err;

    const std::string log = test::ReadBytes(korvalin.log);
    const std::map<std::string, int> entries = FileEntries(log);
    for (const std::string& name : mustGrow) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(test::ReadBytes(music + "/" + name) == before[name]) << "the original changed";
        EXPECT_EQ(Count(entries, music + "/" + name), 1) << "one error entry for the file";
    }
    EXPECT_TRUE(test::ReadId3v2WithTagLib(inPlace) == (TagValues{"Fits", "In Place", "Rock"}))
        << test::Describe(test::ReadId3v2WithTagLib(inPlace));
    EXPECT_EQ(Count(entries, inPlace), 0);

    std::vector<std::string> namesAfter = test::TreeNames(music);
    std::erase(namesAfter, "Rock/AllRock.m3u");
    EXPECT_EQ(namesAfter, namesBefore) << "something was left behind";
    const std::pair<std::string, std::vector<std::string>> playlists[] = {
        {music + "/Rock/AllRock.m3u",
         {music + "/Rock/Fits - In Place.mp3", music + "/Rock/Grow - One.mp3",
          music + "/Rock/Grow - Two.mp3"}},
        {jazzList, {music + "/Jazz/Grow - Three.mp3"}},
    };
    for (const auto& [path, lines] : playlists) {
        EXPECT_TRUE(!fs::exists(path) || Lines(path) == lines)
            << path << " is neither complete nor absent:\n"
            << test::ReadBytes(path);
    }
    if (HasFailure()) ADD_FAILURE() << "log:\n" << log;
}

// The first frame count from `from` on whose file ends less than one block
// before the end of a page, so that an appended block needs a new page.
int FramesEndingNearAPage(int from) {
    for (int frames = from;; ++frames) {
        const std::size_t rest = (static_cast<std::size_t>(frames) * FrameSize) % PageSize;
        if (rest > PageSize - 128) return frames;
    }
}

TEST(DiskFull, Id3v1BlocksAreWrittenWholeOrNotAtAll) {
    SmallDisk disk("1m");
    MOUNT_OR_SKIP(disk);
    test::Korvalin korvalin;
    const std::string music = disk / "music";
    struct File {
        std::string Name;
        int Frames;
        std::optional<TagValues> Id3v1;
    };
    const int nearPage = FramesEndingNearAPage(10);
    const File files[] = {
        {"Needs - New Page.mp3", nearPage, std::nullopt},
        {"Needs - Another Page.mp3", FramesEndingNearAPage(nearPage + 1), std::nullopt},
        {"Room - In Its Page.mp3", 10, std::nullopt},  // 4170 bytes: the block fits its last page
        {"Tag - In Place.mp3", nearPage, TagValues{"Old", "Old", "Old"}},
    };
    std::map<std::string, std::string> before;
    for (const File& file : files) {
        const std::string path = music + "/" + file.Name;
        test::WriteMp3(path, {.Frames = file.Frames, .Id3v1 = file.Id3v1});
        before[file.Name] = test::ReadBytes(path);
    }
    disk.FillUp();

    const test::ProgramEnd end = korvalin.Tag(music, {"--tag", "id3v1", "--no-playlists"});
    ASSERT_TRUE(end.Sound()) << "the run crashed or hung\n" << end.Err;

    const std::string log = test::ReadBytes(korvalin.log);
    const std::map<std::string, int> entries = test::EntriesPerText(test::ErrorEntries(log));
    int written = 0;
    for (const File& file : files) {
        SCOPED_TRACE(file.Name);
        if (HasFatalFailure()) break;
        const std::string path = music + "/" + file.Name;
        const std::string after = test::ReadBytes(path);
        if (after == before[file.Name]) {
            EXPECT_EQ(Count(entries, path), 1) << "a file left as it was needs one error entry";
            continue;
        }
        const std::size_t dash = file.Name.find(" - ");
        const TagValues expected{file.Name.substr(0, dash),
                                 file.Name.substr(dash + 3, file.Name.size() - dash - 7), "music"};
        const bool whole = test::ReadId3v1WithTagLib(path) == expected &&
                           after.size() == before[file.Name].size() + (file.Id3v1 ? 0 : 128) &&
                           test::AudioBytes(path) == test::AudioOfBytes(before[file.Name]);
        ASSERT_TRUE(whole)
            << "the file is neither as it was nor the same audio with a whole new tag: "
            << before[file.Name].size() << " bytes became " << after.size() << ", TagLib reads "
            << test::Describe(test::ReadId3v1WithTagLib(path));
        ++written;
        EXPECT_EQ(Count(entries, path), 0);
    }
    EXPECT_GE(written, 2) << "the files with room for their block were not tagged";
    EXPECT_EQ(end.ExitCode, written == 4 ? 0 : 1);
    if (HasFailure()) ADD_FAILURE() << "log:\n" << log;
}

// The disk of the undo records fills during the run, while tags wait in a
// batch and while others are rewritten in place: a file is changed only once
// the entry that undoes it is written, so that once there is room again undo
// puts back every file the run changed. Each file left as it was is one entry.
TEST(DiskFull, NoFileIsChangedBeforeTheRecordThatUndoesItIsWritten) {
    test::Korvalin korvalin;
    SmallDisk records("64k", korvalin.home / "korvalin.undo", "0700");
    MOUNT_OR_SKIP(records);
    const test::TempDir base;
    const std::string music = base / "music";
    std::vector<std::string> paths;
    // A long album kept as it is makes each entry of the record 4 KB or so:
    // the disk holds those of the first half of the files, whatever their
    // order, and not those of all.
    // Longer artists and songs make the tags without padding grow (in a
    // batch); those with room take them in place.
    for (int i = 0; i < 20; ++i) {
        const bool grows = i % 2 == 0;
        paths.push_back(music + "/Album/Artist " + std::to_string(i) + " - Song " +
                        std::to_string(i) + ".mp3");
        test::WriteMp3(paths.back(), {.Frames = 20,
                                      .Id3v2 = TagValues{"Old", "Old", std::string(3000, 'L')},
                                      .Id3v2Padding = !grows});
    }
    std::map<std::string, std::string> before;
    for (const std::string& path : paths) before[path] = test::ReadBytes(path);

    const test::ProgramEnd end =
        korvalin.Tag(music, {"--tag", "id3v2", "--no-album", "--no-playlists"});
    ASSERT_TRUE(end.Sound()) << "the run crashed or hung\n" << end.Err;
    const std::string log = test::ReadBytes(korvalin.log);
    const std::map<std::string, int> entries = FileEntries(log);
    int changed = 0;
    for (const std::string& path : paths) {
        const bool asBefore = test::ReadBytes(path) == before[path];
        changed += asBefore ? 0 : 1;
        EXPECT_EQ(Count(entries, path), asBefore ? 1 : 0)
            << path << (asBefore ? " was left as it was" : " was changed");
    }
    EXPECT_GT(changed, 0) << "the disk was full before the run began";
    EXPECT_LT(changed, static_cast<int>(paths.size())) << "the disk never filled";
    EXPECT_EQ(end.ExitCode, 1);

    ASSERT_TRUE(records.Grow("16m"));
    const test::ProgramEnd undo = korvalin.Undo(music);
    EXPECT_TRUE(undo.Sound()) << undo.Err;
    for (const std::string& path : paths) {
        EXPECT_TRUE(test::ReadBytes(path) == before[path]) << path << " was not put back";
    }
    if (HasFailure()) ADD_FAILURE() << "log:\n" << test::ReadBytes(korvalin.log);
}

}  // namespace
}  // namespace korvalin
