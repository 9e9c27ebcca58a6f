#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

#include "id3v2/id3v2_tag.h"
#include "platform/app_files.h"
#include "platform/settings_store.h"
#include "tagging/run_observer.h"
#include "tagging/run_options.h"

class QButtonGroup;
class QCheckBox;
class QCloseEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korvalin {

// The main window: the start folder, the run's options, Start, the run's
// status line, progress bar and busy pointer. It remembers the start folder
// ("LastDir") from one start of the program to the next.
//
// A run holds the interface thread from start to end: the window handles no
// event meanwhile, so a run can be neither cancelled nor started twice, and
// closing the window takes effect when the run has ended.
class frmMain final : public QWidget, public RunObserver {
    Q_OBJECT

  public:
    // The settings file lies in `settingsFolder`; each run appends to the log
    // at `logPath`.
    explicit frmMain(std::string settingsFolder = SettingsFolder(),
                     std::string logPath = LogFilePath(), QWidget* parent = nullptr);
    ~frmMain() override;

    void ShowStatus(const std::string& text) override;
    void ShowProgress(std::int64_t current, std::int64_t last) override;
    void SetBusy(bool on) override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Check2_Click();
    void Command1_Click();
    void Command3_Click();
    void Command4_Click();

    RunOptions OptionsFromControls() const;
    std::string FolderText() const;
    void StoreLastDir() const;
    void PlaceShape1();

    std::string settingsFolder_;
    std::string logPath_;

    QLabel* Label1;
    QLineEdit* Text1;
    QPushButton* Command3;
    std::array<QRadioButton*, 2> Option1;
    QButtonGroup* Option1Group;
    QCheckBox* Check1;
    QCheckBox* Check2;
    QCheckBox* Check3;
    QFrame* Picture1;
    QWidget* Picture1Inside;  // the frame's inner area, which clips the fill
    QWidget* Shape1;
    QLabel* Label2;
    QPushButton* Command4;
    QPushButton* Command1;
    QPushButton* Command2;

    // The ID3v2 tag writer that every ID3v2 run writes through.
    ID3v2Tag axID3;

    double shape1Left_ = -100.0;  // in hundredths of the bar
    bool running_ = false;
    bool closeAfterRun_ = false;
    bool busy_ = false;
};

}  // namespace korvalin
