// The window's "Undo last run": where it sits, what it asks, and the undo it
// does on the run's thread, on a real folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/mp3_fixture.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/modal_dialog.h"
#include "ui/wait_for_run_end.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TagValues;
using test::TempDir;

// Where the window has always laid out its controls, in twips of a window
// 4,680 wide and 3,090 high (the error list below that shows after errors).
struct Place {
    const char* name;
    int left, top, width, height;
};
constexpr Place Places[] = {
    {"FolderLabel", 135, 225, 1905, 195},          {"FolderBox", 135, 495, 3975, 330},
    {"PickFolderButton", 4140, 495, 420, 330},     {"Id3v1Button", 135, 990, 870, 240},
    {"Id3v2Button", 1035, 990, 870, 240},          {"RecursiveBox", 2520, 900, 1590, 195},
    {"AlbumFromFolderBox", 2520, 1125, 2085, 240}, {"TopLevelPlaylistsBox", 2970, 1350, 1500, 195},
    {"ProgressBar", 135, 1620, 4380, 420},         {"StatusLine", 135, 2160, 4065, 240},
    {"ViewLogButton", 90, 2520, 1320, 465},        {"StartButton", 1935, 2520, 1320, 465},
    {"CloseButton", 3285, 2520, 1320, 465},        {"ErrorListLabel", 135, 3090, 4380, 240},
    {"ErrorList", 135, 3375, 4410, 1500},
};
constexpr double WindowWidth = 4680;
constexpr double WindowHeight = 3090;

// The window's own controls by name, with their places.
std::map<std::string, QRect> Geometries(const QWidget& window) {
    std::map<std::string, QRect> places;
    for (const QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        places[control->objectName().toStdString()] = control->geometry();
    }
    return places;
}

// What a message box said, and who it was.
struct Message {
    QString name;
    QString title;
    QString text;
};

// Answers every message box that shows while it lives: the undo's question
// with `answer`, any other with its default button. Each is kept.
class MessageAnswers {
  public:
    explicit MessageAnswers(QMessageBox::StandardButton answer) {
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            shown.push_back({box->objectName(), box->windowTitle(), box->text()});
            QAbstractButton* button =
                box->objectName() == "UndoQuestion" ? box->button(answer) : box->defaultButton();
            if (button == nullptr) button = box->buttons().front();
            button->click();
        });
        timer_.start(5);
    }

    std::vector<Message> shown;

  private:
    QTimer timer_;
};

class UndoActionTest : public ::testing::Test {
  protected:
    std::unique_ptr<MainWindow> Open() {
        auto window = std::make_unique<MainWindow>(settings.Path(), settings / "korvalin.log");
        window->show();
        QCoreApplication::processEvents();
        return window;
    }

    template <typename Control>
    static Control& Find(QObject& window, const char* name) {
        auto* control = window.findChild<Control*>(name);
        if (control == nullptr) throw std::runtime_error(std::string("no control ") + name);
        return *control;
    }
    static bool ShowsBusyPointer(const QWidget& window) {
        return window.testAttribute(Qt::WA_SetCursor) && window.cursor().shape() == Qt::BusyCursor;
    }

    TempDir settings;  // the settings file, the log and the undo records
    TempDir music;
};

TEST_F(UndoActionTest, TheWindowsContextMenuOffersItAndNoControlMoves) {
    const auto window = Open();
    QAction& undo = Find<QAction>(*window, "UndoLastRun");
    EXPECT_EQ(undo.text(), "Undo last run");
    EXPECT_TRUE(undo.isEnabled());

    // A right click on a caption or a button reaches the window's menu.
    for (const char* name : {"StatusLine", "StartButton", "RecursiveBox"}) {
        SCOPED_TRACE(name);
        QWidget& control = Find<QWidget>(*window, name);
        QStringList offered;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            look.stop();
            for (const QAction* action : menu->actions()) offered << action->text();
            menu->close();
        });
        look.start(5);
        const QPoint at = control.rect().center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, control.mapToGlobal(at));
        QApplication::sendEvent(&control, &click);
        EXPECT_EQ(offered, QStringList{"Undo last run"});
    }

    // No control was added for it, and each is where it always was.
    const std::map<std::string, QRect> geometries = Geometries(*window);
    EXPECT_EQ(geometries.size(), std::size(Places));
    const double perTwipX = window->width() / WindowWidth;
    const double perTwipY = window->height() / WindowHeight;
    for (const Place& place : Places) {
        SCOPED_TRACE(place.name);
        ASSERT_TRUE(geometries.contains(place.name));
        const QRect& at = geometries.at(place.name);
        EXPECT_NEAR(at.x(), place.left * perTwipX, 1.0);
        EXPECT_NEAR(at.y(), place.top * perTwipY, 1.0);
        EXPECT_NEAR(at.width(), place.width * perTwipX, 1.0);
        EXPECT_NEAR(at.height(), place.height * perTwipY, 1.0);
    }
}

