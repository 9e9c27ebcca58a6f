/*
 * Collects the changes made to one file until Save hands them to the report; taking up another
 * file drops those not saved.
 */
#include "tagging/dry_run_tag.h"

namespace korvalin {

void DryRunTag::FileName(const std::string& path) {
    file_ = path;
    changes_.clear();
    for (auto& held : changedValue_) held.reset();
    reader_.FileName(path);
}

void DryRunTag::BindFile(FileHandle file) {
    file_ = file.Path();
    changes_.clear();
    for (auto& held : changedValue_) held.reset();
    reader_.BindFile(std::move(file));
}

void DryRunTag::Read() {
    for (auto& held : changedValue_) held.reset();
    reader_.Read();
}

void DryRunTag::Change(int field, const char* name, std::string oldValue,
                       const std::string& newValue) {
    changedValue_[field] = newValue;
    changes_.push_back({name, std::move(oldValue), newValue});
}

SaveOutcome DryRunTag::Save() {
    if (report_) report_(file_, changes_);
    // The held values stay, so the getters still answer with the new ones until Read or another
    // file resets them.
    changes_.clear();
    return SaveOutcome::Written;
}

}  // namespace korvalin
