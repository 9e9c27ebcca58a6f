/*
 * Drives the folder dialog from inside and checks the path PickFolder returns, then checks how
 * NativePath turns display text back into path bytes. PickFolder does not return until its dialog
 * closes, so each dialog test first sets up an OnModalDialog, whose timer fires while the dialog
 * handles events. Its action records what the test needs and then accepts or rejects; the results
 * are compared after the call has returned.
 */
#include "ui/pick_folder.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QTreeView>
#include <filesystem>

#include "support/temp_dir.h"
#include "ui/modal_dialog.h"
#include "ui/native_path.h"

namespace korvalin {
namespace {

using test::OnModalDialog;
using test::TempDir;

// Gives an empty text when the tree has no current item, so a dialog that opens with nothing
// selected fails the path comparison.
QString PathUnderSelection(QWidget& dialog) {
    auto* tree = dialog.findChild<QTreeView*>("Folders");
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    return tree->currentIndex().isValid() ? model->filePath(tree->currentIndex()) : QString();
}

QString StatusLine(QWidget& dialog) { return dialog.findChild<QLabel*>("Status")->text(); }

TEST(PickFolder, OpensOnTheInitialFolderAndGivesTheChosenOne) {
    TempDir dir;
    std::filesystem::create_directories(dir / "first");
    std::filesystem::create_directories(dir / "second");
    const QString first = QString::fromStdString(dir / "first");
    const QString second = QString::fromStdString(dir / "second");

    QString title, selectedAtOpen, statusAtOpen, statusAfterMove;
    OnModalDialog choose([&](QWidget& dialog) {
        title = dialog.findChild<QLabel*>("Title")->text();
        selectedAtOpen = PathUnderSelection(dialog);
        statusAtOpen = StatusLine(dialog);
        auto* tree = dialog.findChild<QTreeView*>("Folders");
        // The status line is read right after this move, so it has to follow the selection at
        // once, without another turn of the event loop.
        tree->setCurrentIndex(qobject_cast<QFileSystemModel*>(tree->model())->index(second));
        statusAfterMove = StatusLine(dialog);
        qobject_cast<QDialog*>(&dialog)->accept();
    });
    const std::string chosen = PickFolder(nullptr, "Pick one", dir / "first");

    // Comes first and ends the test: without a dialog the recorded texts would all be empty and
    // the comparisons would hide the cause.
    ASSERT_TRUE(choose.Ran()) << "no modal dialog was shown";
    EXPECT_EQ(title, "Pick one");
    EXPECT_EQ(selectedAtOpen, first);
    EXPECT_EQ(statusAtOpen, first);
    EXPECT_EQ(statusAfterMove, second);
    EXPECT_EQ(chosen, dir / "second");
}

TEST(PickFolder, GivesTheEmptyTextWhenCancelled) {
    TempDir dir;
    QString selectedAtOpen = "unset";
    OnModalDialog cancel([&](QWidget& dialog) {
        selectedAtOpen = PathUnderSelection(dialog);
        qobject_cast<QDialog*>(&dialog)->reject();
    });
    EXPECT_EQ(PickFolder(nullptr, "Pick one", dir.Path()), "");
    ASSERT_TRUE(cancel.Ran()) << "no modal dialog was shown";
    EXPECT_EQ(selectedAtOpen, QString::fromStdString(dir.Path()));
}

// OK at once must not give the root "/", which the tree takes as its current
// item when it gets the focus with nothing selected.
TEST(PickFolder, WithoutAnInitialFolderOpensOnTheHomeFolder) {
    TempDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.Path()));
    // No initial folder, then one that does not exist: both must fall back to HOME.
    for (const std::string& initial : {std::string(), home / "gone"}) {
        OnModalDialog okAtOnce([](QWidget& dialog) { qobject_cast<QDialog*>(&dialog)->accept(); });
        EXPECT_EQ(PickFolder(nullptr, "Pick one", initial), home.Path()) << initial;
        EXPECT_TRUE(okAtOnce.Ran()) << "no modal dialog was shown";
    }
    qputenv("HOME", oldHome);
}

TEST(NativePath, GivesBackTheBytesOfNamesThatAreNotUtf8) {
    TempDir dir;
    const std::string odd = dir / "caf\xE9 \xFF";  // Latin-1 bytes from another system
    std::filesystem::create_directories(odd + "/inner");
    // Not created on disk: valid UTF-8 has to survive the round trip without a folder to match.
    const std::string plain = dir / "plain \xC3\xA9";

    struct Case {
        const char* name;
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"valid UTF-8", plain, plain},
        {"folder on disk", odd, odd},
        {"below it", odd + "/inner", odd + "/inner"},
        {"nothing on disk: replacement characters as UTF-8", dir / "gone\xFF",
         dir / "gone\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        // The byte FF is not valid UTF-8. The folder that exists gets its own bytes back, while
        // "gone\xFF" comes back with EF BF BD, the UTF-8 form of U+FFFD.
        EXPECT_EQ(NativePath(DisplayPath(c.path)), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace korvalin
