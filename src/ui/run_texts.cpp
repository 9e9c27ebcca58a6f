#include "ui/run_texts.h"

#include <QLocale>

namespace korvalin {

namespace {

QString Counted(std::int64_t number, const char* one, const char* many) {
    return GroupedCount(number) + ' ' + (number == 1 ? one : many);
}

}  // namespace

QString GroupedCount(std::int64_t number) {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(static_cast<qlonglong>(number));
}

QString ProgressText(std::int64_t current, std::int64_t last, const QString& file) {
    QString text = "Working... " + GroupedCount(current + 1) + " of " + GroupedCount(last + 1);
    // The name alone: the folder is the one the user chose, and the line is short.
    if (!file.isEmpty()) text += ": " + file.section('/', -1);
    return text;
}

QString SummaryText(const RunSummary& summary) {
    return QString(summary.Stopped ? "Stopped: " : "Done: ") +
           Counted(summary.Mp3Files, "file", "files") + ", " + GroupedCount(summary.FilesWritten) +
           " written, " + Counted(summary.ErrorEntries, "error", "errors");
}

}  // namespace korvalin
