/*
 * Folds the case of each mask once on construction and of the name on every match, so both sides
 * meet in the same form; one matching mask is enough.
 */
#include "playlist/name_masks.h"

#include <algorithm>

#include "base/path_functions.h"
#include "base/text.h"

namespace korvalin {

NameMasks::NameMasks(const std::string& masks) {
    for (const std::string& field : SplitText(masks, ",", true)) {
        if (!field.empty()) masks_.emplace_back(FoldCase(field));
    }
}

bool NameMasks::Match(std::string_view name) const {
    const std::string folded = FoldCase(name);
    return std::any_of(masks_.begin(), masks_.end(),
                       [&](const WildcardPattern& mask) { return mask.Matches(folded); });
}

}  // namespace korvalin
