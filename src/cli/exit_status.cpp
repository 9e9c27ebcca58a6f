#include "cli/exit_status.h"

#include <cstring>

namespace korvalin {

int FinishOutput(OutputStream& output, int status, std::FILE* err) {
    if (status == ExitNotStarted) return status;
    const int error = output.Finish();
    if (error == 0) return status;
    std::fprintf(err, "korvalin: cannot write the output: %s\n", std::strerror(error));
    // A stop by a signal keeps its own status: the caller must learn of it first.
    return status == ExitClean ? ExitErrors : status;
}

}  // namespace korvalin
