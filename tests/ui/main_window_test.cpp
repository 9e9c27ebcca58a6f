/*
 * Drives the real main window as a user would and checks what comes out of it: captions, status
 * line, tags in MP3 files, playlists, the log and the settings file. A test opens a window on a
 * settings folder of its own, finds controls by object name, clicks or types, and has the wait
 * helper start a run and see it to its end. Timers created by the test fire while the run goes on,
 * which is how a test looks at the window in mid-run or clicks Stop. A modal dialog blocks the
 * call that opens it, so the reply to it must be set up before the click, key or close that brings
 * it up.
 */
#include "ui/main_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/executable_path.h"
#include "platform/run_lock.h"
#include "settings/settings_store.h"
#include "support/mp3_fixture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ui/modal_dialog.h"
#include "ui/native_path.h"
#include "ui/wait_for_run_end.h"

// The window system's way in for a key, which Qt's own test library uses too.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key,
                                    Qt::KeyboardModifiers modifiers, const QString& text,
                                    bool autoRepeat, ushort count);

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::OnModalDialog;
using test::ReadBytes;
using test::TempDir;
using test::WaitForRunEnd;
using test::WriteBytes;
using test::WriteMp3;

// Calls `onPaint` for every paint event of the widgets it watches.
class PaintWatcher : public QObject {
  public:
    explicit PaintWatcher(std::function<void(QObject*)> onPaint) : onPaint_(std::move(onPaint)) {}

    // The callback comes before the widget handles the paint event. Returning false passes the
    // event on, so watching a widget does not stop it from being drawn.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) onPaint_(watched);
        return false;
    }

  private:
    std::function<void(QObject*)> onPaint_;
};

// `count` small MP3 files in albums of 100 under two genre folders, so that
// the run writes two top-level playlists.
void WriteCollection(const std::string& root, int count) {
    // The genre alternates while the album number changes every 100 files. Files 0 to 99 are
    // therefore split into 50 in "Rock/Album 0" and 50 in "Jazz/Album 0", and file 101 becomes
    // "Jazz/Album 1/Artist 101 - Song.mp3". The running number keeps every file name distinct.
    for (int i = 0; i < count; ++i) {
        WriteMp3(root + (i % 2 == 0 ? "/Rock/Album " : "/Jazz/Album ") + std::to_string(i / 100) +
                 "/Artist " + std::to_string(i) + " - Song.mp3");
    }
}

// The entries of the playlists that the run wrote into the first-level
// folders of `root`.
int PlaylistEntries(const std::string& root) {
    int entries = 0;
    for (const auto& folder : fs::directory_iterator(root)) {
        // Looks only at files lying directly in a first-level folder, so playlists further down
        // are not counted. `root` must hold nothing but folders, since iterating over a plain file
        // throws.
        for (const auto& file : fs::directory_iterator(folder.path())) {
            if (file.path().extension() != ".m3u") continue;
            const std::string text = ReadBytes(file.path().string());
            // One line end counts as one entry. The sum matches the number of files only while
            // each entry ends with a line end and the playlist has no other lines.
            entries += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        }
    }
    return entries;
}

// The number in "Stopped: 1,234 files, ..." or "Done: 1,234 files, ...".
int FilesInSummary(const QString& status) {
    // Cut at spaces, "Stopped: 1,234 files, ..." has "Stopped:" as field 0 and "1,234" as field 1.
    // A status starting with "Working... " has its count in the same place, so this also serves
    // during a run.
    const QString count = status.section(' ', 1, 1);
    // Works on a copy because remove() changes the string in place and `count` is const. "1,234"
    // becomes 1234; an empty status gives 0, since toInt() returns 0 for text that is no number.
    return QString(count).remove(',').toInt();
}

using test::ScopedEnv;

// Holds the folders of one test and the helpers that reach into the window by object name.
// GoogleTest builds a new fixture for each test, so no test sees another's settings, log or music,
// while windows opened one after another inside a test share them.
class MainWindowTest : public ::testing::Test {
  protected:
    std::unique_ptr<MainWindow> Open() {
        auto window = std::make_unique<MainWindow>(settings.Path(), LogPath());
        window->show();
        // As for a user, the window is on the screen before anything is clicked.
        QCoreApplication::processEvents();
        // Throws because a GoogleTest ASSERT cannot be used in a function that returns a value.
        // The exception ends the test as failed before it clicks in a window that is not on the
        // screen.
        if (!window->testAttribute(Qt::WA_Mapped)) throw std::runtime_error("window not shown");
        return window;
    }

    std::string LogPath() const { return settings / "korvalin.log"; }
    std::string SettingsFile() const {
        // The settings file takes its name from the running program, so here it is named after the
        // test executable.
        return ReadBytes(settings / (ExecutableBaseName() + ".ini"));
    }

