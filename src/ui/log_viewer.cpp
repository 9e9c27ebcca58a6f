/*
 * Shows the run log, first through xdg-open and otherwise in a dialog of its own. OpenLog returns
 * at once; the process's signals decide later whether ShowLogViewer is called, and they also
 * dispose of the process object.
 */
#include "ui/log_viewer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/error.h"
#include "platform/whole_file_io.h"
#include "ui/native_path.h"

namespace korvalin {

namespace {

constexpr const char* ViewerName = "LogViewer";

// A Failure becomes the text to show, so the viewer opens even when the log cannot be read.
QString ReadLog(const std::string& logPath) {
    try {
        // The log is UTF-8; names that are not show their odd bytes as
        // replacement characters.
        return QString::fromStdString(ReadAllBytes(logPath, "LogViewer"));
    } catch (const Failure& failure) {
        return "The log cannot be read: " + QString::fromStdString(failure.Record().Description);
    }
}

}  // namespace

void OpenLog(QWidget* owner, const std::string& logPath) {
    auto* opener = new QProcess(owner);
    opener->setObjectName("LogOpener");
    // Turns null when the owner is destroyed, so a late signal does not open a viewer on a dead
    // parent.
    const QPointer<QWidget> window(owner);
    // xdg-open's status says whether a program took the file: it fails when
    // no program on this desktop opens text files.
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, window, logPath](int status, QProcess::ExitStatus how) {
                         if ((status != 0 || how != QProcess::NormalExit) && window) {
                             ShowLogViewer(window, logPath);
                         }
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, window, logPath](QProcess::ProcessError error) {
                         // finished is not emitted for a program that never started, so that case
                         // is handled here. A crash emits both signals and is left to the handler
                         // above, or it would be dealt with twice.
                         if (error != QProcess::FailedToStart) return;
                         if (window) ShowLogViewer(window, logPath);
                         opener->deleteLater();
                     });
    // Started only after both connections are made, so that no early failure is missed. The path
    // is an argument of its own, with no shell between, so spaces in it do no harm.
    opener->start("xdg-open", {DisplayPath(logPath)});
}

void ShowLogViewer(QWidget* owner, const std::string& logPath) {
    // The object name is what finds an open viewer again, so there is at most one per owner.
    auto* viewer = owner->findChild<QDialog*>(ViewerName, Qt::FindDirectChildrenOnly);
    QPlainTextEdit* text = nullptr;
    if (viewer == nullptr) {
        viewer = new QDialog(owner);
        viewer->setObjectName(ViewerName);
        // A closed viewer is deleted rather than hidden, and the next call builds a new one.
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->setWindowTitle("Korvalin log - " + DisplayPath(logPath));
        text = new QPlainTextEdit(viewer);
        text->setObjectName("LogText");
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, viewer);
        QObject::connect(buttons, &QDialogButtonBox::rejected, viewer, &QDialog::close);
        auto* layout = new QVBoxLayout(viewer);
        layout->addWidget(text, 1);
        layout->addWidget(buttons);
        viewer->resize(owner->width() * 2, owner->height() * 2);
    } else {
        text = viewer->findChild<QPlainTextEdit*>("LogText");
    }
    text->setPlainText(ReadLog(logPath));
    // The maximum is known only once the text is in, so scrolling comes after setPlainText.
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

}  // namespace korvalin
