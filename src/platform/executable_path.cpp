/*
 * Cuts the folder and base name out of ExecutablePath, which is asked afresh on each call.
 */
#include "platform/executable_path.h"

#include "base/path_functions.h"

namespace korvalin {

std::string ExecutableFolder() { return SplitPath(ExecutablePath(), PathFolder, true); }

std::string ExecutableBaseName() { return SplitPath(ExecutablePath(), PathBaseName); }

// The extension must bring its own dot.
std::string BesideExecutable(const std::string& extension) {
    return WithTrailingSeparator(ExecutableFolder()) + ExecutableBaseName() + extension;
}

}  // namespace korvalin
