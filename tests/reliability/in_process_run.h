/*
 * Runs the tagging inside the test's own process and returns its summary, with the log left at a
 * path the caller chose and can read back afterwards.
 */
#pragma once

#include <string>

#include "id3v2/id3v2_tag.h"
#include "support/temp_dir.h"
#include "tagging/run_tagging.h"

namespace korvalin::test {

// Runs in this process, as the program's run would, without a front end.
struct QuietObserver : RunObserver {
    void ShowStatus(const std::string&) override {}
    void ShowProgress(std::int64_t, std::int64_t) override {}
    void SetBusy(bool) override {}
};

inline RunSummary RunIn(const std::string& folder, const std::string& log,
                        TagVersion version = TagVersion::Id3v1, RunObserver* observer = nullptr) {
    RunOptions options;
    options.StartFolder = folder;
    options.LogPath = log;
    options.TagVersion = version;
    QuietObserver quiet;
    Id3v2Tag id3v2;
    TagObjectFor<Id3v2Tag> id3v2Object(id3v2);
    // A null observer falls back to the silent one. The ID3v2 object is passed even when the
    // version is Id3v1.
    return RunTagging(options, observer != nullptr ? *observer : quiet, &id3v2Object);
}

inline std::string Log(const std::string& path) { return ReadBytes(path); }

}  // namespace korvalin::test
