#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "durable/start_rewrite_batch.h"
#include "durable/undo_record.h"
#include "platform/file_access.h"

namespace korvalin {

// The ID3v2 tag writer: Artist (TPE1), Song (TIT2) and Album (TALB) of an MPEG
// file's ID3v2 tag. Values are kept whole. Only those three frames ever
// change: the audio, ID3v1 and APE tags and every other frame stay as they
// were. A file stays open from Read to Save, so that Save writes the file that
// was read.
class Id3v2Tag {
  public:
    // Binds the writer to a file (the name is taken as bytes) and forgets the
    // values held so far.
    void FileName(const std::string& path);

    // Binds the file that the caller has opened and checked: Read and Save
    // work on that open file only and never look the name up again.
    void BindFile(FileHandle file);

    // Changes that take more than one write (a tag that grows, or changes
    // spread over more than a page) wait in `batch` until its owner commits
    // it, which tells whether they were made. Without a batch (nullptr), each
    // such Save commits its own.
    void WriteThrough(StartRewriteBatch* batch) { batch_ = batch; }
    // Saves tell `recorder` what they replace before they write (none: not told).
    void RecordChangesIn(UndoRecorder* recorder) { undo_ = recorder; }

    // Loads the three values from the file's ID3v2 tag; empty when it has none
    // or lacks a frame. True when the file has an ID3v2 tag. Raises a Failure
    // when the file cannot be read or is not MPEG audio; the values are then
    // empty and Save leaves the ones not set since untouched.
    bool Read();

    std::string Artist() const;
    void Artist(const std::string& value);
    std::string Song() const;
    void Song(const std::string& value);
    std::string Album() const;
    void Album(const std::string& value);

    // Writes the values read or set since FileName into the file's ID3v2 tag.
    // An existing version 2.3 or 2.4 tag keeps its version; otherwise the tag
    // becomes version 2.3. AlreadyHeld when the tag on disk holds the values
    // already: the file is then not touched at all. Raises a Failure when the
    // file is missing, not MPEG audio or cannot be written; the file is then
    // as it was. Written for a change handed to the batch means queued.
    enum class Saved { Written, AlreadyHeld };
    Saved Save();

  private:
    enum Field { ArtistField, SongField, AlbumField, FieldCount };

    // The bound file: the one handed over or read, else the named one, opened now.
    FileHandle& Bound(FileAccess access);
    bool ReadFile();
    Saved SaveToFile();
    // Gives `file` the tag `tag` in place of `oldTag`, through the batch;
    // `following` are the bytes read after it.
    void Rewrite(FileHandle file, std::string tag, std::string_view oldTag,
                 std::string_view following);

    std::string path_;
    std::optional<FileHandle> bound_;
    StartRewriteBatch* batch_ = nullptr;
    UndoRecorder* undo_ = nullptr;
    // Empty: neither read nor set since FileName, so Save leaves that frame alone.
    std::array<std::optional<std::string>, FieldCount> values_;
    // The start of the file, read anew by every Read and by a Save without
    // one; kept between them so that reading file after file allocates and
    // clears nothing.
    std::string buffer_;
    // The bytes of buffer_ that Read took from the bound file, for Save to go
    // on from; empty when Save must read the start itself.
    std::optional<std::size_t> startRead_;
};

}  // namespace korvalin
