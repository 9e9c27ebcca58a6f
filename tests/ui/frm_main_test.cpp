/*
 * Drives the main window as a user would: the tests set text, click controls found by their object
 * names and check labels, stored settings and files on disk. Open shows a window whose settings
 * and log lie in a temporary folder. A click on Start does the whole run before it returns, so
 * what happens during the run is observed through paint events. Message boxes and dialogs are
 * answered by a handler set up before the click that opens them.
 */
#include "ui/frm_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/executable_path.h"
#include "support/mp3_fixture.h"
#include "support/temp_dir.h"
#include "ui/modal_dialog.h"
#include "ui/native_path.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::OnModalDialog;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using test::WriteMp3;

// Calls `onPaint` for every paint event of the widgets it watches.
class PaintWatcher : public QObject {
  public:
    explicit PaintWatcher(std::function<void(QObject*)> onPaint) : onPaint_(std::move(onPaint)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) onPaint_(watched);
        // False lets the event go on to the widget, which still paints. The callback runs before
        // that, with the widget's new state already set.
        return false;
    }

  private:
    std::function<void(QObject*)> onPaint_;
};

class FrmMainTest : public ::testing::Test {
  protected:
    std::unique_ptr<frmMain> Open() {
        auto window = std::make_unique<frmMain>(settings.Path(), LogPath());
        window->show();
        // As for a user, the window is on the screen before anything is clicked.
        QCoreApplication::processEvents();
        // Open returns a value, so it cannot use a fatal assertion; the exception ends the test
        // instead, before clicks go to a window that is not shown.
        if (!window->testAttribute(Qt::WA_Mapped)) throw std::runtime_error("window not shown");
        return window;
    }

    std::string LogPath() const { return settings / "korvalin.log"; }
    // The settings file is named after the running program, which here is the test's own
    // executable.
    std::string SettingsFile() const {
        return ReadBytes(settings / (ExecutableBaseName() + ".ini"));
    }

    template <typename Control>
    static Control& Find(QWidget& window, const char* name) {
        // findChild gives null both for an unknown name and for a control of another type. The
        // exception then names the control that was asked for.
        auto* control = window.findChild<Control*>(name);
        if (control == nullptr) throw std::runtime_error(std::string("no control ") + name);
        return *control;
    }
    static QLineEdit& Text1(QWidget& window) { return Find<QLineEdit>(window, "Text1"); }
    static QLabel& Label2(QWidget& window) { return Find<QLabel>(window, "Label2"); }
    static QCheckBox& Check(QWidget& window, const char* name) {
        return Find<QCheckBox>(window, name);
    }
    // QAbstractButton covers push buttons, radio buttons and check boxes alike. click() emits its
    // signals before it returns, so the effects can be checked right after; on a disabled button
    // it does nothing.
    static void Click(QWidget& window, const char* name) {
        Find<QAbstractButton>(window, name).click();
    }

    TempDir settings;  // the settings file and the log
    TempDir music;
};

TEST_F(FrmMainTest, FirstStartShowsTheInitialState) {
    const auto window = Open();
    EXPECT_EQ(window->windowTitle(), "Korvalin");

    struct Caption {
        const char* name;
        const char* text;
    };
    for (const auto& [name, text] :
         {Caption{"Label1", "Folder:"}, Caption{"Command3", "..."}, Caption{"Option1_0", "ID3v1"},
          Caption{"Option1_1", "ID3v2"}, Caption{"Check1", "Recursive"},
          Caption{"Check2", "Make Album tag = Folder"}, Caption{"Check3", "Top level pls"},
          Caption{"Command4", "View log..."}, Caption{"Command1", "Start"},
          Caption{"Command2", "Close"}}) {
        // QLabel and QAbstractButton share no base class with a text(), hence the two casts. A
        // name added to the list must belong to one of these two types.
        QWidget& control = Find<QWidget>(*window, name);
        const QString shown = qobject_cast<QLabel*>(&control)
                                  ? qobject_cast<QLabel*>(&control)->text()
                                  : qobject_cast<QAbstractButton*>(&control)->text();
        EXPECT_EQ(shown, text) << name;
        EXPECT_TRUE(window->rect().contains(control.geometry()))
            << name << " lies outside the window";
    }

    EXPECT_EQ(Text1(*window).text(), "");
    EXPECT_TRUE(Find<QRadioButton>(*window, "Option1_0").isChecked());
    EXPECT_FALSE(Find<QRadioButton>(*window, "Option1_1").isChecked());
    for (const char* name : {"Check1", "Check2", "Check3"}) {
        EXPECT_TRUE(Check(*window, name).isChecked()) << name;
        EXPECT_TRUE(Check(*window, name).isEnabled()) << name;
    }
    EXPECT_EQ(Label2(*window).text(), "");
    const QWidget& fill = Find<QWidget>(*window, "Shape1");
    // The bar is a fill that slides sideways inside its frame. If it is 200 wide, empty means x =
    // -200, where right() is -200 + 200 - 1 = -1, so none of it shows.
    EXPECT_LE(fill.geometry().right(), 0) << "the progress bar should start empty";
}

