/*
 * Turns counts and the results of runs and undos into the window's one-line texts. Counts are
 * formatted by GroupedCount, directly or through Counted, which adds the fitting noun. The
 * functions keep no state but a constant locale, so a text depends on the arguments alone.
 */
#include "ui/run_texts.h"

#include <QLocale>

namespace korvalin {

namespace {

// Just the number 1 takes `one`: 0 gives "0 files", 1 gives "1 file".
QString Counted(std::int64_t number, const char* one, const char* many) {
    return GroupedCount(number) + ' ' + (number == 1 ? one : many);
}

// "; the undo record takes 123 MB" for a large record, else nothing.
QString UndoRecordNotice(const RunSummary& summary) {
    // No value means the record isn't worth a notice; the empty text lets SummaryText append the
    // result without a test.
    const auto megabytes = LargeUndoRecordMegabytes(summary);
    if (!megabytes) return {};
    return "; the undo record takes " + GroupedCount(static_cast<std::int64_t>(*megabytes)) + " MB";
}

}  // namespace

QString GroupedCount(std::int64_t number) {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(static_cast<qlonglong>(number));
}

QString ProgressText(std::int64_t current, std::int64_t last, const QString& file) {
    // Places count from 0, so `current` 1233 with `last` 19999 reads "1,234 of 20,000".
    QString text = "Working... " + GroupedCount(current + 1) + " of " + GroupedCount(last + 1);
    // The name alone: the folder is the one the user chose, and the line is short.
    if (!file.isEmpty()) text += ": " + file.section('/', -1);
    return text;
}

QString SummaryText(const RunSummary& summary) {
    return QString(summary.Stopped ? "Stopped: " : "Done: ") +
           Counted(summary.Mp3Files, "file", "files") + ", " + GroupedCount(summary.FilesWritten) +
           " written, " + Counted(summary.ErrorEntries, "error", "errors") +
           UndoRecordNotice(summary);
}

QString UndoSummaryText(const UndoSummary& summary) {
    // Tested before any count is used, since "0 files, 0 playlists" would read like an undo that
    // had found a record.
    if (!summary.RecordFound) return "Nothing to undo: no run on this folder left a record";
    return "Undone: " + Counted(summary.FilesRestored, "file", "files") + ", " +
           Counted(summary.PlaylistsRestored, "playlist", "playlists") + ", " +
           Counted(summary.ErrorEntries, "error", "errors");
}

QString UndoDetailsText(const UndoSummary& summary) {
    if (!summary.RecordFound) return {};
    return "Undid the run of " + QString::fromStdString(summary.RunStarted) + ": " +
           Counted(summary.FilesRestored, "file", "files") + " restored, " +
           GroupedCount(summary.FilesAsBefore) + " already as before, " +
           GroupedCount(summary.FilesLeftAlone) + " left alone (changed since), " +
           Counted(summary.PlaylistsRestored, "playlist", "playlists") + " restored, " +
           Counted(summary.ErrorEntries, "error entry", "error entries");
}

}  // namespace korvalin
