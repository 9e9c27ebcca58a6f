// Files that change between the search and the moment their tag is touched.
// The run is the real one, in this process; its observer hears of each MP3
// file right before the file's tag is touched and changes that very file on
// disk then: deleted, replaced by a folder, truncated, made unreadable.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "id3v2/id3v2_tag.h"
#include "platform/file_search.h"
#include "platform/os_handle.h"
#include "reliability/reliability_support.h"
#include "tagging/run_tagging.h"

#ifdef _WIN32
#include "platform/win32.h"
#endif

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::TagValues;

// A change may leave a handle that must stay open for the rest of the run.
using Change = std::function<OsHandle(const std::string& path)>;

const std::map<std::string, Change>& Changes() {
    static const std::map<std::string, Change> changes = {
        {"Deleted - Before.mp3",
         [](const std::string& path) {
             EXPECT_TRUE(fs::remove(test::FsPath(path)));
             return OsHandle();
         }},
        {"Folder - Instead.mp3",
         [](const std::string& path) {
             EXPECT_TRUE(fs::remove(test::FsPath(path)));
             EXPECT_TRUE(fs::create_directory(test::FsPath(path)));
             return OsHandle();
         }},
        {"Truncated - Before.mp3",
         [](const std::string& path) {
             fs::resize_file(test::FsPath(path), 40);
             return OsHandle();
         }},
#ifdef _WIN32
        // No mode keeps the owner out of a file here; what does is another
        // program that holds it open without sharing it.
        {"Unreadable - Before.mp3",
         [](const std::string& path) {
             OsHandle held(::CreateFileW(ApiPath(path).c_str(), GENERIC_READ, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
             EXPECT_TRUE(held) << "cannot hold " << path << ": " << ::GetLastError();
             return held;
         }},
#else
        {"Unreadable - Before.mp3",
         [](const std::string& path) {
             EXPECT_EQ(::chmod(path.c_str(), 0), 0);
             return OsHandle();
         }},
#endif
    };
    return changes;
}

// Changes the file at index i of the run's list right before its tag is touched.
class ChangingObserver final : public RunObserver {
  public:
    explicit ChangingObserver(std::vector<std::string> list) : list_(std::move(list)) {}
    void ShowStatus(const std::string&) override {}
    void SetBusy(bool) override {}
    void ShowProgress(std::int64_t current, std::int64_t) override {
        const std::string& path = list_.at(static_cast<std::size_t>(current));
        const auto change = Changes().find(test::PathText(test::FsPath(path).filename()));
        if (change != Changes().end()) {
            held_.push_back(change->second(path));
            ++changed;
        }
    }
    int changed = 0;

  private:
    std::vector<std::string> list_;
    std::vector<OsHandle> held_;
};

class ChangingFiles : public testing::TestWithParam<TagVersion> {};

TEST_P(ChangingFiles, EachFileChangedBeforeItsTagIsOneEntryAndTheRunGoesOn) {
    test::TempDir music;
    test::TempDir logs;
    const std::vector<std::string> steady = {"Steady - One.mp3", "Steady - Two.mp3",
                                             "Steady - Three.mp3"};
    for (const auto& [name, change] : Changes()) test::WriteMp3(music / name);
    for (const std::string& name : steady) test::WriteMp3(music / name);
#ifndef _WIN32
    // Unreadable means something only without root's rights: the run works as
    // the files' owner, who may change them.
    for (const auto& entry : fs::recursive_directory_iterator(music.Path())) {
        ASSERT_EQ(::chown(entry.path().c_str(), test::Nobody, test::Nobody), 0);
    }
    ASSERT_EQ(::chown(music.Path().c_str(), test::Nobody, test::Nobody), 0);
    ASSERT_EQ(::chmod(logs.Path().c_str(), 0777), 0);
#endif

    std::vector<std::string> list;
    std::int64_t count = 0;
    SearchFiles(list, count, music.Path(), true, false, "", "");
    ChangingObserver observer(list);
    RunOptions options;
    options.StartFolder = music.Path();
    options.LogPath = logs / "korvalin.log";
    options.JournalFolder = logs / "journal";
    options.TagVersion = GetParam();
    Id3v2Tag id3v2;
    TagObjectFor<Id3v2Tag> id3v2Object(id3v2);
    RunSummary summary;
    {
#ifdef _WIN32
        // A file held without sharing is kept from every user.
        summary = RunTagging(options, observer, &id3v2Object);
#else
        test::WithoutRootRights unprivileged;
        if (!unprivileged.Active())
            GTEST_SKIP() << "cannot give up root's rights to make a file unreadable";
        summary = RunTagging(options, observer, &id3v2Object);
#endif
    }
    ASSERT_EQ(observer.changed, static_cast<int>(Changes().size())) << "not every change happened";

    const std::string log = test::ReadBytes(options.LogPath);
    const std::map<std::string, int> entries = test::EntriesPerText(test::ErrorEntries(log));
    for (const auto& [name, change] : Changes()) {
        const auto found = entries.find(music / name);
        EXPECT_EQ(found == entries.end() ? 0 : found->second, 1) << "one error entry for " << name;
    }
    EXPECT_EQ(summary.ErrorEntries, static_cast<std::int64_t>(Changes().size()));
    for (const std::string& name : steady) {
        SCOPED_TRACE(name);
        const std::string path = music / name;
        const TagValues values = GetParam() == TagVersion::Id3v1 ? test::ReadId3v1WithTagLib(path)
                                                                 : test::ReadId3v2WithTagLib(path);
        const std::string album = test::PathText(test::FsPath(music.Path()).filename());
        EXPECT_TRUE(values == (TagValues{"Steady", name.substr(9, name.size() - 13), album}))
            << "the run did not go on: " << test::Describe(values);
    }
    EXPECT_EQ(test::ReadBytes(music / "Truncated - Before.mp3").size(), 40u)
        << "a file cut too short to tag was changed";
    EXPECT_TRUE(fs::is_directory(test::FsPath(music / "Folder - Instead.mp3")));
    EXPECT_TRUE(fs::is_empty(test::FsPath(music / "Folder - Instead.mp3")));
    EXPECT_EQ(test::LeftoverCopies(music.Path()), std::vector<std::string>{});
    EXPECT_TRUE(log.ends_with("-\r\n\r\n")) << "the log was not closed";
    if (HasFailure()) ADD_FAILURE() << "log:\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Versions, ChangingFiles,
                         testing::Values(TagVersion::Id3v1, TagVersion::Id3v2),
                         [](const testing::TestParamInfo<TagVersion>& info) {
                             return info.param == TagVersion::Id3v1 ? "Id3v1" : "Id3v2";
                         });

}  // namespace
}  // namespace korvalin