TEST_F(FrmMainTest, Check2EnablesCheck3AndLeavesItsTick) {
    const auto window = Open();
    QCheckBox& check3 = Check(*window, "Check3");
    struct Step {
        const char* click;
        bool check3Enabled;
        bool check3Ticked;
    };
    // Steps 0 and 1 turn Check2 off and on with Check3 ticked; step 2 clears Check3; steps 3 and 4
    // repeat the pair with it clear. Both rounds are needed, or code that ticked Check3 again
    // along with Check2 could pass.
    const Step steps[] = {
        {"Check2", false, true},  {"Check2", true, true},  {"Check3", true, false},
        {"Check2", false, false}, {"Check2", true, false},
    };
    int number = 0;
    for (const Step& step : steps) {
        Click(*window, step.click);
        EXPECT_EQ(check3.isEnabled(), step.check3Enabled) << "after step " << number;
        EXPECT_EQ(check3.isChecked(), step.check3Ticked) << "after step " << number;
        ++number;
    }
}

TEST_F(FrmMainTest, ClosingStoresTheFolderTextForTheNextStart) {
    const std::string odd = music / "caf\xE9";  // a name that is not UTF-8
    fs::create_directories(odd);
    struct Case {
        const char* name;
        std::function<void(frmMain&)> close;
        std::string folder;
    };
    // The cases share one settings folder and run in order: the empty text of the second must
    // replace /music/a b from the first, not leave it standing.
    const Case cases[] = {
        {"Close button", [](frmMain& w) { Click(w, "Command2"); }, "/music/a b"},
        {"close box, empty folder box", [](frmMain& w) { w.close(); }, ""},
        {"folder name that is not UTF-8", [](frmMain& w) { w.close(); }, odd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // This window is gone before the next one opens, so the text can reach the next start
            // through the settings file alone.
            const auto window = Open();
            Text1(*window).setText(DisplayPath(c.folder));
            c.close(*window);
            EXPECT_FALSE(window->isVisible());
        }
        // The file must hold the folder's own bytes, even a lone 0xE9, and not the form
        // DisplayPath gives for the text box.
        EXPECT_EQ(SettingsFile(), "[settings]\r\nLastDir=" + c.folder + "\r\n");
        const auto next = Open();
        EXPECT_EQ(Text1(*next).text(), DisplayPath(c.folder));
    }
}

