#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSessionManager>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/hooks.h"
#include "platform/file_access.h"
#include "ui/log_viewer.h"
#include "ui/native_path.h"
#include "ui/pick_folder.h"
#include "ui/progress_rule.h"
#include "ui/run_texts.h"
#include "ui/run_thread.h"

namespace korvalin {

namespace {

// The window is laid out in twips, 1,440 to the inch, on the screen's logical
// DPI, and scaled up as a whole where the user's font needs more room than the
// captions had in that layout, so that every caption shows whole.
struct Twips {
    int left, top, width, height;
};

struct Placement {
    QWidget* control;
    const char* name;
    Twips place;
};

// Check boxes, option buttons and captions must show their whole text; text
// boxes, frames and buttons make do with the room they get.
bool MustFitItsText(const QWidget* control) {
    if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control)) {
        return true;
    }
    const auto* label = qobject_cast<const QLabel*>(control);
    return label != nullptr && !label->text().isEmpty();
}

class TwipsLayout {
  public:
    TwipsLayout(const QWidget& window, const std::vector<Placement>& placements)
        : dpiX_(window.logicalDpiX()), dpiY_(window.logicalDpiY()) {
        for (const Placement& p : placements) {
            if (!MustFitItsText(p.control)) continue;
            const double room = p.place.width * dpiX_ / 1440.0;
            scale_ = std::max(scale_, p.control->sizeHint().width() / room);
        }
    }

    int X(int twips) const {
        return static_cast<int>(std::lround(twips * dpiX_ * scale_ / 1440.0));
    }
    int Y(int twips) const {
        return static_cast<int>(std::lround(twips * dpiY_ * scale_ / 1440.0));
    }

    void Place(const Placement& p) const {
        p.control->setObjectName(p.name);
        p.control->setGeometry(X(p.place.left), Y(p.place.top), X(p.place.width),
                               Y(p.place.height));
    }

  private:
    int dpiX_;
    int dpiY_;
    double scale_ = 1.0;
};

QCheckBox* TickedCheckBox(const char* caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setChecked(true);
    return box;
}

// The Start button's caption, and what it reads while a run goes on.
constexpr const char* StartCaption = "&Start";
constexpr const char* StopCaption = "&Stop";

}  // namespace

