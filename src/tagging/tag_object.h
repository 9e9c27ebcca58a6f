#pragma once

#include <string>

namespace korvalin {

// The six members by which a run drives a tag writer, whichever it is.
class TagObject {
  public:
    virtual ~TagObject() = default;

    // "FileName" (write): binds the writer to that file.
    virtual void FileName(const std::string& path) = 0;
    // "Read": afterwards Artist, Song and Album give the file's current tag values.
    virtual void Read() = 0;
    virtual std::string Artist() = 0;
    virtual void Artist(const std::string& value) = 0;
    virtual std::string Song() = 0;
    virtual void Song(const std::string& value) = 0;
    virtual std::string Album() = 0;
    virtual void Album(const std::string& value) = 0;
    // "Save": writes the values now held into the bound file's tag; false when
    // the file could not be written.
    virtual bool Save() = 0;
};

// Any writer class with members of those names stands behind a TagObject; the
// writers themselves derive from nothing.
template <typename Writer>
class TagObjectFor final : public TagObject {
  public:
    explicit TagObjectFor(Writer& writer) : writer_(writer) {}

    void FileName(const std::string& path) override { writer_.FileName(path); }
    void Read() override { writer_.Read(); }
    std::string Artist() override { return writer_.Artist(); }
    void Artist(const std::string& value) override { writer_.Artist(value); }
    std::string Song() override { return writer_.Song(); }
    void Song(const std::string& value) override { writer_.Song(value); }
    std::string Album() override { return writer_.Album(); }
    void Album(const std::string& value) override { writer_.Album(value); }
    bool Save() override { return writer_.Save(); }

  private:
    Writer& writer_;
};

}  // namespace korvalin
