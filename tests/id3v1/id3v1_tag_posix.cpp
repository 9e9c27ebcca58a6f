// The ID3v1 tag where POSIX systems differ from Windows: names that are
// bytes rather than text, permission bits, and a limit on the size of files
// that makes a write fail as on a full disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "id3v1/id3v1_tag.h"
#include "id3v1/id3v1_tag_fixture.h"
#include "id3v1/raw_tag.h"
#include "support/temp_dir.h"
#include "support/without_root_rights.h"

namespace korvalin {
namespace {

using namespace id3v1_tag_test;
using test::AudioLike;
using test::Bytes;
using test::ReadBytes;
using test::SameBytes;

// While alive, no file of this process may grow beyond `bytes`: a write past
// the limit fails with EFBIG or is cut short at it, as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ok_ = ::getrlimit(RLIMIT_FSIZE, &previous_) == 0;
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Ok() const { return ok_; }

  private:
    rlimit previous_{};
    sighandler_t previousHandler_ = SIG_DFL;
    bool ok_ = false;
};

TEST_F(Id3v1TagTest, FileNamesNeedNotBeUtf8) {
    const std::string path = MakeFile("caf\xE9 \xFF.mp3", AudioLike(500));
    Id3v1Tag tag;
    tag.FileName(path);
    EXPECT_EQ(tag.FileName(), path);
    tag.Song("Café");
    ASSERT_TRUE(tag.Save());
    EXPECT_EQ(LastBlock(ReadBytes(path)), Bytes({.Song = "Caf\xE9"}));
}

TEST_F(Id3v1TagTest, ReadOnlyFileIsReadButNeverWritten) {
    const std::string original = AudioLike(1000) + Bytes(oldTag_);
    const std::string path = MakeFile("read-only.mp3", original);
    const std::string secret = MakeFile("unreadable.mp3", original);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0), 0);

    Id3v1Tag tag;
    Id3v1Tag unreadable;
    {
        // Root may open any file for writing.
        const test::WithoutRootRights user;
        if (!user.Active()) GTEST_SKIP() << "cannot drop root rights to make a file read-only";
        tag.FileName(path);
        unreadable.FileName(secret);
    }
    EXPECT_TRUE(tag.FileExists());
    EXPECT_TRUE(tag.ReadOnly());
    EXPECT_TRUE(tag.HasTag());
    EXPECT_EQ(tag.Song(), "Old Song");
    EXPECT_FALSE(unreadable.FileExists());
    EXPECT_EQ(unreadable.FileName(), "");

    // Back with full rights the file could be written, but whether it may be
    // was decided when it was bound.
    tag.Song("New Song");
    EXPECT_FALSE(tag.Save());
    EXPECT_FALSE(tag.RemoveTag());
    EXPECT_TRUE(SameBytes(ReadBytes(path), original));
}

TEST_F(Id3v1TagTest, FailedWriteIsRaisedNotReportedAsSaved) {
    const std::string audio = AudioLike(1000);
    struct Case {
        std::string Name;
        std::string Content;
        rlim_t Limit;
        std::size_t LengthAfter;
    };
    const std::vector<Case> cases = {
        {"append refused", audio, 1000, 1000},
        // What part of an appended block did reach the file is cut off again.
        {"append cut short", audio, 1060, 1000},
        {"overwrite cut short", audio + Bytes(oldTag_), 1010, 1128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = MakeFile("full.mp3", c.Content);
        Id3v1Tag tag;
        tag.FileName(path);
        const bool hadTag = tag.HasTag();
        tag.Song("New Song");
        {
            FileSizeLimit limit(c.Limit);
            if (!limit.Ok()) GTEST_SKIP() << "cannot limit the file size";
            try {
                const bool saved = tag.Save();
                ADD_FAILURE() << "Save returned " << saved << " instead of raising";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.Record().Number, errors::FileSystem);
                EXPECT_EQ(failure.Record().Source, "ID3tag11");
                EXPECT_NE(failure.Record().Description.find(path), std::string::npos)
                    << failure.Record().Description;
            }
        }
        EXPECT_EQ(tag.HasTag(), hadTag);
        const std::string after = ReadBytes(path);
        EXPECT_EQ(after.size(), c.LengthAfter);
        EXPECT_TRUE(SameBytes(after.substr(0, audio.size()), audio)) << "the audio was touched";
    }
}

}  // namespace
}  // namespace korvalin
