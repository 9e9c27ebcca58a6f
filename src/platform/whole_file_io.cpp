/*
 * Reads, appends to and replaces whole files by path, opening and closing the file within each
 * call. Reading and replacing go through C streams, whose failures are built from errno; appending
 * uses the OS handle from OpenLogForAppending and builds its failure from LastSystemError. The
 * helpers throw at the first step that fails, so code after a call to one can rely on that step
 * having succeeded.
 */
#include "platform/whole_file_io.h"

#include <cerrno>
#include <cstdio>

#include "base/error.h"
#include "platform/c_file.h"
#include "platform/handle_io.h"

namespace korvalin {

namespace {

CFile Open(const std::string& path, const char* mode, const char* what, const std::string& source) {
    CFile file = OpenCFile(path, mode);
    if (!file) throw FileSystemFailure(source, what, path, errno);
    return file;
}

// Success only means that the stream took the bytes; some may still sit in its buffer until Close
// flushes them.
void Write(std::FILE* file, std::string_view bytes, const std::string& path,
           const std::string& source) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        throw FileSystemFailure(source, "Cannot write", path, errno);
    }
}

// Closes the stream, reporting what the final flush could not write (a full
// disk often shows only here).
void Close(CFile file, const std::string& path, const std::string& source) {
    // The stream is given up before fclose because it may not be used or closed again, even when
    // fclose fails.
    if (std::fclose(file.release()) != 0) {
        throw FileSystemFailure(source, "Cannot write", path, errno);
    }
}

// Starts at the stream's current position, which lets ReadTailBeyond choose the start by seeking
// first.
std::string ReadRest(std::FILE* file, const std::string& path, const std::string& source) {
    std::string bytes;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    // fread gives 0 both at the end of the file and on an error; only ferror tells them apart.
    if (std::ferror(file)) throw FileSystemFailure(source, "Cannot read", path, errno);
    return bytes;
}

}  // namespace

void AppendBytes(const std::string& path, std::string_view bytes, const std::string& source) {
    // If WriteAll fails, CloseChecked is skipped, so LastSystemError still describes the write.
    // The handle's destructor closes the log only after the failure has been built.
    OsHandle log = OpenLogForAppending(path, source);
    // Closing is where some file systems (NFS) report what they could not write.
    if (!WriteAll(log.Get(), bytes) || !CloseChecked(log)) {
        throw SystemFailure(source, "Cannot write", path, LastSystemError());
    }
}

std::string ReadAllBytes(const std::string& path, const std::string& source) {
    const CFile file = Open(path, "rb", "Cannot open", source);
    return ReadRest(file.get(), path, source);
}

std::string ReadTailBeyond(const std::string& path, std::uint64_t count,
                           const std::string& source) {
    const CFile file = Open(path, "rb", "Cannot open", source);
    if (!SeekCFile(file.get(), 0, SEEK_END)) {
        throw FileSystemFailure(source, "Cannot read", path, errno);
    }
    const std::int64_t length = TellCFile(file.get());
    if (length < 0) throw FileSystemFailure(source, "Cannot read", path, errno);
    // Past this test `count` is smaller than `length`, so its cast below cannot overflow and the
    // offset is positive. With a length of 1000 and a count of 300 reading starts at 700; with a
    // length of 300 the result is empty.
    if (static_cast<std::uint64_t>(length) <= count) return {};
    if (!SeekCFile(file.get(), length - static_cast<std::int64_t>(count), SEEK_SET)) {
        throw FileSystemFailure(source, "Cannot read", path, errno);
    }
    return ReadRest(file.get(), path, source);
}

void ReplaceBytes(const std::string& path, std::string_view bytes, const std::string& source) {
    CFile file = Open(path, "wb", "Cannot create", source);
    Write(file.get(), bytes, path, source);
    // Closed explicitly, as a destructor could not report a failed flush to the caller.
    Close(std::move(file), path, source);
}

}  // namespace korvalin