    template <typename Control>
    static Control& Find(QWidget& window, const char* name) {
        // The search covers nested children and matches type and name together, so a control of
        // the right name but another type also ends in the exception. Asking for QWidget accepts a
        // control of whatever kind.
        auto* control = window.findChild<Control*>(name);
        if (control == nullptr) throw std::runtime_error(std::string("no control ") + name);
        return *control;
    }
    static QLineEdit& FolderBox(QWidget& window) { return Find<QLineEdit>(window, "FolderBox"); }
    static QLabel& StatusLine(QWidget& window) { return Find<QLabel>(window, "StatusLine"); }
    static QCheckBox& Check(QWidget& window, const char* name) {
        return Find<QCheckBox>(window, name);
    }
    static QRadioButton& TagButton(QWidget& window, TagVersion tag) {
        return Find<QRadioButton>(window, tag == TagVersion::Id3v1 ? "Id3v1Button" : "Id3v2Button");
    }
    static void Click(QWidget& window, const char* name) {
        // click() does nothing on a disabled button, so a test must click a control before another
        // click disables it.
        Find<QAbstractButton>(window, name).click();
    }
    // What a control shows: its caption without the mark of its Alt letter.
    static QString Caption(QWidget& control) {
        // text() returns a copy, so taking out the "&" leaves the control's own caption and its
        // Alt letter alone. A control that is not a label must be a button, since the second cast
        // is used without a check.
        if (auto* label = qobject_cast<QLabel*>(&control)) return label->text().remove('&');
        return qobject_cast<QAbstractButton*>(&control)->text().remove('&');
    }
    static bool ShowsBusyPointer(const QWidget& window) {
        // A widget without a cursor of its own reports an inherited one. The attribute check makes
        // sure that the busy pointer was set on this very window.
        return window.testAttribute(Qt::WA_SetCursor) && window.cursor().shape() == Qt::BusyCursor;
    }

    // As fixture members both folders outlive the windows that a test body creates, so a window
    // still has its settings and log paths while it is being destroyed.
    TempDir settings;  // the settings file and the log
    TempDir music;
};

TEST_F(MainWindowTest, FirstStartShowsTheInitialState) {
    const auto window = Open();
    EXPECT_EQ(window->windowTitle(), "Korvalin");

    // This local type hides the fixture's function of the same name, which is why the call below
    // is written as MainWindowTest::Caption.
    struct Caption {
        const char* name;
        const char* text;
    };
    for (const auto& [name, text] :
         {Caption{"FolderLabel", "Folder:"}, Caption{"PickFolderButton", "..."},
          Caption{"Id3v1Button", "ID3v1"}, Caption{"Id3v2Button", "ID3v2"},
          Caption{"RecursiveBox", "Recursive"},
          Caption{"AlbumFromFolderBox", "Make Album tag = Folder"},
          Caption{"TopLevelPlaylistsBox", "Top level pls"}, Caption{"ViewLogButton", "View log..."},
          Caption{"StartButton", "Start"}, Caption{"CloseButton", "Close"}}) {
        QWidget& control = Find<QWidget>(*window, name);
        EXPECT_EQ(MainWindowTest::Caption(control), text) << name;
        // geometry() is relative to the control's parent, so this comparison holds for controls
        // placed directly in the window.
        EXPECT_TRUE(window->rect().contains(control.geometry()))
            << name << " lies outside the window";
    }

    EXPECT_EQ(FolderBox(*window).text(), "");
    EXPECT_TRUE(TagButton(*window, TagVersion::Id3v1).isChecked());
    EXPECT_FALSE(TagButton(*window, TagVersion::Id3v2).isChecked());
    for (const char* name : {"RecursiveBox", "AlbumFromFolderBox", "TopLevelPlaylistsBox"}) {
        EXPECT_TRUE(Check(*window, name).isChecked()) << name;
        EXPECT_TRUE(Check(*window, name).isEnabled()) << name;
    }
    EXPECT_EQ(StatusLine(*window).text(), "");
    EXPECT_FALSE(Find<QListWidget>(*window, "ErrorList").isVisible());
    const QWidget& fill = Find<QWidget>(*window, "ProgressFill");
    // The bar shows progress by sliding the fill in from the left. A fill 200 wide at x = -200 has
    // its right edge at -1, which is fully out of sight; at x = 0 the bar is full.
    EXPECT_LE(fill.geometry().right(), 0) << "the progress bar should start empty";
    EXPECT_FALSE(ShowsBusyPointer(*window));
}

TEST_F(MainWindowTest, AlbumFromFolderEnablesTopLevelPlaylistsAndLeavesItsTick) {
    const auto window = Open();
    QCheckBox& playlists = Check(*window, "TopLevelPlaylistsBox");
    struct Step {
        const char* click;
        bool playlistsEnabled;
        bool playlistsTicked;
    };
    // Starts from both boxes ticked. Steps 0 and 1 turn Album off and on and the tick of the
    // playlists box survives; step 2 removes that tick, and steps 3 and 4 show that enabling the
    // box again does not bring it back. The steps build on each other, so their order matters.
    const Step steps[] = {
        {"AlbumFromFolderBox", false, true},   {"AlbumFromFolderBox", true, true},
        {"TopLevelPlaylistsBox", true, false}, {"AlbumFromFolderBox", false, false},
        {"AlbumFromFolderBox", true, false},
    };
    int number = 0;
    for (const Step& step : steps) {
        Click(*window, step.click);
        EXPECT_EQ(playlists.isEnabled(), step.playlistsEnabled) << "after step " << number;
        EXPECT_EQ(playlists.isChecked(), step.playlistsTicked) << "after step " << number;
        ++number;
    }
}

