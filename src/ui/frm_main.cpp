/*
 * Builds a fixed-size window on a twips grid and runs the tagging from it on the interface thread.
 * A click on Command1 reads the controls into RunOptions and calls RunTagging with the window
 * itself as observer; while that click is still being handled, ShowStatus and ShowProgress paint
 * at once rather than wait for the event loop. running_ spans the run: it turns away a second
 * start and puts off a close, which closeAfterRun_ then carries out. The folder text is stored as
 * LastDir on an accepted close or at log-off, and the constructor reads it back.
 */
#include "ui/frm_main.h"

#include <unistd.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSessionManager>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/hooks.h"
#include "tagging/run_tagging.h"
#include "tagging/tag_object.h"
#include "ui/native_path.h"
#include "ui/pick_folder.h"
#include "ui/progress_rule.h"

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

// One scale serves both axes and every control, so the layout keeps its proportions. It starts at
// 1.0 and only grows, to the largest ratio of a caption's size hint to its room. At 96 DPI a width
// of 870 twips is 58 pixels; a caption that needs 87 raises the scale to 1.5, and X(4680) then
// gives 468 pixels instead of 312.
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

}  // namespace

frmMain::frmMain(std::string settingsFolder, std::string logPath, QWidget* parent)
    : QWidget(parent), settingsFolder_(std::move(settingsFolder)), logPath_(std::move(logPath)) {
    setObjectName("frmMain");
    setWindowTitle("Korvalin");

    Label1 = new QLabel("Folder:", this);
    Text1 = new QLineEdit(this);
    Command3 = new QPushButton("...", this);
    Option1 = {new QRadioButton("ID3v1", this), new QRadioButton("ID3v2", this)};
    Option1Group = new QButtonGroup(this);
    Option1Group->addButton(Option1[0], 0);
    Option1Group->addButton(Option1[1], 1);
    Option1[0]->setChecked(true);
    Check1 = TickedCheckBox("Recursive", this);
    Check2 = TickedCheckBox("Make Album tag = Folder", this);
    Check3 = TickedCheckBox("Top level pls", this);
    Picture1 = new QFrame(this);
    Label2 = new QLabel(this);
    Command4 = new QPushButton("View log...", this);
    Command1 = new QPushButton("Start", this);
    Command2 = new QPushButton("Close", this);

    const std::vector<Placement> placements = {
        {Label1, "Label1", {135, 225, 1905, 195}},
        {Text1, "Text1", {135, 495, 3975, 330}},
        {Command3, "Command3", {4140, 495, 420, 330}},
        {Option1[0], "Option1_0", {135, 990, 870, 240}},
        {Option1[1], "Option1_1", {1035, 990, 870, 240}},
        {Check1, "Check1", {2520, 900, 1590, 195}},
        {Check2, "Check2", {2520, 1125, 2085, 240}},
        {Check3, "Check3", {2970, 1350, 1500, 195}},
        {Picture1, "Picture1", {135, 1620, 4380, 420}},
        {Label2, "Label2", {135, 2160, 4065, 240}},
        {Command4, "Command4", {90, 2520, 1320, 465}},
        {Command1, "Command1", {1935, 2520, 1320, 465}},
        {Command2, "Command2", {3285, 2520, 1320, 465}},
    };
    // Every caption has to be set by now, because the constructor measures them all before the
    // first control is placed. Label2 is still empty and so has no say in the scale.
    const TwipsLayout layout(*this, placements);
    for (const Placement& placement : placements) layout.Place(placement);
    setFixedSize(layout.X(4680), layout.Y(3090));

    // The progress bar: a sunken frame, and inside it a fill as wide as the
    // frame that slides in from the left.
    Picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Picture1->setLineWidth(std::max(1, layout.X(30)));
    Picture1Inside = new QWidget(Picture1);
    // contentsRect depends on the frame's size, style and line width, so this comes after all
    // three are set. The window's size is fixed, so once is enough.
    Picture1Inside->setGeometry(Picture1->contentsRect());
    Shape1 = new QWidget(Picture1Inside);
    Shape1->setObjectName("Shape1");
    Shape1->setAutoFillBackground(true);
    QPalette fill = Shape1->palette();
    fill.setColor(QPalette::Window, fill.color(QPalette::Highlight));
    Shape1->setPalette(fill);
    PlaceShape1();

    // Check2 and Check3 both start ticked and enabled, which already agrees with Check2_Click, so
    // no first call is needed.
    connect(Check2, &QCheckBox::toggled, this, &frmMain::Check2_Click);
    connect(Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
    connect(Command3, &QPushButton::clicked, this, &frmMain::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &frmMain::Command4_Click);
    // Logging off ends the program without closing the window first.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { StoreLastDir(); });

    Text1->setText(DisplayPath(ReadIniValue("LastDir", "", "", settingsFolder_)));
}

// The wait cursor belongs to the whole application; a window destroyed while busy would otherwise
// leave it behind.
frmMain::~frmMain() { SetBusy(false); }

void frmMain::ShowStatus(const std::string& text) {
    Label2->setText(QString::fromStdString(text));
    repaint();
}

// Keeps the position as a percentage of the bar's width, from which PlaceShape1 works out pixels.
// Only the bar is repainted, not the whole window.
void frmMain::ShowProgress(std::int64_t current, std::int64_t last) {
    shape1Left_ = ProgressLeft(current, last);
    PlaceShape1();
    Picture1->repaint();
}

void frmMain::SetBusy(bool on) {
    // Override cursors stack up: two calls with true and one with false would leave the wait
    // cursor on. Acting on changes alone keeps each set paired with one restore.
    if (on == busy_) return;
    busy_ = on;
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (running_) {
        // Only reachable when something pumped events during the run.
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    // Only a close that goes through stores the folder; one put off during a run gets here when
    // Command1_Click calls close() again.
    StoreLastDir();
    event->accept();
}

// Unticking Check2 greys Check3 out but leaves its tick, so the earlier choice is back when Check2
// is ticked again.
void frmMain::Check2_Click() { Check3->setEnabled(Check2->isChecked()); }

void frmMain::Command1_Click() {
    if (running_) return;
    running_ = true;
    std::optional<std::string> refusal;
    try {
        // Wraps the window's own axID3 for this run and is handed over whichever tag version is
        // chosen. Inside the try, so that an exception raised while making it is reported like one
        // from the run.
        TagObjectFor<ID3v2Tag> id3v2(axID3);
        RunTagging(OptionsFromControls(), *this, &id3v2);
    } catch (const Failure& failure) {
        refusal = failure.Record().Description;
    } catch (const std::exception& failure) {
        refusal = failure.what();
    }
    SetBusy(false);  // however the run ended, the pointer comes back
    // Must be cleared before close() below, since closeEvent would ignore the close again. The
    // warning comes after it too, as a message box handles events while it is open.
    running_ = false;
    if (refusal) QMessageBox::warning(this, AppTitle, QString::fromStdString(*refusal));
    if (closeAfterRun_) close();
}

void frmMain::Command3_Click() {
    const std::string picked = PickFolder(this, "Select the folder to start with", "");
    // An empty result leaves the folder in the box as it was.
    if (!picked.empty()) Text1->setText(DisplayPath(picked));
}

void frmMain::Command4_Click() {
    // Before the first run there is no log to open.
    if (::access(logPath_.c_str(), F_OK) != 0) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(DisplayPath(logPath_)));
}

RunOptions frmMain::OptionsFromControls() const {
    RunOptions options;
    options.StartFolder = FolderText();
    options.Recursive = Check1->isChecked();
    options.AlbumFromFolder = Check2->isChecked();
    // Read even while Check3 is greyed out, so TopLevelPls can be true when AlbumFromFolder is
    // false.
    options.TopLevelPls = Check3->isChecked();
    options.TagVersion = Option1[0]->isChecked()   ? TagVersion::ID3v1
                         : Option1[1]->isChecked() ? TagVersion::ID3v2
                                                   : TagVersion::None;
    options.LogPath = logPath_;
    return options;
}

std::string frmMain::FolderText() const { return NativePath(Text1->text()); }

void frmMain::StoreLastDir() const { WriteIniValue("LastDir", FolderText(), "", settingsFolder_); }

void frmMain::PlaceShape1() {
    const int width = Picture1Inside->width();
    // The fill is as wide as the bar and only its left edge moves: -100 hides it, 0 fills the bar.
    // With a width of 280 and a position of -25 it starts at -70, so 210 pixels, three quarters,
    // show.
    Shape1->setGeometry(static_cast<int>(std::lround(shape1Left_ * width / 100.0)), 0, width,
                        Picture1Inside->height());
}

}  // namespace korvalin