// Tags a small folder, then undoes the run: not without a folder, not when
// the question is answered No, and on Yes on the run's thread with the
// window held as during a run, until every file is as it was before.
TEST_F(UndoActionTest, AskedFirstItPutsBackWhatTheLastRunChanged) {
    const std::string readOnly = music / "Rock/Read - Only.mp3";
    test::WriteMp3(music / "Rock/Nordlys - Harbour.mp3", {.Id3v1 = TagValues{"old", "old", "x"}});
    test::WriteMp3(music / "Rock/Dr. Nox - Slow Tide.mp3");
    test::WriteMp3(readOnly);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    std::map<std::string, std::pair<std::string, fs::perms>> before;
    for (const auto& entry : fs::directory_iterator(music / "Rock")) {
        before[entry.path()] = {ReadBytes(entry.path()), entry.status().permissions()};
    }
    const auto window = Open();
    const std::map<std::string, QRect> geometries = Geometries(*window);
    QAction& undo = Find<QAction>(*window, "UndoLastRun");
    QLabel& status = Find<QLabel>(*window, "StatusLine");

    {
        SCOPED_TRACE("no folder in the box");
        MessageAnswers answers(QMessageBox::Yes);
        undo.trigger();
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_NE(answers.shown[0].name, "UndoQuestion");
        EXPECT_FALSE(window->Running());
    }

    Find<QLineEdit>(*window, "FolderBox").setText(QString::fromStdString(music.Path()));
    bool disabledDuringRun = false;
    ASSERT_TRUE(test::WaitForRunEnd(*window, [&] {
        Find<QPushButton>(*window, "StartButton").click();
        disabledDuringRun = window->Running() && !undo.isEnabled();
    }));
    EXPECT_TRUE(disabledDuringRun) << "the undo could start during a run";
    EXPECT_TRUE(undo.isEnabled());
    ASSERT_EQ(status.text(), "Done: 3 files, 3 written, 0 errors");
    const std::string tagged = ReadBytes(music / "Rock/Nordlys - Harbour.mp3");

    {
        SCOPED_TRACE("answered No");
        MessageAnswers answers(QMessageBox::No);
        undo.trigger();
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].name, "UndoQuestion");
        EXPECT_EQ(answers.shown[0].title, "Korvalin");
        EXPECT_TRUE(answers.shown[0].text.contains(QString::fromStdString(music.Path())))
            << answers.shown[0].text.toStdString();
        EXPECT_FALSE(window->Running());
        EXPECT_EQ(ReadBytes(music / "Rock/Nordlys - Harbour.mp3"), tagged);
        EXPECT_EQ(status.text(), "Done: 3 files, 3 written, 0 errors");
    }

    MessageAnswers answers(QMessageBox::Yes);
    struct {
        bool running, undoEnabled, folderEnabled, startEnabled, busy;
    } during{};
    ASSERT_TRUE(test::WaitForRunEnd(*window, [&] {
        undo.trigger();
        during = {window->Running(), undo.isEnabled(),
                  Find<QWidget>(*window, "FolderBox").isEnabled(),
                  Find<QWidget>(*window, "StartButton").isEnabled(), ShowsBusyPointer(*window)};
    }));
    ASSERT_GE(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].name, "UndoQuestion");
    for (std::size_t i = 1; i < answers.shown.size(); ++i) {
        ADD_FAILURE() << "unexpected message: " << answers.shown[i].text.toStdString();
    }
    EXPECT_TRUE(during.running) << "the undo did not go to the run's thread";
    EXPECT_FALSE(during.undoEnabled);
    EXPECT_FALSE(during.folderEnabled);
    EXPECT_FALSE(during.startEnabled) << "Start stays enabled during an undo";
    EXPECT_TRUE(during.busy);

    EXPECT_EQ(status.text(), "Undone: 3 files, 1 playlist, 0 errors");
    EXPECT_TRUE(
        status.toolTip().endsWith(": 3 files restored, 0 already as before, 0 left alone "
                                  "(changed since), 1 playlist restored, 0 error entries"))
        << status.toolTip().toStdString();
    EXPECT_FALSE(ShowsBusyPointer(*window));
    EXPECT_TRUE(undo.isEnabled());
    EXPECT_TRUE(Find<QWidget>(*window, "StartButton").isEnabled());
    for (const auto& [path, was] : before) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(ReadBytes(path) == was.first) << "the bytes are not as before the run";
        EXPECT_EQ(static_cast<int>(fs::status(path).permissions()), static_cast<int>(was.second))
            << "the mode is not as before the run";
    }
    EXPECT_FALSE(fs::exists(music / "Rock/AllRock.m3u")) << "the run's playlist stayed";
    EXPECT_EQ(Geometries(*window), geometries) << "a control moved";
}

// The session ends while the window asks whether to undo: nobody answers, so
// the window closes without undoing anything.
TEST_F(UndoActionTest, TheSessionsEndClosesTheQuestionAndUndoesNothing) {
    const auto window = Open();
    Find<QLineEdit>(*window, "FolderBox").setText(QString::fromStdString(music.Path()));
    QString asked;
    test::OnModalDialog sessionEnds([&](QWidget& dialog) {
        asked = dialog.objectName();
        window->StopAndClose();
    });
    // A question left open is closed in the end, so that the test goes on.
    bool leftOpen = false;
    QTimer::singleShot(2000, window.get(), [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            leftOpen = true;
            dialog->reject();
        }
    });
    Find<QAction>(*window, "UndoLastRun").trigger();
    EXPECT_EQ(asked, "UndoQuestion");
    EXPECT_FALSE(leftOpen) << "the question stayed open";
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Running()) << "an undo started that nobody confirmed";
}

}  // namespace
}  // namespace korvalin
