#include "tagging/undo_change.h"

namespace korvalin {

namespace {

std::string BytesAt(const FileHandle& file, std::uint64_t offset, std::uint64_t length) {
    std::string bytes(static_cast<std::size_t>(length), '\0');
    bytes.resize(file.ReadAt(offset, bytes.data(), bytes.size()));
    return bytes;
}

// The bytes the run's change stands in now, when the file is long enough.
std::optional<std::string> NewBytesNow(const FileChange& change, const FileHandle& file,
                                       std::uint64_t size) {
    if (size < change.NewLength) return std::nullopt;
    const std::uint64_t offset = change.Part == ChangedPart::End ? size - change.NewLength : 0;
    return BytesAt(file, offset, change.NewLength);
}

bool ContentAsBefore(const FileChange& change, const FileHandle& file, std::uint64_t size) {
    if (size != change.SizeBefore) return false;
    const std::uint64_t old = change.OldBytes.size();
    const std::uint64_t offset = change.Part == ChangedPart::End ? size - old : 0;
    return BytesAt(file, offset, old) == change.OldBytes;
}

// The size the run's change gave the file.
std::uint64_t SizeLeft(const FileChange& change) {
    if (change.Part == ChangedPart::ModeOnly) return change.SizeBefore;
    return change.SizeBefore - change.OldBytes.size() + change.NewLength;
}

}  // namespace

FoundState StateOfFile(const FileChange& change, const FileHandle& file) {
    const FileStatus& now = file.Status();
    const std::uint64_t size = file.CurrentSize();
    // The run's change is there, and nothing else changed the file since:
    // the same file, size and time as the run left them when known (a run
    // that was killed could not look), and the bytes it wrote.
    bool left = change.After
                    ? now.Identity == change.After->Identity && size == change.After->Size &&
                          now.ModifiedNs == change.After->ModifiedNs
                    : size == SizeLeft(change);
    if (change.Part == ChangedPart::ModeOnly) {
        if (now.Mode == change.ModeBefore) return FoundState::AsBefore;
        return left && now.Mode == change.ModeAfter ? FoundState::AsLeft : FoundState::ChangedSince;
    }
    if (ContentAsBefore(change, file, size)) {
        // Put back but for its mode (an undo that was cut short).
        return now.Mode == change.ModeAfter && change.ModeAfter != change.ModeBefore
                   ? FoundState::AsLeft
                   : FoundState::AsBefore;
    }
    if (left) {
        const std::optional<std::string> bytes = NewBytesNow(change, file, size);
        left = bytes && ContentChecksum(*bytes) == change.NewChecksum;
    }
    return left ? FoundState::AsLeft : FoundState::ChangedSince;
}

FoundState StateOfWhole(const FileChange& change, const std::optional<FileStatus>& status,
                        const std::string& content) {
    if (!status) return change.ExistedBefore ? FoundState::ChangedSince : FoundState::AsBefore;
    if (change.ExistedBefore && content == change.OldBytes) return FoundState::AsBefore;
    const bool left = change.After && status->Identity == change.After->Identity &&
                      status->Size == change.After->Size &&
                      status->ModifiedNs == change.After->ModifiedNs &&
                      ContentChecksum(content) == change.NewChecksum;
    return left ? FoundState::AsLeft : FoundState::ChangedSince;
}

std::string FirstBytes(const FileHandle& file, std::uint64_t length) {
    return BytesAt(file, 0, length);
}

}  // namespace korvalin
