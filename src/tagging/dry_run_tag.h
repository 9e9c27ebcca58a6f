/*
 * Setters put the new value in a slot and note the change; getters prefer the slot to the reader,
 * so a caller that sets a field reads its own value back. Save passes on the noted changes, and
 * the reader is never asked to set or save anything.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tagging/run_observer.h"
#include "tagging/tag_object.h"

namespace korvalin {

// Reads through the real writer but keeps every change to itself: Save reports
// what would have been written instead of writing it.
class DryRunTag final : public TagObject {
  public:
    using Report = std::function<void(const std::string& file, const std::vector<FieldChange>&)>;

    DryRunTag(TagObject& reader, Report report) : reader_(reader), report_(std::move(report)) {}

    void FileName(const std::string& path) override;
    void BindFile(FileHandle file) override;
    void Read() override;
    std::string Artist() override {
        return Held(0, [&] { return reader_.Artist(); });
    }
    // The old value comes from the reader, not from the slot: setting "B" and then "C" over "A"
    // notes A to B and A to C.
    void Artist(const std::string& value) override { Change(0, "Artist", reader_.Artist(), value); }
    std::string Song() override {
        return Held(1, [&] { return reader_.Song(); });
    }
    void Song(const std::string& value) override { Change(1, "Song", reader_.Song(), value); }
    std::string Album() override {
        return Held(2, [&] { return reader_.Album(); });
    }
    void Album(const std::string& value) override { Change(2, "Album", reader_.Album(), value); }
    std::string StoredText(const std::string& value) const override {
        return reader_.StoredText(value);
    }
    SaveOutcome Save() override;

  private:
    template <typename Read>
    std::string Held(int field, Read read) {
        // An empty text that was set still counts as held; the reader is asked only when the slot
        // has no value.
        return changedValue_[field] ? *changedValue_[field] : read();
    }
    void Change(int field, const char* name, std::string oldValue, const std::string& newValue);

    TagObject& reader_;
    Report report_;
    std::string file_;
    std::optional<std::string> changedValue_[3];  // Artist, Song, Album
    std::vector<FieldChange> changes_;
};

}  // namespace korvalin