TEST_F(FrmMainTest, StartTagsTheFilesAndShowsTheRun) {
    WriteMp3(music / "Rock/Artist - Song.mp3");
    WriteMp3(music / "Rock/Other - Tune.mp3");
    const auto window = Open();
    Text1(*window).setText(QString::fromStdString(music.Path()));
    QLabel& status = Label2(*window);
    QWidget& fill = Find<QWidget>(*window, "Shape1");
    QWidget& frame = Find<QWidget>(*window, "Picture1");

    // Nothing but the run's own repaints can paint while it lasts, so what the
    // paint events show is what the user sees.
    std::vector<QString> statuses;
    std::vector<int> fillWhileWorking;
    // One paint without the wait cursor turns this false for good. That includes the paint of
    // "Done...", so the pointer must last until the final status is drawn.
    bool busyWhilePainting = true;
    PaintWatcher watcher([&](QObject* widget) {
        const QCursor* cursor = QApplication::overrideCursor();
        busyWhilePainting = busyWhilePainting && cursor && cursor->shape() == Qt::WaitCursor;
        if (widget == &status && (statuses.empty() || statuses.back() != status.text())) {
            statuses.push_back(status.text());
        }
        // Positions count just during "Working...", which keeps paints of the frame before and
        // after that stage out of the list.
        if (widget == &frame && status.text() == "Working..." &&
            (fillWhileWorking.empty() || fillWhileWorking.back() != fill.x())) {
            fillWhileWorking.push_back(fill.x());
        }
    });
    status.installEventFilter(&watcher);
    frame.installEventFilter(&watcher);
    Click(*window, "Command1");
    // Later paints come without the wait cursor and would falsify what was recorded.
    status.removeEventFilter(&watcher);
    frame.removeEventFilter(&watcher);

    EXPECT_EQ(statuses, (std::vector<QString>{"Looking for files...", "Working...", "Done..."}));
    EXPECT_EQ(fillWhileWorking, (std::vector<int>{-fill.width(), 0}))
        << "the bar should go from empty (first of two files) to full (last)";
    EXPECT_TRUE(busyWhilePainting) << "the busy pointer should show for the whole run";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy pointer stayed on";
    EXPECT_EQ(status.text(), "Done...");

    // No option was chosen in the window, so this checks the defaults: ID3v1 and the Album from
    // the folder.
    const test::TagValues tag = test::ReadId3v1WithTagLib(music / "Rock/Artist - Song.mp3");
    EXPECT_EQ(tag.Artist, "Artist");
    EXPECT_EQ(tag.Song, "Song");
    EXPECT_EQ(tag.Album, "Rock");
    EXPECT_TRUE(fs::exists(LogPath()));
}

TEST_F(FrmMainTest, StartWritesId3v2AndPlaylistsWithCheck3Disabled) {
    WriteMp3(music / "Rock/Artist - Song.mp3");
    const auto window = Open();
    Text1(*window).setText(QString::fromStdString(music.Path()));
    Click(*window, "Option1_1");
    // Unticking Check2 disables Check3 but leaves its tick, and the run goes by the tick.
    Click(*window, "Check2");
    ASSERT_FALSE(Check(*window, "Check3").isEnabled());

    Click(*window, "Command1");

    EXPECT_EQ(Label2(*window).text(), "Done...");
    const test::TagValues tag = test::ReadId3v2WithTagLib(music / "Rock/Artist - Song.mp3");
    EXPECT_EQ(tag.Artist, "Artist");
    EXPECT_EQ(tag.Song, "Song");
    EXPECT_EQ(tag.Album, "") << "Album from the folder was off";
    // The file had no tag before, so an Artist here would mean the run wrote the other version
    // too.
    EXPECT_EQ(test::ReadId3v1WithTagLib(music / "Rock/Artist - Song.mp3").Artist, "");
    int playlists = 0;
    for (const auto& entry : fs::directory_iterator(music / "Rock")) {
        playlists += entry.path().extension() == ".m3u";
    }
    EXPECT_EQ(playlists, 1) << "the ticked Check3 counts even when disabled";
}

TEST_F(FrmMainTest, AClickDuringARunIsIgnoredAndACloseWaitsForItsEnd) {
    WriteMp3(music / "Artist - Song.mp3");
    const auto window = Open();
    Text1(*window).setText(QString::fromStdString(music.Path()));
    QLabel& status = Label2(*window);

    // Clicks that reach the window during the run, as they would if something
    // handled events in the middle of it.
    int lookingForFiles = 0;
    bool visibleAfterCloseRequest = false;
    bool clicked = false;
    PaintWatcher watcher([&](QObject*) {
        if (status.text() == "Looking for files...") ++lookingForFiles;
        if (status.text() == "Working..." && !clicked) {
            // Set before the click, because a run started by it would paint the label and come
            // back into this handler.
            clicked = true;
            Click(*window, "Command1");
            // The close request is put off, not dropped: the window stays visible here and goes
            // after the run, when the folder is stored as with a plain close.
            window->close();
            visibleAfterCloseRequest = window->isVisible();
        }
    });
    status.installEventFilter(&watcher);
    Click(*window, "Command1");
    status.removeEventFilter(&watcher);

    ASSERT_TRUE(clicked);
    EXPECT_EQ(lookingForFiles, 1) << "a second run started inside the first";
    EXPECT_TRUE(visibleAfterCloseRequest) << "the window closed in the middle of the run";
    EXPECT_FALSE(window->isVisible()) << "the close request was lost";
    EXPECT_EQ(status.text(), "Done...");
    EXPECT_EQ(SettingsFile(), "[settings]\r\nLastDir=" + music.Path() + "\r\n");
}

