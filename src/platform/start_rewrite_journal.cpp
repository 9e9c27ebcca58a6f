#include "platform/start_rewrite_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/app_files.h"
#include "platform/error.h"
#include "platform/fault_point.h"
#include "platform/path_functions.h"
#include "platform/random_letters.h"
#include "platform/retrying.h"

namespace korvalin {

namespace {

const std::string Source = "Journal";
constexpr std::string_view Magic = "KORVALIN-JOURNAL-1\n";
constexpr std::string_view JournalSuffix = ".journal";
constexpr std::string_view CreatingSuffix = ".creating";
constexpr std::uint32_t RecordMark = 0x31444352;  // "RCD1"
constexpr std::size_t RecordHead = 4 + 4 + 8;     // mark, payload length, checksum

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
    throw FileSystemFailure(Source, what, path, error);
}

void Put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void Put64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutBytes(std::string& out, std::string_view bytes) {
    Put32(out, static_cast<std::uint32_t>(bytes.size()));
    out += bytes;
}

// Reads what the Put functions wrote; once anything is missing, every later
// read fails too.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t Number(int width) {
        if (!Has(static_cast<std::size_t>(width))) return 0;
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            value |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
        }
        at_ += static_cast<std::size_t>(width);
        return value;
    }

    std::string_view Bytes(std::size_t size) {
        if (!Has(size)) return {};
        const std::string_view bytes = bytes_.substr(at_, size);
        at_ += size;
        return bytes;
    }

    std::string_view SizedBytes() { return Bytes(static_cast<std::size_t>(Number(4))); }

    bool Good() const { return good_; }
    std::size_t Left() const { return bytes_.size() - at_; }

  private:
    bool Has(std::size_t size) {
        good_ = good_ && Left() >= size;
        return good_;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    bool good_ = true;
};

// FNV-1a: tells a record that a crash cut short from a whole one.
std::uint64_t Checksum(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3;
    }
    return hash;
}

std::string EncodeHeader(const std::string& startFolder) {
    std::string out(Magic);
    PutBytes(out, startFolder);
    return out;
}

bool WriteWhole(int fd, std::string_view bytes) {
    std::uint64_t offset = 0;
    while (offset < bytes.size()) {
        const ssize_t written = Retrying([&] {
            return ::pwrite(fd, bytes.data() + offset, bytes.size() - offset,
                            static_cast<off_t>(offset));
        });
        if (written <= 0) return false;
        offset += static_cast<std::uint64_t>(written);
    }
    return ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fdatasync(fd) == 0;
}

std::string ReadWhole(int fd) {
    std::string bytes;
    std::array<char, 64 * 1024> chunk{};
    for (off_t offset = 0;;) {
        const ssize_t got =
            Retrying([&] { return ::pread(fd, chunk.data(), chunk.size(), offset); });
        if (got <= 0) return bytes;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
        offset += got;
    }
}

