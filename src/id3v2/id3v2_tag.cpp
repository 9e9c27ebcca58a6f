#include "id3v2/id3v2_tag.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "base/error.h"
#include "id3v2/frame_texts.h"
#include "id3v2/mpeg_frames.h"
#include "id3v2/tag_layout.h"
#include "id3v2/taglib_bridge.h"
#include "id3v2/text_frame.h"
#include "platform/app_files.h"
#include "platform/file_access.h"

namespace korvalin {

namespace {

using id3v2::RawFrame;

const std::string Source = "ID3v2Tag";  // names this writer in the run log
constexpr std::array<const char*, 3> FrameIds = {"TPE1", "TIT2", "TALB"};

// One read at the start of a file takes in most tags and the audio after them.
constexpr std::size_t FirstRead = 16 * 1024;
// How much audio after the tag must show MPEG frames.
constexpr std::size_t AudioProbe = 8 * 1024;
// A single write() within one page reaches the file whole, even when the
// process is killed during it.
constexpr std::size_t PageSize = 4096;
// A read buffer larger than this is not kept from one file to the next.
constexpr std::size_t KeptBufferSize = 1024 * 1024;

struct TextChange {
    const char* FrameId;
    const std::string* Value;  // as set
    std::u16string Text;       // as stored: empty removes the frame
};

// The ID3v2 tag at the start of a file, as stored; both views lie in the
// read buffer.
struct FileStart {
    id3v2::TagHeader Header;
    std::string_view Region;     // empty when the file has no tag
    std::string_view Following;  // what was read after it
};

// Reads up to `length` bytes at `offset` into `buffer` from `at` on, growing
// the buffer when needed; gives the number read (less at the end of the file).
std::size_t ReadAt(const FileHandle& file, std::uint64_t offset, std::size_t length,
                   std::string& buffer, std::size_t at) {
    // The buffer only grows, so that reading file after file fills no memory.
    if (buffer.size() < at + length) buffer.resize(at + length);
    return file.ReadAt(offset, buffer.data() + at, length);
}

// The start of a file as its first `read` bytes in `buffer` hold it.
FileStart StartIn(std::string_view buffer, std::size_t read) {
    const std::string_view bytes = buffer.substr(0, read);
    const id3v2::TagHeader header = id3v2::ParseTagHeader(bytes);
    return {header, bytes.substr(0, header.RegionSize), bytes.substr(header.RegionSize)};
}

// Reads the tag into `buffer` and checks that MPEG audio follows it: a file
// that is anything else keeps its bytes, whatever its name says.
FileStart ReadFileStart(const FileHandle& file, std::string& buffer) {
    const std::string& path = file.Path();
    // A buffer that a tag with big pictures made large is let go.
    if (buffer.size() > KeptBufferSize) std::string().swap(buffer);
    const std::uint64_t size = file.Status().Size;
    std::size_t got = ReadAt(
        file, 0, static_cast<std::size_t>(std::min<std::uint64_t>(size, FirstRead)), buffer, 0);
    const id3v2::TagHeader header = id3v2::ParseTagHeader(std::string_view(buffer.data(), got));
    if (!header.Readable || header.RegionSize > size) {
        throw Failure(errors::InvalidFileFormat, Source,
                      "The ID3v2 tag of " + path + " is damaged or of an unknown version");
    }
    const std::uint64_t wanted = std::min<std::uint64_t>(size, header.RegionSize + AudioProbe);
    if (got < wanted) {
        got += ReadAt(file, got, static_cast<std::size_t>(wanted - got), buffer, got);
    }
    const std::string_view bytes(buffer.data(), got);
    if (bytes.size() < header.RegionSize) {
        throw Failure(errors::InvalidFileFormat, Source, "Not an MPEG audio file: " + path);
    }
    // The common case is answered directly; anything else is left to TagLib.
    const std::string_view audio = bytes.substr(header.RegionSize);
    if (!id3v2::StartsWithMpegFrames(audio) && !id3v2::StartsMpegAudio(audio)) {
        throw Failure(errors::InvalidFileFormat, Source, "Not an MPEG audio file: " + path);
    }
    return {header, bytes.substr(0, header.RegionSize), audio};
}

void ApplyChange(std::vector<RawFrame>& frames, const TextChange& change, int version) {
    if (change.Text.empty()) {
        std::erase_if(frames, [&](const RawFrame& frame) { return frame.Id == change.FrameId; });
        return;
    }
    std::string bytes = id3v2::RenderTextFrameBytes(change.FrameId, change.Text, version);
    const auto first = std::find_if(frames.begin(), frames.end(), [&](const RawFrame& frame) {
        return frame.Id == change.FrameId;
    });
    if (first != frames.end()) {
        first->Bytes = std::move(bytes);
    } else {
        frames.push_back({change.FrameId, std::move(bytes)});
    }
}

// The frames of the new tag. Frames of a version 2.3 or 2.4 tag are kept as
// stored and only the changed ones are replaced; anything else (version 2.2,
// frames that cannot be taken apart safely) goes through TagLib.
std::vector<RawFrame> NewFrames(const FileStart& start, std::optional<id3v2::ParsedTag>& parsed,
                                const std::vector<TextChange>& changes, int version,
                                const std::string& path) {
    std::optional<std::vector<RawFrame>> frames;
    if (start.Region.empty()) {
        frames.emplace();
    } else {
        frames = id3v2::SplitFrames(start.Region);
    }
    if (frames) {
        for (const auto& change : changes) ApplyChange(*frames, change, version);
        return std::move(*frames);
    }
    if (!parsed) parsed.emplace(start.Region);
    for (const auto& change : changes) {
        id3v2::SetTextFrame(parsed->Tag(), change.FrameId, id3v2::ToTagText(*change.Value),
                            version);
    }
    const TagLib::ByteVector rendered =
        parsed->Tag().render(version == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3);
    frames = id3v2::SplitFrames(std::string_view(rendered.data(), rendered.size()));
    if (!frames) {
        throw Failure(errors::InvalidFileFormat, Source,
                      "The ID3v2 tag of " + path + " cannot be rewritten");
    }
    return std::move(*frames);
}

// Writes the bytes of `tag` that differ from `old` (same size) when they all
// lie within one page. False when they spread wider: the file is then replaced
// instead, so that an interruption cannot leave half a tag.
bool WriteInPlace(const FileHandle& file, std::string_view tag, std::string_view old) {
    const auto firstDiff = std::mismatch(tag.begin(), tag.end(), old.begin());
    if (firstDiff.first == tag.end()) return true;
    const auto lastDiff = std::mismatch(tag.rbegin(), tag.rend(), old.rbegin());
    const auto first = static_cast<std::size_t>(firstDiff.first - tag.begin());
    const std::size_t end = tag.size() - static_cast<std::size_t>(lastDiff.first - tag.rbegin());
    if (first / PageSize != (end - 1) / PageSize) return false;
    file.WriteAt(first, tag.substr(first, end - first));
    return true;
}

}  // namespace

void Id3v2Tag::FileName(const std::string& path) {
    bound_.reset();
    path_ = path;
    values_ = {};
    startRead_.reset();
}

void Id3v2Tag::BindFile(FileHandle file) {
    path_ = file.Path();
    values_ = {};
    startRead_.reset();
    bound_ = std::move(file);
}

FileHandle& Id3v2Tag::Bound(FileAccess access) {
    if (!bound_) {
        if (path_.empty()) {
            throw Failure(errors::BadFileNameOrNumber, Source, "No file name has been set");
        }
        bound_ = FileHandle::Open(path_, access);
    }
    return *bound_;
}

bool Id3v2Tag::Read() {
    return UnderSource(Source, [&] { return ReadFile(); });
}

bool Id3v2Tag::ReadFile() {
    values_ = {};
    startRead_.reset();
    // Save works on the same open file, and goes on from the start read here.
    const FileStart start = ReadFileStart(Bound(FileAccess::ReadWriteIfAllowed), buffer_);
    startRead_ = start.Region.size() + start.Following.size();

    if (const auto texts = id3v2::FirstFrameTexts(start.Region, FrameIds)) {
        for (std::size_t i = 0; i < FieldCount; ++i) {
            values_[i] = id3v2::Utf8FromUnits((*texts)[i]);
        }
    } else {
        const id3v2::ParsedTag parsed(start.Region);
        for (std::size_t i = 0; i < FieldCount; ++i) {
            values_[i] = id3v2::FromTagText(parsed.Text(FrameIds[i]));
        }
    }
    return start.Header.MajorVersion != 0;
}

std::string Id3v2Tag::Artist() const { return values_[ArtistField].value_or(""); }
void Id3v2Tag::Artist(const std::string& value) { values_[ArtistField] = value; }
std::string Id3v2Tag::Song() const { return values_[SongField].value_or(""); }
void Id3v2Tag::Song(const std::string& value) { values_[SongField] = value; }
std::string Id3v2Tag::Album() const { return values_[AlbumField].value_or(""); }
void Id3v2Tag::Album(const std::string& value) { values_[AlbumField] = value; }

Id3v2Tag::Saved Id3v2Tag::Save() {
    return UnderSource(Source, [&] { return SaveToFile(); });
}

Id3v2Tag::Saved Id3v2Tag::SaveToFile() {
    // A file that may not be written can still be found to hold the values
    // already. The file is let go when the save is done, however it ends.
    FileHandle file = std::move(Bound(FileAccess::ReadWriteIfAllowed));
    bound_.reset();
    const std::string path = file.Path();
    const FileStart start = startRead_ ? StartIn(buffer_, *std::exchange(startRead_, std::nullopt))
                                       : ReadFileStart(file, buffer_);

    // The stored texts as TagLib would read them; TagLib itself only for
    // tags that need it.
    std::optional<id3v2::ParsedTag> parsed;
    std::optional<std::vector<std::u16string>> stored =
        id3v2::FirstFrameTexts(start.Region, FrameIds);
    if (!stored) {
        parsed.emplace(start.Region);
        stored.emplace();
        for (const char* id : FrameIds) stored->push_back(id3v2::UnitsOf(parsed->Text(id)));
    }
    std::vector<TextChange> changes;
    for (std::size_t i = 0; i < FieldCount; ++i) {
        if (!values_[i]) continue;
        std::u16string text = id3v2::UnitsFromValue(*values_[i]);
        if (text != (*stored)[i]) changes.push_back({FrameIds[i], &*values_[i], std::move(text)});
    }
    if (changes.empty()) return Saved::AlreadyHeld;
    if (!file.Writable()) {
        throw Failure(errors::PermissionDenied, Source,
                      "Cannot write the tag of " + path + ": the file may not be written");
    }

    const int version = start.Header.MajorVersion == 4 ? 4 : 3;
    const std::vector<RawFrame> frames = NewFrames(start, parsed, changes, version, path);
    const std::size_t framesSize = id3v2::FramesSize(frames);
    if (id3v2::HeaderSize + framesSize <= start.Region.size()) {
        std::string tag = id3v2::RenderTag(version, frames, start.Region.size());
        if (undo_ != nullptr) undo_->StartChanging(start.Region, tag);
        if (WriteInPlace(file, tag, start.Region)) return Saved::Written;
        Rewrite(std::move(file), std::move(tag), start.Region, start.Following);
        return Saved::Written;
    }
    const std::uint64_t unit =
        batch_ != nullptr ? batch_->GrowthUnit(file) : StartRewriteBatch::GrowthUnitFor(file);
    const std::size_t region =
        id3v2::GrownRegionSize(framesSize, start.Region.size(), static_cast<std::size_t>(unit));
    // The header's 28-bit size bounds a tag to 256 MiB.
    if (region > id3v2::HeaderSize + id3v2::MaxBodySize) {
        throw Failure(errors::InvalidFileFormat, Source,
                      "The ID3v2 tag of " + path + " would grow too large");
    }
    std::string tag = id3v2::RenderTag(version, frames, region);
    if (undo_ != nullptr) undo_->StartChanging(start.Region, tag, batch_ != nullptr);
    Rewrite(std::move(file), std::move(tag), start.Region, start.Following);
    return Saved::Written;
}

void Id3v2Tag::Rewrite(FileHandle file, std::string tag, std::string_view oldTag,
                       std::string_view following) {
    if (batch_ != nullptr) {
        batch_->Add(std::move(file), std::move(tag), oldTag, following);
        return;
    }
    StartRewriteBatch own(JournalFolderPath(), file.Folder().RealPath());
    own.Add(std::move(file), std::move(tag), oldTag, following);
    const std::vector<StartRewriteBatch::Failed> failed = own.Commit();
    if (!failed.empty()) throw Failure(failed.front().Error);
}

}  // namespace korvalin
