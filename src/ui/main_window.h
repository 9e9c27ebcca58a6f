#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "id3v2/id3v2_tag.h"
#include "platform/app_files.h"
#include "settings/settings_store.h"
#include "tagging/run_options.h"
#include "tagging/tag_object.h"
#include "ui/window_settings.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QCloseEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QPushButton;
class QRadioButton;

namespace korvalin {

class RunThread;

// The main window: the start folder, the run's options, Start, the run's
// status line, progress bar and busy pointer. It remembers the start folder
// ("LastDir"), the tag and the options from one start of the program to the
// next.
//
// A run works on a thread of its own (RunThread), so the window keeps
// painting and answering meanwhile. During a run the folder, the options and
// Start are disabled, so that a run is never started twice, and Start becomes
// Stop, which ends the run after the file at hand. Closing the window during a
// run asks whether to stop it; the window then closes once the run has ended.
// After a run with errors, the window grows to list the run's error entries.
//
// The window's context menu holds "Undo last run", which puts back what the
// last run on the folder in the box changed, after asking; it works on the
// run's thread like a run, with the same busy state, summary and error list.
// Start is disabled meanwhile, and closing the window waits for the undo's
// end; only the session's end stops it early.
class MainWindow final : public QWidget {
    Q_OBJECT

  public:
    // The settings file lies in `settingsFolder`; each run appends to the log
    // at `logPath` and keeps what undoes it beside that log.
    explicit MainWindow(std::string settingsFolder = SettingsFolder(),
                        std::string logPath = LogFilePath(), QWidget* parent = nullptr);
    ~MainWindow() override;

    // Moves the progress bar's fill to the place `current` of a list whose
    // last index is `last`.
    void ShowProgress(std::int64_t current, std::int64_t last);

    bool Running() const;

  public slots:
    // Closes the window without asking, as when the session ends: a run going
    // on is stopped after the file at hand and the window closes when it has
    // ended.
    void StopAndClose();

  signals:
    // A run ended, or could not start (after its message was answered).
    void RunEnded();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void AlbumFromFolderToggled();
    void StartClicked();
    void PickFolderClicked();
    void ViewLogClicked();
    void AskAndUndo();

    void StartRun();
    void StartUndo(const std::string& folder);
    void OnRunFinished();
    void ShowSummary(const QString& text, const QString& details);
    // `stoppable`: Start becomes Stop; else it is disabled until the end.
    void SetRunning(bool on, bool stoppable = true);
    void SetBusy(bool on);
    void ShowErrors(bool on);
    void ApplyChoices(const WindowChoices& choices);
    WindowChoices ChoicesFromControls() const;
    RunOptions OptionsFromControls() const;
    // The folder box's path; with `expandHome`, a leading "~" is the home folder.
    std::string FolderText(bool expandHome) const;
    void StoreChoices() const;
    void PlaceProgressFill();

    std::string settingsFolder_;
    std::string logPath_;

    QLabel* folderLabel_;
    QLineEdit* folderBox_;
    QPushButton* pickFolderButton_;
    QRadioButton* id3v1Button_;
    QRadioButton* id3v2Button_;
    QButtonGroup* tagButtons_;  // makes the two tag choices exclusive
    QCheckBox* recursiveBox_;
    QCheckBox* albumFromFolderBox_;
    QCheckBox* topLevelPlaylistsBox_;
    QFrame* progressBar_;
    QWidget* progressArea_;  // the bar's inner area, which clips the fill
    QWidget* progressFill_;
    QLabel* statusLine_;
    QPushButton* viewLogButton_;
    QPushButton* startButton_;
    QPushButton* closeButton_;
    QLabel* errorListLabel_;  // the caption of the error list
    QListWidget* errorList_;  // the error entries of the last run
    QAction* undoAction_;     // in the window's context menu

    QSize compactSize_;     // the window without the error list
    QSize withErrorsSize_;  // and with it

    // The ID3v2 tag writer that every ID3v2 run writes through; only the
    // run's thread uses it while a run goes on, and Start is disabled then.
    Id3v2Tag id3v2Writer_;
    TagObjectFor<Id3v2Tag> id3v2Object_{id3v2Writer_};
    // After the writer: a run going on when the window goes ends before it.
    std::unique_ptr<RunThread> run_;

    double progressFillLeft_ = -100.0;  // in hundredths of the bar
    bool closeAfterRun_ = false;
    bool busy_ = false;
    bool undoing_ = false;                // the work going on is an undo
    QPointer<QMessageBox> stopQuestion_;  // open while the user is asked
    QPointer<QMessageBox> undoQuestion_;  // likewise, whether to undo
};

}  // namespace korvalin
