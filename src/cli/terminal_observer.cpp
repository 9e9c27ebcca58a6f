#include "cli/terminal_observer.h"

#include "cli/printable.h"

namespace korvalin {

namespace {
constexpr auto RedrawInterval = std::chrono::milliseconds(100);
}

TerminalObserver::TerminalObserver(bool showProgress, OutputStream& out, std::FILE* err)
    : showProgress_(showProgress), out_(out), err_(err) {}

void TerminalObserver::ShowStatus(const std::string& text) {
    status_ = Printable(text);
    Draw(true);
}

void TerminalObserver::ShowProgress(std::int64_t current, std::int64_t last) {
    current_ = current;
    last_ = last;
    Draw(current == last);
}

void TerminalObserver::SetBusy(bool on) {
    if (!on) ClearLine();
}

void TerminalObserver::Draw(bool force) {
    if (!showProgress_) return;
    // Redrawing for every file would cost more than tagging it.
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < RedrawInterval) return;
    lastDraw_ = now;
    if (current_ >= 0) {
        const std::int64_t total = last_ + 1;
        const std::int64_t done = current_ + 1;
        const long long percent = total > 0 ? done * 100 / total : 100;
        std::fprintf(err_, "\r\033[K%s %lld of %lld (%lld%%)", status_.c_str(),
                     static_cast<long long>(done), static_cast<long long>(total), percent);
    } else {
        std::fprintf(err_, "\r\033[K%s", status_.c_str());
    }
    std::fflush(err_);
    lineShown_ = true;
}

void TerminalObserver::ClearLine() {
    if (!lineShown_) return;
    std::fprintf(err_, "\r\033[K");
    std::fflush(err_);
    lineShown_ = false;
}

void TerminalObserver::WouldChange(const std::string& file,
                                   const std::vector<FieldChange>& changes) {
    ClearLine();
    std::string line = Printable(file) + ":";
    for (const FieldChange& change : changes) {
        line += " " + change.Field + " \"" + Printable(change.OldValue) + "\" -> \"" +
                Printable(change.NewValue) + "\";";
    }
    if (!changes.empty()) line.pop_back();
    line += '\n';
    out_.Write(line);
}

void TerminalObserver::DryRunFailure(const std::string& file, const std::string& message) {
    ClearLine();
    const std::string name = file.empty() ? "korvalin" : Printable(file);
    std::fprintf(err_, "%s: %s\n", name.c_str(), Printable(message).c_str());
}

}  // namespace korvalin
