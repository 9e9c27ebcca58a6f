#include "ui/native_path.h"

#include <QFile>
#include <QStringList>

#include "base/error.h"
#include "platform/file_access.h"

namespace korvalin {

namespace {

// The entry of `folder` (bytes, empty for the current folder) whose name shows
// as `shown`; `shown` as UTF-8 when there is none.
std::string NameOnDisk(const std::string& folder, const QString& shown) {
    try {
        for (const FolderEntry& entry : FolderHandle::Open(folder.empty() ? "." : folder).List()) {
            if (QFile::decodeName(entry.Name.c_str()) == shown) return entry.Name;
        }
    } catch (const Failure&) {
        // A folder that cannot be listed holds no name to find.
    }
    return QFile::encodeName(shown).toStdString();
}

}  // namespace

QString DisplayPath(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string NativePath(const QString& path) {
    if (!path.contains(QChar::ReplacementCharacter)) return QFile::encodeName(path).toStdString();
    std::string result;
    const QStringList names = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0) result += '/';
        const QString& name = names[i];
        result += name.contains(QChar::ReplacementCharacter)
                      ? NameOnDisk(result, name)
                      : QFile::encodeName(name).toStdString();
    }
    return result;
}

}  // namespace korvalin
