/*
 * Rebuilds the null-terminated pointer array, whose entries aim into the stored strings.
 */
#include "cli/program_arguments.h"

namespace korvalin {

void ProgramArguments::Point() {
    pointers_.clear();
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}

}  // namespace korvalin
