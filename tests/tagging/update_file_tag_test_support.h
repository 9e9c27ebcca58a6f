#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "id3v1/id3v1_tag.h"
#include "id3v2/id3v2_tag.h"
#include "tagging/run_guard.h"
#include "tagging/tag_object.h"

namespace korvalin::test {

// The entries a run guard logs, as (text, description).
struct Entries {
    std::vector<std::pair<std::string, std::string>> list;
    RunGuard Guard() {
        return RunGuard([this](const ErrorRecord& error, const std::string& text) {
            list.emplace_back(text, error.Description);
        });
    }
    std::string Text() const {
        std::string text;
        for (const auto& [name, description] : list) text += name + ": " + description + "\n";
        return text;
    }
};

// The two real writers, each behind the tag object a run drives.
struct Writers {
    Id3v1Tag id3v1;
    TagObjectFor<Id3v1Tag> id3v1Object{id3v1};
    Id3v2Tag id3v2;
    TagObjectFor<Id3v2Tag> id3v2Object{id3v2};

    TagObject& For(const std::string& version) {
        return version == "ID3v1" ? static_cast<TagObject&>(id3v1Object) : id3v2Object;
    }
};

}  // namespace korvalin::test