TEST_F(MainWindowTest, ClosingStoresTheFolderAndTheChoicesForTheNextStart) {
    // A lone byte E9 is "é" in Latin-1 but no valid UTF-8. The folder must come through the text
    // box and the settings file with that byte unchanged.
    const std::string odd = music / "caf\xE9";  // a name that is not UTF-8
    fs::create_directories(odd);
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> close;
        std::string folder;
        TagVersion tag;
        bool recursive, album, playlists;
        const char* stored;  // the keys after LastDir, as the file holds them
    };
    const Case cases[] = {
        {"Close button, first-start choices", [](MainWindow& w) { Click(w, "CloseButton"); },
         "/music/a b", TagVersion::Id3v1, true, true, true,
         "TagVersion=id3v1\r\nRecursive=1\r\nAlbumFromFolder=1\r\nTopLevelPls=1\r\n"},
        {"close box, empty folder box, all changed", [](MainWindow& w) { w.close(); }, "",
         TagVersion::Id3v2, false, false, false,
         "TagVersion=id3v2\r\nRecursive=0\r\nAlbumFromFolder=0\r\nTopLevelPls=0\r\n"},
        {"Escape, folder name that is not UTF-8, playlists off while Album is ticked",
         [](MainWindow& w) {
             // Sent straight to the folder box, where the focus would be. A key press that the box
             // does not accept travels up to its parents, and so Escape can reach the window.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&FolderBox(w), &escape);
         },
         odd, TagVersion::Id3v2, true, true, false,
         "TagVersion=id3v2\r\nRecursive=1\r\nAlbumFromFolder=1\r\nTopLevelPls=0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const auto window = Open();
            FolderBox(*window).setText(DisplayPath(c.folder));
            TagButton(*window, c.tag).click();
            // The first start has all three boxes ticked, so a click here means "off". The
            // playlists box has to come before Album: once Album is off the playlists box is
            // disabled, and a click on it would do nothing.
            if (!c.playlists) Click(*window, "TopLevelPlaylistsBox");
            if (!c.recursive) Click(*window, "RecursiveBox");
            if (!c.album) Click(*window, "AlbumFromFolderBox");
            c.close(*window);
            EXPECT_FALSE(window->isVisible());
        }
        // Compares the whole file, which fixes the order of the keys, the CR LF line ends and the
        // absence of further keys. The folder is compared as raw bytes, not in the form shown in
        // the box. In the second case the file starts with "[settings]", then "LastDir=" with
        // nothing after it.
        EXPECT_EQ(SettingsFile(), "[settings]\r\nLastDir=" + c.folder + "\r\n" + c.stored);

        const auto next = Open();
        EXPECT_EQ(FolderBox(*next).text(), DisplayPath(c.folder));
        EXPECT_TRUE(TagButton(*next, c.tag).isChecked());
        EXPECT_EQ(Check(*next, "RecursiveBox").isChecked(), c.recursive);
        EXPECT_EQ(Check(*next, "AlbumFromFolderBox").isChecked(), c.album);
        EXPECT_EQ(Check(*next, "TopLevelPlaylistsBox").isChecked(), c.playlists);
        EXPECT_EQ(Check(*next, "TopLevelPlaylistsBox").isEnabled(), c.album);
        next->close();
        // The clicks above assume first-start choices, so the next case must find no settings
        // file. Closing stores the settings, so the file is removed after close() and not before.
        fs::remove(settings / (ExecutableBaseName() + ".ini"));
    }
}

