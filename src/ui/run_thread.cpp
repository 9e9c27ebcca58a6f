/*
 * Runs the work on a std::thread and brings its reports back to the thread the RunThread object
 * lives on. Launch resets the shared state and starts Perform, which hands the work a Relay and
 * then queues End; End joins the thread and emits Finished. Relay's calls are queued to the same
 * object before End, so they are delivered before it. Stopping is a flag that the work reads
 * through StopRequested.
 */
#include "ui/run_thread.h"

#include <chrono>
#include <exception>
#include <utility>

#include "base/error.h"

namespace korvalin {

namespace {

constexpr auto ProgressInterval = std::chrono::milliseconds(50);

}  // namespace

// The observer the run calls on its own thread: it only sets atomics, appends
// to what the run's thread alone writes, and queues calls to the window's
// thread.
class RunThread::Relay final : public RunObserver {
  public:
    explicit Relay(RunThread& owner) : owner_(owner) {}

    void ShowStatus(const std::string& text) override {
        Post([&owner = owner_, text = QString::fromStdString(text)] {
            emit owner.StatusChanged(text);
        });
    }

    void ShowProgress(std::int64_t current, std::int64_t last) override {
        owner_.last_.store(last);
        owner_.current_.store(current);
        const auto now = std::chrono::steady_clock::now();
        // A report dropped here has already stored its values, so a later delivery or End still
        // shows them.
        if (now - lastPosted_ < ProgressInterval) return;
        // While a delivery waits in the queue, it will show the newest values.
        if (owner_.progressQueued_.exchange(true)) return;
        lastPosted_ = now;
        Post([&owner = owner_] {
            // Cleared before the values are read: a report arriving from now on can queue its own
            // delivery, instead of relying on one that has already read older values.
            owner.progressQueued_.store(false);
            owner.EmitProgress();
        });
    }

    void ShowFile(const std::string& path) override {
        const std::lock_guard lock(owner_.fileMutex_);
        owner_.file_ = path;
    }

    void SetBusy(bool on) override {
        Post([&owner = owner_, on] { emit owner.BusyChanged(on); });
    }

    bool StopRequested() override { return owner_.stopRequested_.load(); }

    void ErrorLogged(const std::string& text, const std::string& message) override {
        owner_.outcome_.Errors.push_back({text, message});
    }

  private:
    template <typename Call>
    void Post(Call call) {
        // With the owner as context, the call runs on the owner's thread and Qt discards it if the
        // owner is destroyed first, so the captured reference isn't used after that.
        QMetaObject::invokeMethod(&owner_, std::move(call), Qt::QueuedConnection);
    }

    RunThread& owner_;
    std::chrono::steady_clock::time_point lastPosted_{};
};

RunThread::RunThread(QObject* parent) : QObject(parent) {}

RunThread::~RunThread() {
    stopRequested_.store(true);
    // Destroying a std::thread that is still joinable ends the program.
    if (thread_.joinable()) thread_.join();
}

bool RunThread::Start(RunOptions options, TagObject* id3v2Tag) {
    // The work owns its options, but holds only a pointer to the tag object, which must outlive
    // the run.
    return Launch(
        [options = std::move(options), id3v2Tag](RunObserver& observer, RunOutcome& outcome) {
            outcome.Summary = RunTagging(options, observer, id3v2Tag);
        });
}

bool RunThread::StartUndo(UndoOptions options) {
    return Launch([options = std::move(options)](RunObserver& observer, RunOutcome& outcome) {
        outcome.Undo = UndoLastRun(options, observer);
    });
}

bool RunThread::Launch(Work work) {
    // Stays true until End has joined the thread, so the assignment to `thread_` below never
    // replaces a joinable one, which would end the program.
    if (running_) return false;
    running_ = true;
    outcome_ = {};
    stopRequested_.store(false);
    current_.store(-1);
    last_.store(0);
    progressQueued_.store(false);
    thread_ = std::thread(&RunThread::Perform, this, std::move(work));
    return true;
}

void RunThread::Stop() { stopRequested_.store(true); }

void RunThread::Perform(const Work& work) {
    Relay relay(*this);
    // An exception leaving the thread's function would end the program; those caught here become
    // the refusal text, and End is still queued.
    try {
        work(relay, outcome_);
    } catch (const Failure& failure) {
        outcome_.Refusal = failure.Record().Description;
    } catch (const std::exception& failure) {
        outcome_.Refusal = failure.what();
    }
    QMetaObject::invokeMethod(this, &RunThread::End, Qt::QueuedConnection);
}

void RunThread::End() {
    // Joining first makes everything the run's thread wrote visible here.
    thread_.join();
    // Cleared before Finished, so that a slot on that signal may start the next run.
    running_ = false;
    if (current_.load() >= 0) EmitProgress();
    emit Finished();
}

void RunThread::EmitProgress() {
    QString file;
    {
        // Copied under the lock and emitted outside it, so slots don't hold up ShowFile on the
        // run's thread.
        const std::lock_guard lock(fileMutex_);
        file = QString::fromStdString(file_);
    }
    emit ProgressChanged(current_.load(), last_.load(), file);
}

}  // namespace korvalin