MainWindow::MainWindow(std::string settingsFolder, std::string logPath, QWidget* parent)
    : QWidget(parent),
      settingsFolder_(std::move(settingsFolder)),
      logPath_(std::move(logPath)),
      run_(std::make_unique<RunThread>()) {
    setObjectName("MainWindow");
    setWindowTitle("Korvalin");

    // Every control can be reached with Alt and the underlined letter.
    folderLabel_ = new QLabel("&Folder:", this);
    folderBox_ = new QLineEdit(this);
    folderLabel_->setBuddy(folderBox_);
    pickFolderButton_ = new QPushButton("...", this);
    pickFolderButton_->setToolTip("Browse for the folder to start with");
    id3v1Button_ = new QRadioButton("ID3v&1", this);
    id3v2Button_ = new QRadioButton("ID3v&2", this);
    tagButtons_ = new QButtonGroup(this);
    tagButtons_->addButton(id3v1Button_, 0);
    tagButtons_->addButton(id3v2Button_, 1);
    id3v1Button_->setChecked(true);
    recursiveBox_ = TickedCheckBox("&Recursive", this);
    albumFromFolderBox_ = TickedCheckBox("Make &Album tag = Folder", this);
    topLevelPlaylistsBox_ = TickedCheckBox("&Top level pls", this);
    progressBar_ = new QFrame(this);
    statusLine_ = new QLabel(this);
    viewLogButton_ = new QPushButton("View &log...", this);
    startButton_ = new QPushButton(StartCaption, this);
    closeButton_ = new QPushButton("&Close", this);
    errorListLabel_ = new QLabel("&Error entries of the run:", this);
    errorList_ = new QListWidget(this);
    errorListLabel_->setBuddy(errorList_);

    const std::vector<Placement> placements = {
        {folderLabel_, "FolderLabel", {135, 225, 1905, 195}},
        {folderBox_, "FolderBox", {135, 495, 3975, 330}},
        {pickFolderButton_, "PickFolderButton", {4140, 495, 420, 330}},
        {id3v1Button_, "Id3v1Button", {135, 990, 870, 240}},
        {id3v2Button_, "Id3v2Button", {1035, 990, 870, 240}},
        {recursiveBox_, "RecursiveBox", {2520, 900, 1590, 195}},
        {albumFromFolderBox_, "AlbumFromFolderBox", {2520, 1125, 2085, 240}},
        {topLevelPlaylistsBox_, "TopLevelPlaylistsBox", {2970, 1350, 1500, 195}},
        {progressBar_, "ProgressBar", {135, 1620, 4380, 420}},
        {statusLine_, "StatusLine", {135, 2160, 4065, 240}},
        {viewLogButton_, "ViewLogButton", {90, 2520, 1320, 465}},
        {startButton_, "StartButton", {1935, 2520, 1320, 465}},
        {closeButton_, "CloseButton", {3285, 2520, 1320, 465}},
        // Below the window's usual area, shown after a run with errors.
        {errorListLabel_, "ErrorListLabel", {135, 3090, 4380, 240}},
        {errorList_, "ErrorList", {135, 3375, 4410, 1500}},
    };
    const TwipsLayout layout(*this, placements);
    for (const Placement& placement : placements) layout.Place(placement);
    compactSize_ = QSize(layout.X(4680), layout.Y(3090));
    withErrorsSize_ = QSize(layout.X(4680), layout.Y(5010));
    ShowErrors(false);

    // The progress bar: a sunken frame, and inside it a fill as wide as the
    // frame that slides in from the left.
    progressBar_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    progressBar_->setLineWidth(std::max(1, layout.X(30)));
    progressArea_ = new QWidget(progressBar_);
    progressArea_->setGeometry(progressBar_->contentsRect());
    progressFill_ = new QWidget(progressArea_);
    progressFill_->setObjectName("ProgressFill");
    progressFill_->setAutoFillBackground(true);
    QPalette fill = progressFill_->palette();
    fill.setColor(QPalette::Window, fill.color(QPalette::Highlight));
    progressFill_->setPalette(fill);
    PlaceProgressFill();

    // Undoing a run is a rare step, so it waits in the window's context menu
    // (a right click or the menu key anywhere but the folder box, which has a
    // menu of its own) rather than taking room from the controls.
    undoAction_ = new QAction("Undo last run", this);
    undoAction_->setObjectName("UndoLastRun");
    addAction(undoAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    errorList_->setUniformItemSizes(true);
    errorList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    connect(albumFromFolderBox_, &QCheckBox::toggled, this, &MainWindow::AlbumFromFolderToggled);
    connect(startButton_, &QPushButton::clicked, this, &MainWindow::StartClicked);
    connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);
    connect(pickFolderButton_, &QPushButton::clicked, this, &MainWindow::PickFolderClicked);
    connect(viewLogButton_, &QPushButton::clicked, this, &MainWindow::ViewLogClicked);
    connect(undoAction_, &QAction::triggered, this, &MainWindow::AskAndUndo);
    connect(folderBox_, &QLineEdit::returnPressed, this, [this] {
        if (!Running()) StartRun();
    });
    // Logging off ends the program without closing the window first.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { StoreChoices(); });

    connect(run_.get(), &RunThread::StatusChanged, statusLine_, &QLabel::setText);
    connect(run_.get(), &RunThread::ProgressChanged, this,
            [this](qint64 current, qint64 last, const QString& file) {
                ShowProgress(current, last);
                statusLine_->setText(ProgressText(current, last, file));
            });
    connect(run_.get(), &RunThread::BusyChanged, this, &MainWindow::SetBusy);
    connect(run_.get(), &RunThread::Finished, this, &MainWindow::OnRunFinished);

    ApplyChoices(LoadWindowChoices(settingsFolder_));
}

MainWindow::~MainWindow() = default;

bool MainWindow::Running() const { return run_->Running(); }

void MainWindow::ShowProgress(std::int64_t current, std::int64_t last) {
    progressFillLeft_ = ProgressLeft(current, last);
    PlaceProgressFill();
}