TEST_F(MainWindowTest, MissingOrUnknownSettingsGiveTheFirstStartChoices) {
    struct Case {
        const char* file;
        TagVersion tag;
        bool recursive, album, playlists;
    };
    // The rows cover, in turn, missing keys, a value in other letter case beside missing keys,
    // values that are not understood, and the right keys in the wrong section. In the second row
    // "ID3V2" still selects ID3v2 and "0" still unticks Recursive, while the two absent keys stay
    // on. In the third row "no", "2" and an empty value all leave the box ticked.
    const Case cases[] = {
        {"[settings]\r\nLastDir=/m\r\n", TagVersion::Id3v1, true, true, true},
        {"[settings]\r\nTagVersion=ID3V2\r\nRecursive=0\r\n", TagVersion::Id3v2, false, true, true},
        {"[settings]\r\nTagVersion=mp4\r\nRecursive=no\r\nAlbumFromFolder=2\r\nTopLevelPls=\r\n",
         TagVersion::Id3v1, true, true, true},
        {"[other]\r\nTagVersion=id3v2\r\nTopLevelPls=0\r\n", TagVersion::Id3v1, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Must be written before the window opens, as the choices are checked right after the
        // start with no further action.
        WriteBytes(settings / (ExecutableBaseName() + ".ini"), c.file);
        const auto window = Open();
        EXPECT_TRUE(TagButton(*window, c.tag).isChecked());
        EXPECT_EQ(Check(*window, "RecursiveBox").isChecked(), c.recursive);
        EXPECT_EQ(Check(*window, "AlbumFromFolderBox").isChecked(), c.album);
        EXPECT_EQ(Check(*window, "TopLevelPlaylistsBox").isChecked(), c.playlists);
    }
}

TEST_F(MainWindowTest, StartTagsTheFilesAndShowsTheRun) {
    WriteMp3(music / "Rock/Artist - Song.mp3");
    WriteMp3(music / "Rock/Other - Tune.mp3");
    // Lies beside the music to show that other files are neither counted nor reported: the status
    // must say 2 files and 0 errors.
    WriteBytes(music / "Rock/cover.jpg", "not music");
    const auto window = Open();
    FolderBox(*window).setText(QString::fromStdString(music.Path()));
    QLabel& status = StatusLine(*window);
    QWidget& fill = Find<QWidget>(*window, "ProgressFill");

    ASSERT_TRUE(WaitForRunEnd(*window, [&] { Click(*window, "StartButton"); }));

    EXPECT_EQ(status.text(), "Done: 2 files, 2 written, 0 errors");
    EXPECT_EQ(fill.x(), 0) << "the bar should be full after the last file";
    EXPECT_FALSE(ShowsBusyPointer(*window)) << "the busy pointer stayed on";
    EXPECT_FALSE(Find<QListWidget>(*window, "ErrorList").isVisible());
    EXPECT_EQ(Caption(Find<QWidget>(*window, "StartButton")), "Start");

    const test::TagValues tag = test::ReadId3v1WithTagLib(music / "Rock/Artist - Song.mp3");
    EXPECT_EQ(tag.Artist, "Artist");
    EXPECT_EQ(tag.Song, "Song");
    // The Album tag is the name of the folder that holds the file, because that option is ticked
    // at the first start.
    EXPECT_EQ(tag.Album, "Rock");
    EXPECT_TRUE(fs::exists(LogPath()));
}

TEST_F(MainWindowTest, StartWritesId3v2AndPlaylistsWithTopLevelPlaylistsDisabled) {
    WriteMp3(music / "Rock/Artist - Song.mp3");
    const auto window = Open();
    FolderBox(*window).setText(QString::fromStdString(music.Path()));
    Click(*window, "Id3v2Button");
    // Unticking Album disables the playlists box but leaves its tick. The run below must go by the
    // tick, not by whether the box is enabled.
    Click(*window, "AlbumFromFolderBox");
    ASSERT_FALSE(Check(*window, "TopLevelPlaylistsBox").isEnabled());

    ASSERT_TRUE(WaitForRunEnd(*window, [&] { Click(*window, "StartButton"); }));

    EXPECT_EQ(StatusLine(*window).text(), "Done: 1 file, 1 written, 0 errors");
    const test::TagValues tag = test::ReadId3v2WithTagLib(music / "Rock/Artist - Song.mp3");
    EXPECT_EQ(tag.Artist, "Artist");
    EXPECT_EQ(tag.Song, "Song");
    EXPECT_EQ(tag.Album, "") << "Album from the folder was off";
    // Choosing ID3v2 must not also write an ID3v1 tag, so the old-style tag reads as empty.
    EXPECT_EQ(test::ReadId3v1WithTagLib(music / "Rock/Artist - Song.mp3").Artist, "");
    EXPECT_EQ(PlaylistEntries(music.Path()), 1)
        << "the ticked Top level pls counts even when disabled";
    EXPECT_FALSE(Check(*window, "TopLevelPlaylistsBox").isEnabled())
        << "the run enabled Top level pls again";
}

// A long run: the window keeps handling events (a timer fires, the status and
// the bar are painted), the folder, the options and Start are disabled while
// Start is Stop, and Stop ends the run after the file at hand with the log
// block closed and the playlists written for what was done.
TEST_F(MainWindowTest, DuringALongRunTheWindowAnswersAndStopEndsTheRun) {
    // Large enough that the run is still going after three timer ticks, a paint and 20 finished
    // files, which are the conditions for clicking Stop below.
    constexpr int FileCount = 2500;
    WriteCollection(music.Path(), FileCount);
    const auto window = Open();
    FolderBox(*window).setText(QString::fromStdString(music.Path()));
    Click(*window, "Id3v2Button");  // every file is written anew: the slowest run
    QLabel& status = StatusLine(*window);
    QWidget& frame = Find<QWidget>(*window, "ProgressBar");
    QPushButton& start = Find<QPushButton>(*window, "StartButton");

    // These values are written by the timer and the paint watcher and read after the run. The
    // callbacks run on the test's own thread from its event loop, so plain variables captured by
    // reference are enough.
    int ticksWhileRunning = 0;
    int paintsWhileRunning = 0;
    bool controlsDisabled = true;
    bool stopShown = true;
    bool busyWhenStopped = false;
    bool stopClicked = false;
    int countWhenStopped = 0;
    QString statusWhenStopped;
    // Adds 0 or 1, so that paints before and after the run do not count. They would hide a window
    // that stands still during it.
    PaintWatcher watcher([&](QObject*) { paintsWhileRunning += window->Running(); });
    status.installEventFilter(&watcher);
    frame.installEventFilter(&watcher);
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Ticks before the start and after the Stop click are left out, since the controls and the
        // caption are in a different state then.
        if (!window->Running() || stopClicked) return;
        ++ticksWhileRunning;
        for (const char* name : {"FolderBox", "PickFolderButton", "Id3v1Button", "Id3v2Button",
                                 "RecursiveBox", "AlbumFromFolderBox", "TopLevelPlaylistsBox"}) {
            // Once false, the flag stays false, so a single tick that finds one of these controls
            // enabled fails the test at the end.
            controlsDisabled = controlsDisabled && !Find<QWidget>(*window, name).isEnabled();
        }
        stopShown = stopShown && Caption(start) == "Stop" && start.isEnabled();
        const int done = FilesInSummary(status.text());
        // Stop waits until there is something to judge: a progress text, at least 20 files done,
        // three ticks and one paint. If the window did not handle events, this would not come true
        // and the run would end by itself, which the check of `stopClicked` then reports.
        if (status.text().startsWith("Working... ") && done >= 20 && ticksWhileRunning >= 3 &&
            paintsWhileRunning > 0) {
            busyWhenStopped = ShowsBusyPointer(*window);
            countWhenStopped = done;
            statusWhenStopped = status.text();
            stopClicked = true;
            // The same button starts and stops the run. What was seen is stored before the click,
            // because the click may change the pointer and the status at once.
            start.click();
        }
    });
    ticker.start(10);
    ASSERT_TRUE(WaitForRunEnd(*window, [&] { start.click(); }));
    ticker.stop();
    status.removeEventFilter(&watcher);
    frame.removeEventFilter(&watcher);

    ASSERT_TRUE(stopClicked) << "the run ended before it could be stopped; status "
                             << status.text().toStdString();
    EXPECT_GE(ticksWhileRunning, 3);
    EXPECT_GT(paintsWhileRunning, 0);
    EXPECT_TRUE(controlsDisabled) << "a control could start a second run";
    EXPECT_TRUE(stopShown) << "Start should read Stop during the run";
    EXPECT_TRUE(busyWhenStopped) << "no busy pointer during the run";
    // The file name must be the last thing in the status: text ending in ": Artist 40 - Song.mp3"
    // matches, a bare count does not.
    EXPECT_TRUE(statusWhenStopped.contains(QRegularExpression(": .* - .*\\.mp3$")))
        << "the status line names no file: " << statusWhenStopped.toStdString();

    ASSERT_TRUE(status.text().startsWith("Stopped: ")) << status.text().toStdString();
    const int taken = FilesInSummary(status.text());
    // Files finished between the last status text and the stop also count, so the total may exceed
    // the number seen at the click but not fall below it.
    EXPECT_GE(taken, countWhenStopped);
    EXPECT_LT(taken, FileCount) << "Stop did not end the run early";
    // Sums the playlists of both genre folders. Every file that the summary counts must be listed
    // exactly once, even though the run broke off.
    EXPECT_EQ(PlaylistEntries(music.Path()), taken) << "the playlists should hold what was done";

    const std::string log = ReadBytes(LogPath());
    EXPECT_NE(log.find("The run was stopped before its end"), std::string::npos) << log;
    EXPECT_NE(log.find("Log closed at"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("----------------------------------------\r\n\r\n")) << log;
    // The first and the last match lie at the same place only when the log has no second such
    // line.
    EXPECT_EQ(log.find("Log started at"), log.rfind("Log started at")) << "a second run started";

    EXPECT_FALSE(ShowsBusyPointer(*window));
    EXPECT_EQ(Caption(start), "Start");
    EXPECT_TRUE(start.isEnabled());
    EXPECT_TRUE(FolderBox(*window).isEnabled());
    EXPECT_TRUE(Check(*window, "TopLevelPlaylistsBox").isEnabled());
}

