#include "cli/output_stream.h"

#include <cerrno>

#include "cli/output_error.h"

namespace korvalin {

void OutputStream::Write(std::string_view text) {
    // What follows a lost part would only mislead.
    if (error_ != 0) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) {
        const int error = LastOutputError();
        error_ = error != 0 ? error : EIO;
    }
}

int OutputStream::Finish() {
    errno = 0;
    if (std::fflush(stream_) != 0 && error_ == 0) {
        const int error = LastOutputError();
        error_ = error != 0 ? error : EIO;
    }
    // The stream's error flag also covers writes that went past this class.
    if (std::ferror(stream_) != 0 && error_ == 0) error_ = EIO;
    return error_;
}

}  // namespace korvalin
