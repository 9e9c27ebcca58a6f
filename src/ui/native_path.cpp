#include "ui/native_path.h"

#include <dirent.h>

#include <QFile>
#include <QStringList>
#include <memory>

namespace korvalin {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// The entry of `folder` (bytes, empty for the current folder) whose name shows
// as `shown`; `shown` as UTF-8 when there is none.
std::string NameOnDisk(const std::string& folder, const QString& shown) {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (dir) {
        while (const dirent* entry = ::readdir(dir.get())) {
            if (QFile::decodeName(entry->d_name) == shown) return entry->d_name;
        }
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
