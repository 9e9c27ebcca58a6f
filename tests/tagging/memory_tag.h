#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "tagging/tag_object.h"

namespace korvalin::test {

// A tag writer held in memory, for checking the rules and the guard without
// files. Members named in FailingMembers raise a Failure, standing in for a
// writer whose file cannot be read or written.
class MemoryTag final : public TagObject {
  public:
    std::string ArtistValue, SongValue, AlbumValue;
    SaveOutcome SaveResult = SaveOutcome::Written;
    // What a value reads back as once saved; whole unless set.
    std::function<std::string(const std::string&)> Stores;
    std::set<std::string> FailingMembers;
    std::vector<std::string> Calls;  // "FileName", "Read", "Artist=", "Save", ...

    void FileName(const std::string&) override { Call("FileName"); }
    void BindFile(FileHandle) override { Call("BindFile"); }
    void Read() override { Call("Read"); }
    std::string Artist() override { return Call("Artist"), ArtistValue; }
    void Artist(const std::string& value) override { Call("Artist="), ArtistValue = value; }
    std::string Song() override { return Call("Song"), SongValue; }
    void Song(const std::string& value) override { Call("Song="), SongValue = value; }
    std::string Album() override { return Call("Album"), AlbumValue; }
    void Album(const std::string& value) override { Call("Album="), AlbumValue = value; }
    std::string StoredText(const std::string& value) const override {
        return Stores ? Stores(value) : value;
    }
    SaveOutcome Save() override { return Call("Save"), SaveResult; }

    bool Called(const std::string& member) const {
        for (const auto& call : Calls) {
            if (call == member) return true;
        }
        return false;
    }

  private:
    void Call(const std::string& member) {
        Calls.push_back(member);
        if (FailingMembers.count(member) != 0) throw Failure(1, "MemoryTag", member + " failed");
    }
};

}  // namespace korvalin::test
