/*
 * Shows a run or an undo on the terminal: a progress line redrawn in place on the error stream,
 * failures beside it, and the dry run's report on the output stream. Status and progress calls
 * store their values and then ask Draw to show them, so a redraw skipped for being too soon loses
 * nothing. Whatever prints a whole line calls ClearLine first, and the progress line returns with
 * the next Draw.
 */
#include "cli/terminal_observer.h"

#include "cli/console.h"
#include "cli/json.h"
#include "cli/printable.h"
#include "cli/progress_line.h"
#include "cli/signals.h"

namespace korvalin {

namespace {
constexpr auto RedrawInterval = std::chrono::milliseconds(100);
// A rate measured over less time than this jumps about too much to show.
constexpr auto RateWarmUp = std::chrono::seconds(1);
constexpr int DefaultColumns = 80;
}  // namespace

TerminalObserver::TerminalObserver(const TerminalOptions& options, OutputStream& out,
                                   std::FILE* err)
    : options_(options), out_(out), err_(err) {}

void TerminalObserver::ShowStatus(const std::string& text) {
    status_ = Printable(text);
    Draw(true);
}

void TerminalObserver::ShowProgress(std::int64_t current, std::int64_t last) {
    current_ = current;
    last_ = last;
    // The first report only starts the clock, and its file is not counted. If it came with
    // `current` 0, rateStartDone_ is 1; a report with `current` 40 two seconds later gives (41 -
    // 1) / 2 = 20 files a second.
    if (rateStartDone_ < 0) {
        rateStart_ = std::chrono::steady_clock::now();
        rateStartDone_ = current + 1;
    }
    // The last file is drawn even within the redraw interval, otherwise the line could end short
    // of the total.
    Draw(current == last);
}

void TerminalObserver::SetBusy(bool on) {
    if (!on) ClearLine();
}

bool TerminalObserver::StopRequested() { return StopSignals::Received() != 0; }

// The call inside needs its namespace: this member hides the free function of the same name.
int TerminalObserver::TerminalColumns() const {
    // Asked at each redraw, so that the line follows a resized window.
    const int columns = korvalin::TerminalColumns(err_);
    return columns > 0 ? columns : DefaultColumns;
}

void TerminalObserver::Draw(bool force) {
    if (!options_.ShowProgress) return;
    // Redrawing for every file would cost more than tagging it.
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < RedrawInterval) return;
    lastDraw_ = now;
    Progress progress{.Status = status_};
    if (current_ >= 0) {
        progress.Done = current_ + 1;
        progress.Total = last_ + 1;
        const std::chrono::duration<double> elapsed = now - rateStart_;
        if (elapsed >= RateWarmUp && progress.Done > rateStartDone_) {
            progress.Rate = static_cast<double>(progress.Done - rateStartDone_) / elapsed.count();
        }
    }
    const int columns = TerminalColumns();
    std::fprintf(err_, "%s%s", LineEraser(err_, columns).c_str(),
                 ProgressLine(progress, columns).c_str());
    // The line has no newline at its end, so a buffered stream could hold it back without this.
    std::fflush(err_);
    lineShown_ = true;
}

void TerminalObserver::ClearLine() {
    if (!lineShown_) return;
    std::fprintf(err_, "%s", LineEraser(err_, TerminalColumns()).c_str());
    std::fflush(err_);
    lineShown_ = false;
}

void TerminalObserver::PrintFailure(const std::string& file, const std::string& message) {
    ClearLine();
    if (file.empty()) {
        std::fprintf(err_, "korvalin: %s\n", Printable(message).c_str());
    } else {
        std::fprintf(err_, "korvalin: %s: %s\n", Printable(file).c_str(),
                     Printable(message).c_str());
    }
}

void TerminalObserver::ErrorLogged(const std::string& text, const std::string& message) {
    if (options_.ReportErrors) PrintFailure(text, message);
}

// Text gives one line per file, such as `a.mp3: Title "x" -> "y"; Album "p" -> "q"`, while JSON
// gives one object per changed field, repeating the file's name. Without changes, JSON therefore
// adds nothing.
void TerminalObserver::WouldChange(const std::string& file,
                                   const std::vector<FieldChange>& changes) {
    ClearLine();
    std::string lines;
    if (options_.Json) {
        const std::string name = JsonString(file);
        for (const FieldChange& change : changes) {
            lines += "{\"file\": " + name + ", \"field\": " + JsonString(change.Field) +
                     ", \"old\": " + JsonString(change.OldValue) +
                     ", \"new\": " + JsonString(change.NewValue) + "}\n";
        }
    } else {
        lines = Printable(file) + ":";
        for (const FieldChange& change : changes) {
            lines += " " + change.Field + " \"" + Printable(change.OldValue) + "\" -> \"" +
                     Printable(change.NewValue) + "\";";
        }
        // Drops the semicolon after the last change; without a change the last character is the
        // colon, which stays.
        if (!changes.empty()) lines.pop_back();
        lines += '\n';
    }
    out_.Write(lines);
}

void TerminalObserver::WouldRestore(const std::string& path) {
    ClearLine();
    out_.Write(options_.Json ? "{\"restore\": " + JsonString(path) + "}\n"
                             : "would restore " + Printable(path) + "\n");
}

void TerminalObserver::DryRunFailure(const std::string& file, const std::string& message) {
    // The dry run's failures are its report, so --quiet keeps them.
    PrintFailure(file, message);
}

}  // namespace korvalin