TEST_F(FrmMainTest, ARunThatCannotStartIsReportedAndChangesNothing) {
    struct Case {
        const char* name;
        std::string folder;
        std::string logPath;
    };
    const Case cases[] = {
        {"empty folder box", "", LogPath()},
        {"missing folder", music / "gone", LogPath()},
        {"log cannot be opened", music.Path(), settings / "gone/korvalin.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmMain window(settings.Path(), c.logPath);
        window.show();
        Text1(window).setText(QString::fromStdString(c.folder));

        QString title, text;
        // Starts as true so that the check below fails if no message box ever sets it.
        bool busyDuringMessage = true;
        // The handler must exist before the click: the box is modal, so Click does not return
        // until accept() closes it.
        OnModalDialog answer([&](QWidget& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            if (box == nullptr) return;
            title = box->windowTitle();
            text = box->text();
            busyDuringMessage = QApplication::overrideCursor() != nullptr;
            box->accept();
        });
        Click(window, "Command1");

        EXPECT_TRUE(answer.Ran()) << "no message was shown";
        EXPECT_EQ(title, "Korvalin");
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(busyDuringMessage) << "busy pointer over the message";
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy pointer stayed on";
        EXPECT_EQ(Label2(window).text(), "");
        // A run that is refused must not leave a new log behind, even when the log path itself
        // could be opened.
        EXPECT_FALSE(fs::exists(c.logPath));
    }
}

TEST_F(FrmMainTest, TheFolderButtonPutsTheChosenFolderInTheBoxAndCancelKeepsIt) {
    fs::create_directories(music / "Jazz");
    const auto window = Open();
    // This folder need not exist; it just marks the text that a cancelled dialog must leave.
    Text1(*window).setText("/keep");

    QString title;
    OnModalDialog cancel([&](QWidget& dialog) {
        title = dialog.findChild<QLabel*>("Title")->text();
        qobject_cast<QDialog*>(&dialog)->reject();
    });
    Click(*window, "Command3");
    ASSERT_TRUE(cancel.Ran()) << "no folder dialog was shown";
    EXPECT_EQ(title, "Select the folder to start with");
    EXPECT_EQ(Text1(*window).text(), "/keep");

    OnModalDialog choose([&](QWidget& dialog) {
        auto* tree = dialog.findChild<QTreeView*>("Folders");
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        tree->setCurrentIndex(model->index(QString::fromStdString(music / "Jazz")));
        qobject_cast<QDialog*>(&dialog)->accept();
    });
    Click(*window, "Command3");
    ASSERT_TRUE(choose.Ran()) << "no folder dialog was shown";
    EXPECT_EQ(Text1(*window).text(), QString::fromStdString(music / "Jazz"));
}

TEST_F(FrmMainTest, ViewLogOpensTheLogOnlyWhenThereIsOne) {
    // Stands in for the desktop's program: it receives the address to open.
    QTextBrowser opened;
    // Qt passes file addresses to this slot instead of a program of the desktop. The handler is
    // global to the process, so it is removed before the browser object goes out of scope.
    QDesktopServices::setUrlHandler("file", &opened, "setSource");
    const auto window = Open();

    Click(*window, "Command4");
    const QUrl beforeFirstRun = opened.source();
    WriteBytes(LogPath(), "a run\r\n");
    Click(*window, "Command4");
    QDesktopServices::unsetUrlHandler("file");

    EXPECT_TRUE(beforeFirstRun.isEmpty()) << "opened a log that does not exist";
    EXPECT_EQ(opened.source(), QUrl::fromLocalFile(QString::fromStdString(LogPath())));
}

TEST_F(FrmMainTest, ShowProgressMovesTheFill) {
    const auto window = Open();
    const QWidget& fill = Find<QWidget>(*window, "Shape1");
    window->ShowProgress(5, 10);
    // At 5 of 10 half of the fill is still outside. A width of 201 gives -100.5, which no whole
    // pixel can match, so the tolerance of 1 allows for rounding. At 10 of 10 the position is
    // exactly 0.
    EXPECT_NEAR(fill.x(), -fill.width() / 2.0, 1.0);
    window->ShowProgress(10, 10);
    EXPECT_EQ(fill.x(), 0);
}

}  // namespace
}  // namespace korvalin
