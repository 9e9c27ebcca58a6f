#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playlist/playlist_builder.h"
#include "support/temp_dir.h"

// The old playlists going to the desktop's trash, through GIO.
namespace korvalin {
namespace {

using test::NamesIn;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// GIO reads the user's data folder once and keeps it: the trash is pointed at
// a temporary folder before the first trash operation of this program. HOME
// moves along so that the playlists and the home folder share a device, which
// is when GIO uses the home trash.
class SaveToTrash : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        home_ = std::make_unique<TempDir>();
        if (const char* old = std::getenv("HOME")) oldHome_ = old;
        if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome_ = old;
        ::setenv("HOME", home_->Path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (*home_ / "data").c_str(), 1);
    }
    static void TearDownTestSuite() {
        oldHome_ ? ::setenv("HOME", oldHome_->c_str(), 1) : ::unsetenv("HOME");
        oldDataHome_ ? ::setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1)
                     : ::unsetenv("XDG_DATA_HOME");
        home_.reset();
    }
    void SetUp() override {
        ASSERT_EQ(std::string(g_get_user_data_dir()), *home_ / "data")
            << "GIO read its data folder before this test could point it elsewhere";
    }
    static std::string TrashFiles() { return *home_ / "data/Trash/files"; }

  private:
    static inline std::unique_ptr<TempDir> home_;
    static inline std::optional<std::string> oldHome_;
    static inline std::optional<std::string> oldDataHome_;
};

TEST_F(SaveToTrash, OldPlaylistsGoToTheTrashWhenAllowed) {
    TempDir dir;
    WriteBytes(dir / "Mix01.m3u", "old one\r\n");
    WriteBytes(dir / "Mix02.m3u", "old two\r\n");
    PlaylistBuilder playlist;
    playlist.Folder(dir.Path());
    playlist.Prefix("Mix");
    playlist.MaxEntries(10);
    playlist.TrashOldPlaylists(true);
    playlist.Add("/new.mp3");
    playlist.Save();
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"Mix1.m3u"});
    EXPECT_EQ(NamesIn(TrashFiles()), (std::vector<std::string>{"Mix01.m3u", "Mix02.m3u"}));
    EXPECT_EQ(ReadBytes(TrashFiles() + "/Mix02.m3u"), "old two\r\n");
}

}  // namespace
}  // namespace korvalin