TEST_F(MainWindowTest, ARunWithErrorsSaysSoAndListsItsErrorEntries) {
    for (const char* name : {"One", "Two", "Three"}) {
        WriteMp3(music / ("Rock/Artist - " + std::string(name) + ".mp3"));
    }
    WriteBytes(music / "Rock/Broken - Text.mp3", "these are not MPEG frames at all\n");
    WriteBytes(music / "Jazz/Broken - Empty.mp3", "");
    const auto window = Open();
    // Taken before the error list has appeared, as the measure for the window growing with the
    // list and shrinking back after a run without errors.
    const QSize compact = window->size();
    FolderBox(*window).setText(QString::fromStdString(music.Path()));
    Click(*window, "Id3v2Button");

    ASSERT_TRUE(WaitForRunEnd(*window, [&] { Click(*window, "StartButton"); }));

    EXPECT_EQ(StatusLine(*window).text(), "Done: 5 files, 3 written, 2 errors");
    auto& list = Find<QListWidget>(*window, "ErrorList");
    EXPECT_TRUE(list.isVisible());
    EXPECT_TRUE(Find<QWidget>(*window, "ViewLogButton").isVisible())
        << "View log... beside the list";
    EXPECT_TRUE(window->rect().contains(list.geometry())) << "the list lies outside the window";
    EXPECT_GT(window->height(), compact.height());
    ASSERT_EQ(list.count(), 2);
    std::vector<QString> entries = {list.item(0)->text(), list.item(1)->text()};
    // Sorting makes the check independent of the order in which the run met the files. Both texts
    // begin with the same path up to the genre, so "Jazz" comes before "Rock".
    std::sort(entries.begin(), entries.end());
    EXPECT_TRUE(entries[0].startsWith(QString::fromStdString(music / "Jazz/Broken - Empty.mp3: ")))
        << entries[0].toStdString();
    EXPECT_TRUE(entries[1].startsWith(QString::fromStdString(music / "Rock/Broken - Text.mp3: ")))
        << entries[1].toStdString();
    const std::string log = ReadBytes(LogPath());
    EXPECT_NE(log.find(music / "Rock/Broken - Text.mp3"), std::string::npos);

    // The next run starts with a clean slate.
    fs::remove(music / "Rock/Broken - Text.mp3");
    fs::remove(music / "Jazz/Broken - Empty.mp3");
    ASSERT_TRUE(WaitForRunEnd(*window, [&] { Click(*window, "StartButton"); }));
    // The three good files already carry their tags from the first run. They are counted again,
    // but none needs writing.
    EXPECT_EQ(StatusLine(*window).text(), "Done: 3 files, 0 written, 0 errors");
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(window->size(), compact);
}

