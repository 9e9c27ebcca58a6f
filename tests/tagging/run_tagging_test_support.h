/*
 * Records what a tagging run tells its observer, so that a test can compare the calls in the order
 * they came, and builds run options that keep the log in another folder than the music.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "tagging/run_tagging.h"

namespace korvalin::test {

struct RecordingObserver : RunObserver {
    std::vector<std::string> statuses;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    std::vector<bool> busy;
    std::vector<std::string> wouldChange;
    std::vector<std::string> changes;  // "file: Field \"old\" -> \"new\""

    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    void ShowProgress(std::int64_t current, std::int64_t last) override {
        progress.emplace_back(current, last);
    }
    void SetBusy(bool on) override { busy.push_back(on); }
    // One call adds one entry to wouldChange but one to changes per field, so a file with two
    // changed fields gives one and two; an empty field list still records the file.
    void WouldChange(const std::string& file, const std::vector<FieldChange>& fields) override {
        wouldChange.push_back(file);
        for (const FieldChange& field : fields) {
            changes.push_back(file + ": " + field.Field + " \"" + field.OldValue + "\" -> \"" +
                              field.NewValue + "\"");
        }
    }
};

inline RunOptions Options(const TempDir& music, const TempDir& logs) {
    RunOptions options;
    options.StartFolder = music.Path();
    options.LogPath = logs / "korvalin.log";
    options.PlaylistPerTopFolder = false;
    return options;
}

}  // namespace korvalin::test
