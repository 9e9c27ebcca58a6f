#pragma once

#include <optional>

#include "tagging/dry_run_tag.h"
#include "tagging/run_effects.h"
#include "tagging/run_observer.h"

namespace korvalin {

// A run that writes nothing at all, not even a lock, a log, a journal or an
// undo record, and so excludes no one: it reads each file without asking to
// write it and reports to the observer what would change (WouldChange) and
// each failure (DryRunFailure).
class DryRun final : public RunEffects {
  public:
    explicit DryRun(RunObserver& observer) : observer_(observer) {}

    void StartLogBlock() override {}
    RunGuard::Sink Failures() override;
    TagObject& Start(TagObject& writer, const std::string& startReal, RunGuard& guard) override;
    void Listed(const TreeListing&, ListedFolders&) override {}

    FileAccess Access() const override { return FileAccess::Read; }
    bool BeforeTagging(FileHandle&, std::string_view, RunGuard&) override { return true; }
    void AfterTagging(const FolderHandle&, const std::string&, RunGuard&) override {}
    void AfterFile(std::string, std::size_t, RunSummary&, RunGuard&) override {}

    void Finish(const FolderHandle&, RunSummary&, RunGuard&) override {}

  private:
    RunObserver& observer_;
    std::optional<DryRunTag> tag_;
};

}  // namespace korvalin
