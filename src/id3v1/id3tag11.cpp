#include "id3v1/id3tag11.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <utility>

#include "id3v1/id3v1_genres.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace korvalin {

namespace {

constexpr const char* Source = "ID3tag11";
constexpr off_t BlockSize = static_cast<off_t>(Id3v1BlockSize);

std::string TrimmedText(const std::string& value) { return LeftChars(Trim(value), Id3v1TextWidth); }

struct OpenedFile {
    UniqueFd Fd;
    off_t Length = 0;
};

// Opens `path` when it is a regular file; nothing when the open fails or the
// path names a folder, device, FIFO or socket, none of which holds a tag.
// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it changes
// nothing for regular files.
std::optional<OpenedFile> OpenRegularFile(const std::string& path, int flags) {
    UniqueFd fd = OpenFd(path, flags | O_NONBLOCK);
    if (!fd) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return OpenedFile{std::move(fd), info.st_size};
}

// The last 128 bytes of a file at least that long.
Id3v1Block ReadLastBlock(int fd, off_t length, const std::string& path) {
    Id3v1Block block{};
    std::size_t done = 0;
    while (done < block.size()) {
        const ssize_t count = ::pread(fd, block.data() + done, block.size() - done,
                                      length - BlockSize + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw FileSystemFailure(Source, "Cannot read the tag of", path, errno);
        if (count == 0) {
            throw Failure(errors::FileSystem, Source,
                          "Cannot read the tag of " + path + ": the file became shorter");
        }
        done += static_cast<std::size_t>(count);
    }
    return block;
}

// One write of the whole block, so that a failure never leaves it split over
// two places; a short write is a failure like any other.
void WriteBlock(const OpenedFile& file, const Id3v1Block& block, off_t offset,
                const std::string& path) {
    ssize_t count = 0;
    do {
        count = ::pwrite(file.Fd.Get(), block.data(), block.size(), offset);
    } while (count < 0 && errno == EINTR);
    if (count < 0) throw FileSystemFailure(Source, "Cannot write the tag of", path, errno);
    if (static_cast<std::size_t>(count) != block.size()) {
        throw Failure(errors::FileSystem, Source,
                      "Cannot write the tag of " + path + ": only " + std::to_string(count) +
                          " of " + std::to_string(block.size()) + " bytes were written");
    }
}

// Claims the disk space for a block appended at `offset` before anything is
// written, so that a full disk refuses the tag instead of taking part of it.
// The file's length does not change; file systems that cannot reserve space
// go on to the write, which is undone if it falls short.
void ReserveBlock(const OpenedFile& file, off_t offset, const std::string& path) {
    if (::fallocate(file.Fd.Get(), FALLOC_FL_KEEP_SIZE, offset, BlockSize) == 0) return;
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return;
    throw FileSystemFailure(Source, "Cannot make room for the tag of", path, errno);
}

}  // namespace

ID3tag11::ID3tag11() { Clear(); }

std::string ID3tag11::Album() const { return fields_.Album; }
void ID3tag11::Album(const std::string& sAlbum) { fields_.Album = TrimmedText(sAlbum); }

std::string ID3tag11::Artist() const { return fields_.Artist; }
void ID3tag11::Artist(const std::string& sArtist) { fields_.Artist = TrimmedText(sArtist); }

std::string ID3tag11::Comment() const { return fields_.Comment; }
void ID3tag11::Comment(const std::string& sComment) { fields_.Comment = TrimmedText(sComment); }

bool ID3tag11::FileExists() const { return fileExists_; }

std::string ID3tag11::FileName() const { return fileName_; }

// Binding probes the file: readable and writable, else readable only, then
// reads its tag. One open answers both probes when the file may be written,
// as nearly every file in a collection may. Failing probes are answers, not
// errors; only a failure inside Read is raised.
void ID3tag11::FileName(const std::string& sPath) {
    readAtBinding_.reset();
    std::string path = Trim(sPath);
    std::optional<OpenedFile> probe;
    bool writable = false;
    if (!path.empty()) {
        probe = OpenRegularFile(path, O_RDWR);
        writable = probe.has_value();
        if (!probe) probe = OpenRegularFile(path, O_RDONLY);
    }
    if (!probe) {
        fileName_.clear();
        fileExists_ = false;
        readOnly_ = false;
        return;
    }
    fileName_ = std::move(path);
    fileExists_ = true;
    readOnly_ = !writable;
    ReadOpened(probe->Fd.Get(), probe->Length);
    // Read called next (as it is for every file of a run) takes this result
    // instead of opening the file again.
    readAtBinding_ = ReadResult{fields_, hasTag_};
}

std::int32_t ID3tag11::Genre() const { return fields_.Genre; }

// The genre is kept in 16 bits; a value that does not fit is refused whole.
void ID3tag11::Genre(std::int32_t lGenre) {
    if (lGenre < std::numeric_limits<std::int16_t>::min() ||
        lGenre > std::numeric_limits<std::int16_t>::max()) {
        throw Failure(errors::Overflow, Source, "Overflow");
    }
    fields_.Genre = static_cast<std::int16_t>(lGenre);
}

std::string ID3tag11::Genre_str() const { return std::string(Id3v1GenreName(fields_.Genre)); }

bool ID3tag11::HasID3tag() const { return hasTag_; }

std::string ID3tag11::Song() const { return fields_.Song; }
void ID3tag11::Song(const std::string& sName) { fields_.Song = TrimmedText(sName); }

bool ID3tag11::ReadOnly() const { return readOnly_; }

// Year and SongNumber take an int so that a value beyond 16 bits is stored as
// 0 like any other out-of-range value instead of wrapping into range.
std::int16_t ID3tag11::SongNumber() const { return fields_.SongNumber; }
void ID3tag11::SongNumber(int iSongNumber) {
    fields_.SongNumber =
        static_cast<std::int16_t>(iSongNumber >= 0 && iSongNumber <= 255 ? iSongNumber : 0);
}

std::int16_t ID3tag11::Year() const { return fields_.Year; }
void ID3tag11::Year(int iYear) {
    fields_.Year = static_cast<std::int16_t>(iYear >= 0 && iYear <= 9999 ? iYear : 0);
}

bool ID3tag11::Read() {
    if (readAtBinding_) {
        fields_ = readAtBinding_->Fields;
        hasTag_ = readAtBinding_->HasTag;
        readAtBinding_.reset();
        return hasTag_;
    }
    if (!fileExists_) {
        Clear();
        hasTag_ = false;
        return false;
    }
    const std::optional<OpenedFile> file = OpenRegularFile(fileName_, O_RDONLY);
    return ReadOpened(file ? file->Fd.Get() : -1, file ? file->Length : 0);
}

bool ID3tag11::ReadOpened(int fd, long long length) {
    Clear();
    hasTag_ = false;
    if (fd < 0 || length < BlockSize) return false;
    std::optional<Id3v1Fields> fields =
        ParseId3v1Block(ReadLastBlock(fd, static_cast<off_t>(length), fileName_));
    if (!fields) return false;
    fields_ = std::move(*fields);
    hasTag_ = true;
    return true;
}

// Overwrites the tag in place when the file has one, else appends a block. A
// file shorter than one block is not an MP3 file worth tagging and stays as it is.
bool ID3tag11::Save() {
    readAtBinding_.reset();
    if (!fileExists_ || readOnly_) return false;
    std::optional<OpenedFile> file = OpenRegularFile(fileName_, O_RDWR);
    if (!file || file->Length < BlockSize) return false;
    const off_t offset = HasId3v1Marker(ReadLastBlock(file->Fd.Get(), file->Length, fileName_))
                             ? file->Length - BlockSize
                             : file->Length;
    // The comment then reads back what the block holds.
    if (fields_.SongNumber > 0)
        fields_.Comment = LeftChars(fields_.Comment, Id3v1ShortCommentWidth);
    const bool appending = offset == file->Length;
    if (appending) ReserveBlock(*file, offset, fileName_);
    try {
        WriteBlock(*file, RenderId3v1Block(fields_), offset, fileName_);
    } catch (...) {
        // Part of an appended block would sit in the audio as noise: cut it off.
        if (appending) (void)!::ftruncate(file->Fd.Get(), file->Length);
        throw;
    }
    if (file->Fd.Close() != 0)
        throw FileSystemFailure(Source, "Cannot write the tag of", fileName_, errno);
    hasTag_ = true;
    return true;
}

// Cuts the block off only after checking that the file still ends with one.
// The fields keep the removed tag's values.
bool ID3tag11::RemoveTag() {
    readAtBinding_.reset();
    if (!fileExists_ || readOnly_ || !hasTag_) return false;
    const std::optional<OpenedFile> file = OpenRegularFile(fileName_, O_RDWR);
    if (!file || file->Length < BlockSize) return false;
    if (!HasId3v1Marker(ReadLastBlock(file->Fd.Get(), file->Length, fileName_))) return false;
    if (::ftruncate(file->Fd.Get(), file->Length - BlockSize) != 0) return false;
    hasTag_ = false;
    return true;
}

void ID3tag11::Clear() { fields_ = Id3v1Fields{}; }

}  // namespace korvalin