// Closing during a run asks whether to stop it: No lets it go on, Yes stops it
// and the window closes once the file at hand is done. When the session ends,
// nobody is asked.
TEST_F(MainWindowTest, ClosingDuringARunStopsItFirst) {
    struct Case {
        const char* name;
        std::vector<QMessageBox::StandardButton> answers;  // to the questions, in turn
        bool sessionEnds;
    };
    const Case cases[] = {
        {"No, then Yes", {QMessageBox::No, QMessageBox::Yes}, false},
        {"the session ends", {}, true},
    };
    WriteCollection(music.Path(), 2500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log must hold the text of this case alone, or its closing line could come from the
        // case before.
        fs::remove(LogPath());
        const auto window = Open();
        FolderBox(*window).setText(QString::fromStdString(music.Path()));
        Click(*window, "Id3v2Button");
        QLabel& status = StatusLine(*window);

        int questions = 0;
        bool goesOnAfterNo = false;
        bool visibleUntilRunEnds = true;
        bool closeRequested = false;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (closeRequested || !status.text().startsWith("Working... ")) return;
            // Set before anything else because close() opens a question that runs its own event
            // loop. The timer keeps firing in there, and without the flag it would call close()
            // again while the question is still open.
            closeRequested = true;
            if (c.sessionEnds) {
                window->StopAndClose();
            }
            for (const QMessageBox::StandardButton answer : c.answers) {
                // Set up before close(), which does not return until the question is answered.
                // Each answer gets its own reply and its own close().
                OnModalDialog reply([&](QWidget& dialog) {
                    auto* box = qobject_cast<QMessageBox*>(&dialog);
                    if (box == nullptr) return;
                    ++questions;
                    box->button(answer)->click();
                });
                window->close();
                if (answer == QMessageBox::No) goesOnAfterNo = window->Running();
            }
            // Looked at right after the request to close. The window must still be there, because
            // the run first finishes the file at hand.
            visibleUntilRunEnds = window->isVisible();
        });
        std::optional<OnModalDialog> unexpected;
        // No dialog is expected when the session ends, so whatever dialog opens counts as a
        // question. The other case leaves this unset and answers its dialogs above.
        if (c.sessionEnds) unexpected.emplace([&](QWidget&) { ++questions; });
        ticker.start(10);
        ASSERT_TRUE(WaitForRunEnd(*window, [&] { Click(*window, "StartButton"); }));
        ticker.stop();
        // Gives a close that is still waiting in the event queue the chance to happen before the
        // window's state is checked.
        QCoreApplication::processEvents();

        ASSERT_TRUE(closeRequested);
        if (!c.sessionEnds) {
            EXPECT_EQ(questions, 2);
            EXPECT_TRUE(goesOnAfterNo) << "No stopped the run";
        } else {
            EXPECT_FALSE(unexpected->Ran()) << "the session's end asked a question";
        }
        EXPECT_TRUE(visibleUntilRunEnds) << "the window closed in the middle of the run";
        EXPECT_FALSE(window->isVisible()) << "the window did not close after the run";
        EXPECT_TRUE(status.text().startsWith("Stopped: ")) << status.text().toStdString();
        EXPECT_NE(ReadBytes(LogPath()).find("Log closed at"), std::string::npos);
        EXPECT_EQ(ReadIniValue("LastDir", "", "", settings.Path()), music.Path());
    }
}

