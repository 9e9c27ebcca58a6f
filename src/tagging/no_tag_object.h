#pragma once

#include "tagging/tag_object.h"

namespace korvalin {

// Stands in when the run has no tag writer (neither tag version chosen): every
// member fails, so every attempt is logged.
class NoTagObject final : public TagObject {
  public:
    void FileName(const std::string&) override { Fail(); }
    void BindFile(FileHandle) override { Fail(); }
    void Read() override { Fail(); }
    std::string Artist() override { Fail(); }
    void Artist(const std::string&) override { Fail(); }
    std::string Song() override { Fail(); }
    void Song(const std::string&) override { Fail(); }
    std::string Album() override { Fail(); }
    void Album(const std::string&) override { Fail(); }
    SaveOutcome Save() override { Fail(); }

  private:
    [[noreturn]] static void Fail();
};

}  // namespace korvalin
