#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "durable/start_rewrite_batch.h"
#include "durable/undo_record.h"
#include "platform/file_access.h"

namespace korvalin {

// What a Save did.
enum class SaveOutcome {
    Written,
    NothingToWrite,  // the file held the values already and was left untouched
    NotWritten,      // the file could not be written
};

// The six members by which a run drives a tag writer, whichever it is.
class TagObject {
  public:
    virtual ~TagObject() = default;

    // "FileName" (write): binds the writer to that file.
    virtual void FileName(const std::string& path) = 0;
    // Binds the writer to a file the run has opened and checked; the writer
    // works on that open file only and never looks its name up again.
    virtual void BindFile(FileHandle file) = 0;
    // "Read": afterwards Artist, Song and Album give the file's current tag values.
    virtual void Read() = 0;
    virtual std::string Artist() = 0;
    virtual void Artist(const std::string& value) = 0;
    virtual std::string Song() = 0;
    virtual void Song(const std::string& value) = 0;
    virtual std::string Album() = 0;
    virtual void Album(const std::string& value) = 0;
    // What a field holds once `value` is saved and read back: what a derived
    // value is compared by. Whole, for a writer that keeps values whole.
    virtual std::string StoredText(const std::string& value) const { return value; }
    // "Save": writes the values now held into the bound file's tag.
    virtual SaveOutcome Save() = 0;
    // Lets saves that take more than one write wait in `batch`, which the run
    // commits (see Id3v2Tag::WriteThrough); writers that never need it ignore it.
    virtual void WriteThrough(StartRewriteBatch* /*batch*/) {}
    // Lets saves tell `recorder` what they replace before they write.
    virtual void RecordChangesIn(UndoRecorder* /*recorder*/) {}
};

// Any writer class with members of those names stands behind a TagObject; the
// writers themselves derive from nothing.
template <typename Writer>
class TagObjectFor final : public TagObject {
  public:
    explicit TagObjectFor(Writer& writer) : writer_(writer) {}

    void FileName(const std::string& path) override { writer_.FileName(path); }
    void BindFile(FileHandle file) override { writer_.BindFile(std::move(file)); }
    void Read() override { writer_.Read(); }
    std::string Artist() override { return writer_.Artist(); }
    void Artist(const std::string& value) override { writer_.Artist(value); }
    std::string Song() override { return writer_.Song(); }
    void Song(const std::string& value) override { writer_.Song(value); }
    std::string Album() override { return writer_.Album(); }
    void Album(const std::string& value) override { writer_.Album(value); }
    std::string StoredText(const std::string& value) const override {
        if constexpr (requires { Writer::StoredText(value); }) {
            return Writer::StoredText(value);
        } else {
            return value;
        }
    }
    SaveOutcome Save() override {
        const auto result = writer_.Save();
        if constexpr (std::is_same_v<decltype(result), const bool>) {
            return result ? SaveOutcome::Written : SaveOutcome::NotWritten;
        } else {
            return result == Writer::Saved::Written ? SaveOutcome::Written
                                                    : SaveOutcome::NothingToWrite;
        }
    }

    void WriteThrough(StartRewriteBatch* batch) override {
        if constexpr (requires { writer_.WriteThrough(batch); }) writer_.WriteThrough(batch);
    }
    void RecordChangesIn(UndoRecorder* recorder) override {
        if constexpr (requires { writer_.RecordChangesIn(recorder); }) {
            writer_.RecordChangesIn(recorder);
        }
    }

  private:
    Writer& writer_;
};

}  // namespace korvalin
