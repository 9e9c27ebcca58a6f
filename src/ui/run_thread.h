#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tagging/run_options.h"
#include "tagging/run_tagging.h"
#include "tagging/tag_object.h"
#include "tagging/undo_last_run.h"

namespace korvalin {

// One error entry of a run, as the run logged it.
struct LoggedError {
    std::string Text;     // what failed, mostly the file's path
    std::string Message;  // why
};

// How a run, or an undo of one, ended.
struct RunOutcome {
    RunSummary Summary;
    // Set when the work was an undo: what it did (Summary stays empty then).
    std::optional<UndoSummary> Undo;
    std::vector<LoggedError> Errors;
    // Set when the run could not start at all (nothing was touched).
    std::optional<std::string> Refusal;
};

// Runs one tagging run, or one undo of the last run, on a thread of its own,
// so that the window keeps painting and answering while it goes on. What the
// run reports reaches the window as queued signals on the window's thread;
// nothing here touches a widget from the run's thread. Progress is passed on
// at most every 50 ms, so that a large collection does not flood the event
// queue, and the last progress always arrives before Finished.
//
// Destroying the object while a run goes on asks the run to stop and waits
// for the file at hand: the run still closes its log block and writes its
// playlists, and nothing it uses goes away under it.
class RunThread final : public QObject {
    Q_OBJECT

  public:
    explicit RunThread(QObject* parent = nullptr);
    ~RunThread() override;
    RunThread(const RunThread&) = delete;
    RunThread& operator=(const RunThread&) = delete;

    // Starts a run; false (and nothing started) while one is going on.
    // `id3v2Tag` is used by the run's thread alone until Finished.
    bool Start(RunOptions options, TagObject* id3v2Tag);
    // Starts undoing the last run on options.StartFolder; false (and nothing
    // started) while a run or an undo is going on.
    bool StartUndo(UndoOptions options);

    // Asks the run to stop before its next file.
    void Stop();

    bool Running() const { return running_; }

    // Valid once Finished has been emitted, until the next Start.
    const RunOutcome& Outcome() const { return outcome_; }

  signals:
    void StatusChanged(const QString& text);
    // The place `current` in the run's list, whose last index is `last`, and
    // the file at that place.
    void ProgressChanged(qint64 current, qint64 last, const QString& file);
    void BusyChanged(bool on);
    void Finished();

  private:
    class Relay;

    // The work of a run or an undo, on the run's thread: it reports to the
    // observer and records its result in the outcome.
    using Work = std::function<void(RunObserver& observer, RunOutcome& outcome)>;

    bool Launch(Work work);
    void Perform(const Work& work);
    void End();
    void EmitProgress();

    std::thread thread_;
    bool running_ = false;  // the window's thread only
    // Written by the run's thread only; read by the window's thread once that
    // thread has been joined.
    RunOutcome outcome_;

    std::atomic<bool> stopRequested_ = false;
    // The latest progress (-1: none yet), and whether a delivery is queued.
    std::atomic<std::int64_t> current_ = -1;
    std::atomic<std::int64_t> last_ = 0;
    std::atomic<bool> progressQueued_ = false;
    // The file at the latest progress; the two threads take turns under the lock.
    std::mutex fileMutex_;
    std::string file_;
};

}  // namespace korvalin