void MainWindow::SetBusy(bool on) {
    if (on == busy_) return;
    busy_ = on;
    // Over the window only: the window still answers, and a message or the
    // question whether to stop shows the usual pointer.
    if (on) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

void MainWindow::StopAndClose() {
    // Even an undo stops after the file at hand then: what it did not reach
    // stays in its record, for the next undo.
    run_->Stop();
    if (stopQuestion_) {
        // The close that is asking takes it from here, as if answered Yes.
        stopQuestion_->done(QMessageBox::Yes);
        return;
    }
    // Nobody is left to answer: the undo is not started.
    if (undoQuestion_) undoQuestion_->done(QMessageBox::No);
    if (!Running()) {
        close();
        return;
    }
    closeAfterRun_ = true;
    startButton_->setEnabled(false);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!Running()) {
        StoreChoices();
        event->accept();
        return;
    }
    event->ignore();
    if (closeAfterRun_) return;  // stopping already, to close afterwards

    // An undo is left to finish, so that the folder is not left half undone
    // by a close: the window closes once it is done.
    QMessageBox question(
        QMessageBox::Question, AppTitle,
        undoing_ ? "The last run is being undone. Close the window once that is done?"
                 : "A run is going on. Stop it after the file at hand and close the window?",
        QMessageBox::Yes | QMessageBox::No, this);
    question.setObjectName("StopQuestion");
    question.setDefaultButton(QMessageBox::No);
    stopQuestion_ = &question;
    const int answer = question.exec();
    stopQuestion_ = nullptr;
    if (answer != QMessageBox::Yes) return;
    if (Running()) {
        closeAfterRun_ = true;
        if (!undoing_) run_->Stop();
        startButton_->setEnabled(false);
    } else {
        // The run ended while the user was asked.
        StoreChoices();
        event->accept();
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // A run is ended with Stop, never by a stray key.
        if (!Running()) close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::AlbumFromFolderToggled() {
    topLevelPlaylistsBox_->setEnabled(albumFromFolderBox_->isChecked() && !Running());
}

void MainWindow::StartClicked() {
    if (!Running()) {
        StartRun();
        return;
    }
    run_->Stop();
    startButton_->setEnabled(false);  // taken: the run ends after the file at hand
}

void MainWindow::PickFolderClicked() {
    // The dialog opens on the folder in the box, or on the home folder when
    // the box names none, so that OK at once keeps a sensible folder.
    std::string initial = FolderText(true);
    if (initial.empty() || KindAt(initial) != EntryKind::Folder) {
        initial = NativePath(QDir::homePath());
    }
    const std::string picked = PickFolder(this, "Select the folder to start with", initial);
    if (!picked.empty()) folderBox_->setText(DisplayPath(picked));
}

void MainWindow::ViewLogClicked() {
    // Before the first run there is no log to open.
    if (KindAt(logPath_) != EntryKind::File) return;
    OpenLog(this, logPath_);
}

void MainWindow::AskAndUndo() {
    if (Running()) return;
    const std::string folder = FolderText(true);
    if (folder.empty()) {
        QMessageBox::information(this, AppTitle,
                                 "Type or pick the folder whose last run is to be undone.");
        return;
    }
    QMessageBox question(
        QMessageBox::Question, AppTitle,
        "Undo the last run on " + DisplayPath(folder) +
            "?\n\nThe tags, modes and playlists it changed are put back as they were before "
            "it. Files changed since are left alone and listed. Start tags the folder again.",
        QMessageBox::Yes | QMessageBox::No, this);
    question.setObjectName("UndoQuestion");
    question.setDefaultButton(QMessageBox::No);
    undoQuestion_ = &question;
    const int answer = question.exec();
    undoQuestion_ = nullptr;
    if (answer != QMessageBox::Yes || Running() || !isVisible()) return;
    StartUndo(folder);
}

void MainWindow::StartRun() {
    // Remembered now, so that the choices outlive a run that is killed.
    StoreChoices();
    ShowErrors(false);
    statusLine_->clear();
    statusLine_->setToolTip({});
    ShowProgress(0, 0);
    SetRunning(true);
    run_->Start(OptionsFromControls(), &id3v2Object_);
}

void MainWindow::StartUndo(const std::string& folder) {
    StoreChoices();
    ShowErrors(false);
    statusLine_->clear();
    statusLine_->setToolTip({});
    ShowProgress(0, 0);
    undoing_ = true;
    SetRunning(true, false);
    // Busy from the start, whatever the undo reports: it may work a while
    // before its first word.
    SetBusy(true);
    UndoOptions options;
    options.StartFolder = folder;
    options.LogPath = logPath_;
    run_->StartUndo(std::move(options));
}

void MainWindow::OnRunFinished() {
    const RunOutcome& outcome = run_->Outcome();
    SetBusy(false);  // however the run ended, the pointer comes back
    undoing_ = false;
    SetRunning(false);
    if (outcome.Refusal) {
        QMessageBox::warning(this, AppTitle, QString::fromStdString(*outcome.Refusal));
    } else {
        if (outcome.Undo) {
            ShowSummary(UndoSummaryText(*outcome.Undo), UndoDetailsText(*outcome.Undo));
        } else {
            ShowSummary(SummaryText(outcome.Summary), {});
        }
        if (!outcome.Errors.empty()) {
            for (const LoggedError& entry : outcome.Errors) {
                const QString line =
                    DisplayPath(entry.Text) + ": " + QString::fromStdString(entry.Message);
                auto* item = new QListWidgetItem(line, errorList_);
                item->setToolTip(line);
            }
            ShowErrors(true);
        }
    }
    emit RunEnded();
    if (closeAfterRun_) close();
}

void MainWindow::ShowSummary(const QString& text, const QString& details) {
    // The status line has room for one line: a longer summary (a large undo
    // record named after the counts) ends in "...", and the tooltip tells all.
    statusLine_->setText(
        statusLine_->fontMetrics().elidedText(text, Qt::ElideRight, statusLine_->width()));
    statusLine_->setToolTip(details.isEmpty() ? text : details);
}

void MainWindow::SetRunning(bool on, bool stoppable) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{folderBox_, pickFolderButton_, id3v1Button_, id3v2Button_,
                                         recursiveBox_, albumFromFolderBox_}) {
        control->setEnabled(!on);
    }
    topLevelPlaylistsBox_->setEnabled(!on && albumFromFolderBox_->isChecked());
    undoAction_->setEnabled(!on);
    startButton_->setText(on && stoppable ? StopCaption : StartCaption);
    startButton_->setEnabled(!on || stoppable);
}