// Whether the journals in `folder` can only be the user's own: a journal
// that someone else could have put there would make recovery write what
// that someone chose into the user's files.
bool IsOwnPrivateFolder(const FolderHandle& folder) {
    const FileStatus status = folder.Status();
    return status.Owner == ::geteuid() && (status.Mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether `path` is `folder` or lies inside it.
bool IsWithin(const std::string& path, const std::string& folder) {
    if (!path.starts_with(folder)) return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

bool StartsWith(const FileHandle& file, std::uint64_t offset, std::string_view bytes) {
    std::string found(bytes.size(), '\0');
    return file.ReadAt(offset, found.data(), found.size()) == bytes.size() && found == bytes;
}

// Removes a journal that a run was killed while making: it holds no record
// yet. One that is being made is locked by its maker.
void RemoveIfAbandoned(const std::string& path) {
    const UniqueFd fd(Retrying(
        [&] { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY); }));
    if (fd && ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
}

UndoneRewrite Undo(const StartRewrite& rewrite) {
    using Outcome = UndoneRewrite::Outcome;
    const auto [folder, name] = SplitFolderAndName(rewrite.Path);
    std::optional<FileHandle> opened;
    try {
        opened = FolderHandle::Open(folder).OpenFile(name, FileAccess::ReadWrite);
    } catch (const Failure& failure) {
        const std::int32_t number = failure.Record().Number;
        if (number == errors::FileNotFound || number == errors::PathNotFound) {
            return {rewrite.Path, Outcome::LeftAlone, "It is gone."};
        }
        throw;
    }
    const FileHandle& file = *opened;
    if (!(file.Status().Identity == rewrite.Identity)) {
        return {rewrite.Path, Outcome::LeftAlone, "Another file has taken its name since."};
    }
    const std::uint64_t oldSize = rewrite.OldStart.size();
    const bool oldStartInPlace = StartsWith(file, 0, rewrite.OldStart);
    const bool followingInPlace = StartsWith(file, oldSize, rewrite.Following);
    // What another program appends meanwhile only ever lengthens the file.
    const bool followingMoved = rewrite.Inserted > 0 &&
                                file.CurrentSize() >= rewrite.Size + rewrite.Inserted &&
                                StartsWith(file, rewrite.Inserted + oldSize, rewrite.Following);
    bool inserted = false;
    if (followingMoved && !(followingInPlace && oldStartInPlace)) {
        inserted = true;
    } else if (!followingInPlace) {
        return {rewrite.Path, Outcome::LeftAlone,
                "It was changed since by another program; it is left as it is."};
    }
    if (!inserted && oldStartInPlace) return {rewrite.Path, Outcome::Untouched, {}};
    if (inserted) file.RemoveFromStart(rewrite.Inserted);
    FaultPoint("undo-space-removed");
    file.WriteAt(0, rewrite.OldStart);
    file.Sync();
    return {rewrite.Path, Outcome::Restored, {}};
}

}  // namespace

std::string EncodeJournal(const JournalContent& content) {
    std::string out = EncodeHeader(content.StartFolder);
    std::string payload;
    for (const StartRewrite& rewrite : content.Rewrites) {
        payload.clear();
        Put64(payload, rewrite.Identity.Device);
        Put64(payload, rewrite.Identity.Inode);
        Put64(payload, rewrite.Size);
        Put64(payload, rewrite.Inserted);
        PutBytes(payload, rewrite.Path);
        PutBytes(payload, rewrite.OldStart);
        PutBytes(payload, rewrite.Following);
        Put32(out, RecordMark);
        Put32(out, static_cast<std::uint32_t>(payload.size()));
        Put64(out, Checksum(payload));
        out += payload;
    }
    return out;
}

std::optional<JournalContent> DecodeJournal(std::string_view bytes) {
    Reader reader(bytes);
    if (reader.Bytes(Magic.size()) != Magic) return std::nullopt;
    JournalContent content;
    content.StartFolder = reader.SizedBytes();
    if (!reader.Good()) return std::nullopt;
    while (reader.Left() >= RecordHead) {
        const std::uint64_t mark = reader.Number(4);
        const auto size = static_cast<std::size_t>(reader.Number(4));
        const std::uint64_t checksum = reader.Number(8);
        const std::string_view payload = reader.Bytes(size);
        if (mark != RecordMark || !reader.Good() || Checksum(payload) != checksum) break;
        Reader fields(payload);
        StartRewrite rewrite;
        rewrite.Identity.Device = fields.Number(8);
        rewrite.Identity.Inode = fields.Number(8);
        rewrite.Size = fields.Number(8);
        rewrite.Inserted = fields.Number(8);
        rewrite.Path = fields.SizedBytes();
        rewrite.OldStart = fields.SizedBytes();
        rewrite.Following = fields.SizedBytes();
        if (!fields.Good() || fields.Left() != 0) break;
        content.Rewrites.push_back(std::move(rewrite));
    }
    return content;
}

StartRewriteJournal::StartRewriteJournal(std::string folder, std::string startFolder)
    : folder_(std::move(folder)), startFolder_(std::move(startFolder)) {}

StartRewriteJournal::~StartRewriteJournal() {
    if (fd_ && !holdsRecords_) ::unlink(path_.c_str());
}

void StartRewriteJournal::Create() {
    // Made under a name that recovery takes for a leftover, locked, given its
    // header, and only then named as a journal: a journal is never seen
    // without its lock's owner or its start folder. A run's recovery that
    // takes the new file for a leftover and removes it makes the rename fail;
    // then another name is tried.
    MakePrivateFolder(folder_);
    if (!IsOwnPrivateFolder(FolderHandle::Open(folder_))) {
        throw Failure(errors::PermissionDenied, Source,
                      "Not used: the journal folder " + folder_ +
                          " belongs to someone else or others may write in it.");
    }
    int error = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string name = RandomLetters(12);
        const std::string creating = folder_ + "/." + name + std::string(CreatingSuffix);
        UniqueFd fd(Retrying([&] {
            return ::open(creating.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
        }));
        if (!fd) Fail("Cannot create the journal", creating, errno);
        path_ = folder_ + "/" + name + std::string(JournalSuffix);
        if (Retrying([&] { return ::flock(fd.Get(), LOCK_EX); }) == 0 &&
            WriteWhole(fd.Get(), EncodeHeader(startFolder_)) &&
            ::rename(creating.c_str(), path_.c_str()) == 0) {
            fd_ = std::move(fd);
            return;
        }
        error = errno;
        ::unlink(creating.c_str());
        if (error != ENOENT) break;
    }
    Fail("Cannot create the journal", path_, error);
}

void StartRewriteJournal::Record(const std::vector<StartRewrite>& rewrites) {
    if (!fd_) Create();
    holdsRecords_ = true;
    if (!WriteWhole(fd_.Get(), EncodeJournal({startFolder_, rewrites}))) {
        Fail("Cannot write the journal", path_, errno);
    }
    holdsRecords_ = !rewrites.empty();
}

void StartRewriteJournal::Retire(const std::vector<StartRewrite>& kept) {
    if (!fd_) return;
    if (!kept.empty()) {
        Record(kept);
        return;
    }
    // Not flushed: a retirement that a crash undoes only makes the next run
    // undo changes that had been finished, which leaves those files as they
    // were before. The next batch's flush makes it durable anyway.
    if (::ftruncate(fd_.Get(), static_cast<off_t>(EncodeHeader(startFolder_).size())) != 0) {
        Fail("Cannot write the journal", path_, errno);
    }
    holdsRecords_ = false;
}

UndoneRewrite UndoStartRewrite(const StartRewrite& rewrite) {
    try {
        return Undo(rewrite);
    } catch (const std::exception& failure) {
        return {rewrite.Path, UndoneRewrite::Outcome::Failed, failure.what()};
    }
}

std::vector<UndoneRewrite> RecoverInterruptedRewrites(const std::string& journalFolder,
                                                      const std::string& startFolder) {
    std::vector<UndoneRewrite> undone;
    FolderHandle folder;
    try {
        folder = FolderHandle::Open(journalFolder);
    } catch (const Failure&) {
        return undone;  // no run has kept a journal here yet
    }
    if (!IsOwnPrivateFolder(folder)) return undone;
    for (const FolderEntry& entry : folder.List()) {
        if (entry.Kind != EntryKind::File) continue;
        const std::string path = folder.PathOf(entry.Name);
        if (entry.Name.ends_with(CreatingSuffix)) {
            RemoveIfAbandoned(path);
            continue;
        }
        if (!entry.Name.ends_with(JournalSuffix)) continue;
        UniqueFd fd(Retrying(
            [&] { return ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY); }));
        if (!fd) continue;  // recovered and removed by another run meanwhile
        struct stat info {};
        if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
            continue;
        }
        // The header never changes once the journal has its name, so it can
        // be read before the lock is taken.
        const std::optional<JournalContent> header = DecodeJournal(ReadWhole(fd.Get()));
        if (!header || !(IsWithin(header->StartFolder, startFolder) ||
                         IsWithin(startFolder, header->StartFolder))) {
            continue;
        }
        // Its run is over: a run still going on over these files would hold
        // the locks this run holds. Another run may be undoing it right now,
        // though; this one waits for it and then finds the journal removed.
        if (Retrying([&] { return ::flock(fd.Get(), LOCK_EX); }) != 0) continue;
        if (::fstat(fd.Get(), &info) != 0 || info.st_nlink == 0) continue;
        const std::optional<JournalContent> content = DecodeJournal(ReadWhole(fd.Get()));
        if (!content) continue;
        std::vector<StartRewrite> kept;
        for (const StartRewrite& rewrite : content->Rewrites) {
            undone.push_back(UndoStartRewrite(rewrite));
            if (undone.back().What == UndoneRewrite::Outcome::Failed) kept.push_back(rewrite);
        }
        if (kept.empty()) {
            ::unlink(path.c_str());
        } else {
            WriteWhole(fd.Get(), EncodeJournal({content->StartFolder, kept}));
        }
    }
    return undone;
}

}  // namespace korvalin