TEST_F(MainWindowTest, ARunThatCannotStartIsReportedAndChangesNothing) {
    // The competing run uses a different log, so in the last case the two runs have nothing but
    // the music folder in common.
    const std::string otherLog = settings / "other.log";
    struct Case {
        const char* name;
        std::string folder;
        std::string logPath;
        bool locked;
    };
    const Case cases[] = {
        {"empty folder box", "", LogPath(), false},
        {"missing folder", music / "gone", LogPath(), false},
        {"the root folder", "/", LogPath(), false},
        {"log cannot be opened", music.Path(), settings / "gone/korvalin.log", false},
        {"another run holds the folder", music.Path(), LogPath(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<RunLocks> otherRun;
        // Held until the end of this pass of the loop, so the folder is taken for as long as the
        // window tries to start.
        if (c.locked) otherRun.emplace(music.Path(), otherLog);
        // Built directly because Open() has a fixed log path, while one case needs a log in a
        // folder that does not exist.
        MainWindow window(settings.Path(), c.logPath);
        window.show();
        FolderBox(window).setText(QString::fromStdString(c.folder));

        QString title, text;
        // Starts as true so that the check below fails if the message never appears and nothing
        // sets the value.
        bool busyDuringMessage = true;
        OnModalDialog answer([&](QWidget& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            if (box == nullptr) return;
            title = box->windowTitle();
            text = box->text();
            busyDuringMessage = ShowsBusyPointer(window);
            // The message box has to be closed here, as the attempt to start does not go on while
            // it is open.
            box->accept();
        });
        ASSERT_TRUE(WaitForRunEnd(window, [&] { Click(window, "StartButton"); }));

        EXPECT_TRUE(answer.Ran()) << "no message was shown";
        EXPECT_EQ(title, "Korvalin");
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(busyDuringMessage) << "busy pointer over the message";
        EXPECT_FALSE(ShowsBusyPointer(window)) << "the busy pointer stayed on";
        EXPECT_EQ(StatusLine(window).text(), "");
        // A refused run may leave an empty log file behind, but no text in it.
        EXPECT_TRUE(!fs::exists(c.logPath) || fs::file_size(c.logPath) == 0);
        EXPECT_TRUE(FolderBox(window).isEnabled());
        EXPECT_EQ(Caption(Find<QWidget>(window, "StartButton")), "Start");
    }
}

// The folder dialog opens on the folder in the box, or on the home folder when
// the box names none, with it selected, so that OK at once keeps it.
TEST_F(MainWindowTest, TheFolderDialogOpensOnTheFolderInTheBox) {
    TempDir home;
    // Set before the window opens, so that "~" and the fallback for an empty or missing folder
    // lead to the test's own folder and not to the real home.
    const ScopedEnv homeVariable("HOME", home.Path());
    fs::create_directories(home / "Sub");
    fs::create_directories(music / "Jazz");
    const auto window = Open();

    struct Case {
        QString box;
        std::string selected;
    };
    // An empty box and a folder that is gone both fall back to the home folder. "~/Sub" is
    // resolved to its full path, so after OK the box holds that path and no longer the "~" form.
    const Case cases[] = {
        {"", home.Path()},
        {QString::fromStdString(music / "Jazz"), music / "Jazz"},
        {"~/Sub", home / "Sub"},
        {"~", home.Path()},
        {QString::fromStdString(music / "gone"), home.Path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.toStdString());
        FolderBox(*window).setText(c.box);
        QString selectedAtOpen;
        OnModalDialog okAtOnce([&](QWidget& dialog) {
            auto* tree = dialog.findChild<QTreeView*>("Folders");
            auto* model = qobject_cast<QFileSystemModel*>(tree->model());
            // Read before accept(), while the dialog still shows what it selected by itself.
            selectedAtOpen = model->filePath(tree->currentIndex());
            qobject_cast<QDialog*>(&dialog)->accept();
        });
        Click(*window, "PickFolderButton");
        ASSERT_TRUE(okAtOnce.Ran()) << "no folder dialog was shown";
        EXPECT_EQ(selectedAtOpen, QString::fromStdString(c.selected));
        EXPECT_EQ(FolderBox(*window).text(), QString::fromStdString(c.selected));
    }
}

TEST_F(MainWindowTest, TheFolderButtonPutsTheChosenFolderInTheBoxAndCancelKeepsIt) {
    fs::create_directories(music / "Jazz");
    const auto window = Open();
    // The path need not exist: cancelling must leave the text as it is and not check or replace
    // it.
    FolderBox(*window).setText("/keep");

    QString title;
    OnModalDialog cancel([&](QWidget& dialog) {
        title = dialog.findChild<QLabel*>("Title")->text();
        qobject_cast<QDialog*>(&dialog)->reject();
    });
    Click(*window, "PickFolderButton");
    ASSERT_TRUE(cancel.Ran()) << "no folder dialog was shown";
    EXPECT_EQ(title, "Select the folder to start with");
    EXPECT_EQ(FolderBox(*window).text(), "/keep");

    OnModalDialog choose([&](QWidget& dialog) {
        auto* tree = dialog.findChild<QTreeView*>("Folders");
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        // Moves the selection as a click in the tree would; accept() then stands for the OK
        // button.
        tree->setCurrentIndex(model->index(QString::fromStdString(music / "Jazz")));
        qobject_cast<QDialog*>(&dialog)->accept();
    });
    Click(*window, "PickFolderButton");
    ASSERT_TRUE(choose.Ran()) << "no folder dialog was shown";
    EXPECT_EQ(FolderBox(*window).text(), QString::fromStdString(music / "Jazz"));
}

// Presses and releases a key as the keyboard does, through the window
// system's path, where Alt letters and shortcuts are matched.
void TypeKey(QWidget& window, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    // windowHandle() is null until the window has a native window, so the window must have been
    // shown before a key is typed.
    qt_handleKeyEvent(window.windowHandle(), QEvent::KeyPress, key, modifiers, text, false, 1);
    qt_handleKeyEvent(window.windowHandle(), QEvent::KeyRelease, key, modifiers, text, false, 1);
    QCoreApplication::processEvents();
}

TEST_F(MainWindowTest, TheControlsAnswerTheirAltLetters) {
    const auto window = Open();
    window->activateWindow();
    // Alt letters are matched for the active window alone, and a window opened by a test need not
    // become active by itself.
    QApplication::setActiveWindow(window.get());
    QCoreApplication::processEvents();
    // Puts the focus elsewhere first; otherwise the folder box might already have it and Alt+F
    // would prove nothing.
    Find<QWidget>(*window, "StartButton").setFocus();

    struct Case {
        Qt::Key key;
        std::function<bool(MainWindow&)> done;
        const char* what;
    };
    // The order matters. ID3v1 is chosen at the start, so Alt+2 must come first for Alt+1 to
    // change something. Alt+T comes before Alt+A because turning Album off disables the playlists
    // box, which would then no longer answer its letter.
    const Case cases[] = {
        {Qt::Key_F, [](MainWindow& w) { return FolderBox(w).hasFocus(); },
         "the folder box has focus"},
        {Qt::Key_2, [](MainWindow& w) { return TagButton(w, TagVersion::Id3v2).isChecked(); },
         "ID3v2 is chosen"},
        {Qt::Key_1, [](MainWindow& w) { return TagButton(w, TagVersion::Id3v1).isChecked(); },
         "ID3v1 is chosen"},
        {Qt::Key_R, [](MainWindow& w) { return !Check(w, "RecursiveBox").isChecked(); },
         "Recursive off"},
        {Qt::Key_T, [](MainWindow& w) { return !Check(w, "TopLevelPlaylistsBox").isChecked(); },
         "playlists off"},
        {Qt::Key_A, [](MainWindow& w) { return !Check(w, "AlbumFromFolderBox").isChecked(); },
         "Album off"},
    };
    for (const Case& c : cases) {
        TypeKey(*window, c.key, Qt::AltModifier);
        // A button pressed by its letter shows itself pressed for a moment
        // before it acts.
        QElapsedTimer waited;
        waited.start();
        // Stops as soon as the effect shows, and after 2 seconds at the latest, so a letter that
        // does not work fails the check instead of hanging the test.
        while (!c.done(*window) && waited.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        EXPECT_TRUE(c.done(*window)) << c.what;
    }
    // Alt+S is Start: with an empty folder box the run refuses at once.
    OnModalDialog refusal([](QWidget& dialog) { qobject_cast<QDialog*>(&dialog)->accept(); });
    ASSERT_TRUE(WaitForRunEnd(*window, [&] { TypeKey(*window, Qt::Key_S, Qt::AltModifier); }));
    EXPECT_TRUE(refusal.Ran());
}

// Enter in the folder box starts the run, "~" there is the home folder, and
// Escape closes the window except during a run.
TEST_F(MainWindowTest, EnterStartsTheRunInTheHomeFolderAndEscapeWaitsForItsEnd) {
    TempDir home;
    const ScopedEnv homeVariable("HOME", home.Path());
    WriteCollection(home / "Music", 300);
    const auto window = Open();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    FolderBox(*window).setText("~/Music");
    FolderBox(*window).setFocus();
    // A click made by code does not move the focus, so the folder box keeps it and receives the
    // Enter below.
    Click(*window, "Id3v2Button");
    QCoreApplication::processEvents();

    bool escapePressed = false;
    bool visibleAfterEscape = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Acts once, at the first tick that falls into the run. If the run were over too soon,
        // `escapePressed` would stay false and the test would fail rather than pass untested.
        if (escapePressed || !window->Running()) return;
        escapePressed = true;
        TypeKey(*window, Qt::Key_Escape, Qt::NoModifier);
        visibleAfterEscape = window->isVisible();
    });
    ticker.start(10);
    ASSERT_TRUE(WaitForRunEnd(
        *window, [&] { TypeKey(*window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); }));
    ticker.stop();

    ASSERT_TRUE(escapePressed);
    EXPECT_TRUE(visibleAfterEscape) << "Escape closed the window during a run";
    EXPECT_EQ(StatusLine(*window).text(), "Done: 300 files, 300 written, 0 errors");
    // File 0 has an even number and 0 / 100 is 0, which puts it into "Rock/Album 0".
    EXPECT_EQ(test::ReadId3v2WithTagLib(home / "Music/Rock/Album 0/Artist 0 - Song.mp3").Artist,
              "Artist 0");
    // Read while the window is still open, so the run itself must store the folder and not leave
    // it to closing.
    EXPECT_EQ(ReadIniValue("LastDir", "", "", settings.Path()), "~/Music")
        << "the folder is remembered as typed";

    // The box is disabled during a run, and a widget that gets disabled loses the focus, so it is
    // set again before Escape is typed.
    FolderBox(*window).setFocus();
    TypeKey(*window, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(window->isVisible()) << "Escape should close the window when no run goes on";
}

// "View log..." hands the log to the desktop's program (xdg-open); where that
// fails or is missing, the window shows the log itself.
TEST_F(MainWindowTest, ViewLogOpensTheLogInTheDesktopsProgramOrInTheWindow) {
    TempDir bin;
    const std::string opened = bin / "opened";
    struct Case {
        const char* name;
        const char* script;  // xdg-open's text; none: there is no xdg-open
        bool ownViewer;
    };
    // The first script writes its first argument to a file without a line end, so that file holds
    // exactly what the window passed on. The second ends with a non-zero code, which must count as
    // a failure to open the log.
    const Case cases[] = {
        {"a program opens it", "#!/bin/sh\nprintf %s \"$1\" > '%OPENED%'\n", false},
        {"no program for text files", "#!/bin/sh\nexit 3\n", true},
        {"no xdg-open at all", nullptr, true},
    };
    // With the test's folder as the whole search path, an xdg-open installed on the machine cannot
    // be found. The scripts still run, as they name /bin/sh in full and printf is built into the
    // usual shells.
    const ScopedEnv path("PATH", bin.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(bin / "xdg-open");
        fs::remove(opened);
        fs::remove(LogPath());
        if (c.script != nullptr) {
            std::string script = c.script;
            if (const auto at = script.find("%OPENED%"); at != std::string::npos) {
                // The mark "%OPENED%" is 8 characters long. The path is filled in here because it
                // is not known until the temporary folder exists.
                script.replace(at, 8, opened);
            }
            WriteBytes(bin / "xdg-open", script);
            // Without the right to execute, the script could not be started and the first case
            // would look like a failed one.
            fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        }
        const auto window = Open();

        // Before the first run there is no log: nothing happens.
        Click(*window, "ViewLogButton");
        EXPECT_EQ(window->findChild<QProcess*>("LogOpener"), nullptr);

        WriteBytes(LogPath(), "----\r\nLog started at now\r\n/m/a.mp3 failed\r\n");
        Click(*window, "ViewLogButton");
        auto* opener = window->findChild<QProcess*>("LogOpener");
        ASSERT_NE(opener, nullptr);
        QEventLoop loop;
        // The opener goes away when it has done its work, and that ends the wait; by then the
        // window has had its chance to show its own viewer. The timer below limits the wait to 10
        // seconds.
        QObject::connect(opener, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();

        auto* viewer = window->findChild<QDialog*>("LogViewer");
        if (c.ownViewer) {
            ASSERT_NE(viewer, nullptr) << "the log was not shown";
            EXPECT_TRUE(viewer->isVisible());
            auto* text = viewer->findChild<QPlainTextEdit*>("LogText");
            EXPECT_TRUE(text->isReadOnly());
            // The log's CR LF line ends appear as single line breaks in the text box.
            EXPECT_EQ(text->toPlainText(), "----\nLog started at now\n/m/a.mp3 failed\n");
        } else {
            EXPECT_EQ(viewer, nullptr);
            // The path must arrive complete and as a single argument.
            EXPECT_EQ(ReadBytes(opened), LogPath());
        }
    }
}

TEST_F(MainWindowTest, ShowProgressMovesTheFill) {
    const auto window = Open();
    const QWidget& fill = Find<QWidget>(*window, "ProgressFill");
    window->ShowProgress(5, 10);
    // At 5 of 10 the fill stands half its width to the left. A width of 201 would give -100.5,
    // which no whole pixel meets, hence the tolerance of one pixel.
    EXPECT_NEAR(fill.x(), -fill.width() / 2.0, 1.0);
    window->ShowProgress(10, 10);
    EXPECT_EQ(fill.x(), 0);
}

}  // namespace
}  // namespace korvalin
