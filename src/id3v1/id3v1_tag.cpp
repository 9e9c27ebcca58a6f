#include "id3v1/id3v1_tag.h"

#include <cerrno>
#include <limits>
#include <optional>
#include <utility>

#include "base/error.h"
#include "base/text.h"
#include "id3v1/id3v1_genres.h"
#include "platform/file_access.h"

namespace korvalin {

namespace {

constexpr const char* Source = "ID3tag11";
constexpr std::uint64_t BlockSize = Id3v1BlockSize;

std::string TrimmedText(const std::string& value) { return LeftChars(Trim(value), Id3v1TextWidth); }

// The file named by `path`; nothing when it cannot be opened or is not a
// regular file (a folder, device, pipe or socket holds no tag).
std::optional<FileHandle> OpenByName(const std::string& path, FileAccess access) {
    if (path.empty()) return std::nullopt;
    try {
        return FileHandle::Open(path, access);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

// The last 128 bytes of a file at least that long.
Id3v1Block ReadLastBlock(const FileHandle& file, std::uint64_t length) {
    Id3v1Block block{};
    if (file.ReadAt(length - BlockSize, block.data(), block.size()) != block.size()) {
        throw Failure(errors::FileSystem, Source,
                      "Cannot read the tag of " + file.Path() + ": the file became shorter");
    }
    return block;
}

}  // namespace

Id3v1Tag::Id3v1Tag() { Clear(); }

std::string Id3v1Tag::Album() const { return fields_.Album; }
void Id3v1Tag::Album(const std::string& album) { fields_.Album = TrimmedText(album); }

std::string Id3v1Tag::Artist() const { return fields_.Artist; }
void Id3v1Tag::Artist(const std::string& artist) { fields_.Artist = TrimmedText(artist); }

std::string Id3v1Tag::Comment() const { return fields_.Comment; }
void Id3v1Tag::Comment(const std::string& comment) { fields_.Comment = TrimmedText(comment); }

bool Id3v1Tag::FileExists() const { return fileExists_; }

std::string Id3v1Tag::FileName() const { return fileName_; }

// Binding probes the file: readable and writable, else readable only, then
// reads its tag. One open answers both probes when the file may be written,
// as nearly every file in a collection may. Failing probes are answers, not
// errors; only a failure inside Read is raised. The name is taken as it is
// spelled: blanks around it are part of it.
void Id3v1Tag::FileName(const std::string& path) {
    bound_.reset();
    readAtBinding_.reset();
    std::optional<FileHandle> probe = OpenByName(path, FileAccess::ReadWriteIfAllowed);
    if (!probe) {
        fileName_.clear();
        fileExists_ = false;
        readOnly_ = false;
        return;
    }
    Bind(*probe);
}

void Id3v1Tag::BindFile(FileHandle file) {
    readAtBinding_.reset();
    bound_ = std::move(file);
    Bind(*bound_);
}

void Id3v1Tag::Bind(const FileHandle& file) {
    fileName_ = file.Path();
    fileExists_ = true;
    readOnly_ = !file.Writable();
    ReadOpened(&file);
    // Read called next (as it is for every file of a run) takes this result
    // instead of reading the file again.
    readAtBinding_ = ReadResult{fields_, hasTag_};
}

std::int32_t Id3v1Tag::Genre() const { return fields_.Genre; }

// The genre is kept in 16 bits; a value that does not fit is refused whole.
void Id3v1Tag::Genre(std::int32_t genre) {
    if (genre < std::numeric_limits<std::int16_t>::min() ||
        genre > std::numeric_limits<std::int16_t>::max()) {
        throw Failure(errors::Overflow, Source, "Overflow");
    }
    fields_.Genre = static_cast<std::int16_t>(genre);
}

std::string Id3v1Tag::GenreName() const { return std::string(Id3v1GenreName(fields_.Genre)); }

bool Id3v1Tag::HasTag() const { return hasTag_; }

std::string Id3v1Tag::Song() const { return fields_.Song; }
void Id3v1Tag::Song(const std::string& song) { fields_.Song = TrimmedText(song); }

bool Id3v1Tag::ReadOnly() const { return readOnly_; }

// Year and SongNumber take an int so that a value beyond 16 bits is stored as
// 0 like any other out-of-range value instead of wrapping into range.
std::int16_t Id3v1Tag::SongNumber() const { return fields_.SongNumber; }
void Id3v1Tag::SongNumber(int songNumber) {
    fields_.SongNumber =
        static_cast<std::int16_t>(songNumber >= 0 && songNumber <= 255 ? songNumber : 0);
}

std::int16_t Id3v1Tag::Year() const { return fields_.Year; }
void Id3v1Tag::Year(int year) {
    fields_.Year = static_cast<std::int16_t>(year >= 0 && year <= 9999 ? year : 0);
}

bool Id3v1Tag::Read() {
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
    if (bound_) return ReadOpened(&*bound_);
    const std::optional<FileHandle> file = OpenByName(fileName_, FileAccess::Read);
    return ReadOpened(file ? &*file : nullptr);
}

bool Id3v1Tag::ReadOpened(const FileHandle* file) {
    Clear();
    hasTag_ = false;
    if (file == nullptr) return false;
    const std::uint64_t length = file->Status().Size;
    if (length < BlockSize) return false;
    std::optional<Id3v1Fields> fields =
        ParseId3v1Block(UnderSource(Source, [&] { return ReadLastBlock(*file, length); }));
    if (!fields) return false;
    fields_ = std::move(*fields);
    hasTag_ = true;
    return true;
}

// The bound file for writing: the one the run handed over, or the named one
// opened anew.
std::optional<FileHandle> Id3v1Tag::OpenForWriting() {
    if (bound_) return std::move(bound_);
    return OpenByName(fileName_, FileAccess::ReadWrite);
}

// Overwrites the tag in place when the file has one, else appends a block. A
// file shorter than one block is not an MP3 file worth tagging and stays as it is.
bool Id3v1Tag::Save() {
    return UnderSource(Source, [&] { return SaveToFile(); });
}

bool Id3v1Tag::SaveToFile() {
    readAtBinding_.reset();
    if (!fileExists_ || readOnly_) return false;
    std::optional<FileHandle> file = OpenForWriting();
    if (!file) return false;
    const std::uint64_t length = file->CurrentSize();
    if (length < BlockSize) return false;
    const Id3v1Block last = ReadLastBlock(*file, length);
    const std::uint64_t offset = HasId3v1Marker(last) ? length - BlockSize : length;
    // The comment then reads back what the block holds.
    if (fields_.SongNumber > 0)
        fields_.Comment = LeftChars(fields_.Comment, Id3v1ShortCommentWidth);
    const bool appending = offset == length;
    // Claims the space first, so that a full disk refuses the tag instead of
    // taking part of it.
    if (appending) file->Reserve(offset, BlockSize);
    try {
        const Id3v1Block block = RenderId3v1Block(fields_);
        const std::string_view bytes(block.data(), block.size());
        if (undo_ != nullptr) {
            undo_->EndChanging(
                length, appending ? std::string_view() : std::string_view(last.data(), last.size()),
                bytes);
        }
        file->WriteAt(offset, bytes);
    } catch (...) {
        // Part of an appended block would sit in the audio as noise: cut it off.
        if (appending) {
            try {
                file->Truncate(length);
            } catch (...) {
            }
        }
        throw;
    }
    file->Close();
    hasTag_ = true;
    return true;
}

// Cuts the block off only after checking that the file still ends with one.
// The fields keep the removed tag's values.
bool Id3v1Tag::RemoveTag() {
    readAtBinding_.reset();
    if (!fileExists_ || readOnly_ || !hasTag_) return false;
    std::optional<FileHandle> file = OpenForWriting();
    if (!file) return false;
    const std::uint64_t length = file->CurrentSize();
    if (length < BlockSize) return false;
    if (!HasId3v1Marker(ReadLastBlock(*file, length))) return false;
    try {
        file->Truncate(length - BlockSize);
    } catch (const Failure&) {
        return false;
    }
    hasTag_ = false;
    return true;
}

std::string Id3v1Tag::StoredText(const std::string& value) {
    return Id3v1StoredText(TrimmedText(value));
}

void Id3v1Tag::Clear() { fields_ = Id3v1Fields{}; }

}  // namespace korvalin
