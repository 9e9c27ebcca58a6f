#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "durable/undo_record.h"
#include "id3v1/id3v1_block.h"
#include "platform/file_access.h"

namespace korvalin {

// Reads and writes the ID3v1.1 tag, the 128-byte block at the very end of an
// MP3 file. One object is bound to one file at a time through FileName; no
// file stays open between calls. Expected failures (a file that cannot be
// opened, is too short or has no tag) give false; a read or write that fails
// once the file is open raises a Failure. No front calls RemoveTag, the
// comment, genre, year and track number members, or the getters FileExists,
// FileName, HasTag and ReadOnly yet.
class Id3v1Tag {
  public:
    Id3v1Tag();

    /// Sets / returns album name.
    std::string Album() const;
    void Album(const std::string& album);

    /// Sets / returns artist name.
    std::string Artist() const;
    void Artist(const std::string& artist);

    /// Sets / returns comment field.
    std::string Comment() const;
    void Comment(const std::string& comment);

    /// Returns True if file exists.
    bool FileExists() const;

    /// Sets / returns path to the file we want to work with.
    std::string FileName() const;
    void FileName(const std::string& path);

    /// Sets / returns genre.
    std::int32_t Genre() const;
    void Genre(std::int32_t genre);

    /// Returns genre as string.
    std::string GenreName() const;

    /// Returns True if file has an ID3 1.0 or 1.1 tag.
    bool HasTag() const;

    /// Sets / returns track name field.
    std::string Song() const;
    void Song(const std::string& song);

    /// Returns True if the file can't be modified.
    bool ReadOnly() const;

    /// Sets / returns song number in album. If set to 0, tag version will be 1.0 and song number
    /// won't be saved. If set to a valid value, tag version will be 1.1.
    std::int16_t SongNumber() const;
    void SongNumber(int songNumber);

    /// Sets / returns year field.
    std::int16_t Year() const;
    void Year(int year);

    // Binds the file that the caller has opened and checked, and reads its tag.
    // The object then works on that open file only, until the next binding or
    // Save: it never looks the name up again.
    void BindFile(FileHandle file);

    // What a text field holds once saved and read back: trimmed, cut to 30
    // characters, each character outside ISO-8859-1 as "?".
    static std::string StoredText(const std::string& value);

    /// Loads tag information from file. Automatically called after setting the FileName property.
    bool Read();

    /// Saves ID3 tag information to file.
    bool Save();

    /// Removes ID3 tag information from file.
    bool RemoveTag();

    /// Clears all ID3 tag fields.
    void Clear();

    // Saves tell `recorder` what they replace before they write (none: not told).
    void RecordChangesIn(UndoRecorder* recorder) { undo_ = recorder; }

  private:
    void Bind(const FileHandle& file);
    // Read's work on a file already open for reading (nothing when it is not).
    bool ReadOpened(const FileHandle* file);
    std::optional<FileHandle> OpenForWriting();
    bool SaveToFile();

    // What binding read, kept for the first Read after it; a Save or
    // RemoveTag in between makes Read go to the file again.
    struct ReadResult {
        Id3v1Fields Fields;
        bool HasTag = false;
    };
    std::optional<ReadResult> readAtBinding_;

    // The file a caller handed over, held until Save.
    std::optional<FileHandle> bound_;
    Id3v1Fields fields_;
    std::string fileName_;
    bool fileExists_ = false;
    bool readOnly_ = false;
    bool hasTag_ = false;
    UndoRecorder* undo_ = nullptr;
};

}  // namespace korvalin