void MainWindow::ShowErrors(bool on) {
    if (!on) errorList_->clear();
    errorListLabel_->setVisible(on);
    errorList_->setVisible(on);
    setFixedSize(on ? withErrorsSize_ : compactSize_);
}

void MainWindow::ApplyChoices(const WindowChoices& choices) {
    folderBox_->setText(DisplayPath(choices.LastDir));
    (choices.Tag == TagVersion::Id3v2 ? id3v2Button_ : id3v1Button_)->setChecked(true);
    recursiveBox_->setChecked(choices.Recursive);
    albumFromFolderBox_->setChecked(choices.AlbumFromFolder);
    topLevelPlaylistsBox_->setChecked(choices.PlaylistPerTopFolder);
    AlbumFromFolderToggled();
}

WindowChoices MainWindow::ChoicesFromControls() const {
    WindowChoices choices;
    choices.LastDir = FolderText(false);
    choices.Tag = id3v2Button_->isChecked() ? TagVersion::Id3v2 : TagVersion::Id3v1;
    choices.Recursive = recursiveBox_->isChecked();
    choices.AlbumFromFolder = albumFromFolderBox_->isChecked();
    choices.PlaylistPerTopFolder = topLevelPlaylistsBox_->isChecked();
    return choices;
}

RunOptions MainWindow::OptionsFromControls() const {
    RunOptions options;
    options.StartFolder = FolderText(true);
    options.Recursive = recursiveBox_->isChecked();
    options.AlbumFromFolder = albumFromFolderBox_->isChecked();
    options.PlaylistPerTopFolder = topLevelPlaylistsBox_->isChecked();
    options.TagVersion = id3v1Button_->isChecked()   ? TagVersion::Id3v1
                         : id3v2Button_->isChecked() ? TagVersion::Id3v2
                                                     : TagVersion::None;
    options.LogPath = logPath_;
    return options;
}

std::string MainWindow::FolderText(bool expandHome) const {
    const QString text = folderBox_->text();
    // "~" at the start stands for the home folder, as in a shell; what is
    // remembered is the text as typed.
    if (expandHome && (text == "~" || text.startsWith("~/"))) {
        return NativePath(QDir::homePath() + text.mid(1));
    }
    return NativePath(text);
}

void MainWindow::StoreChoices() const {
    StoreWindowChoices(ChoicesFromControls(), settingsFolder_);
}

void MainWindow::PlaceProgressFill() {
    const int width = progressArea_->width();
    progressFill_->setGeometry(static_cast<int>(std::lround(progressFillLeft_ * width / 100.0)), 0,
                               width, progressArea_->height());
}

}  // namespace korvalin
