/*
 * Throws the Failure that RunGuard::Step turns into an error entry.
 */
#include "tagging/no_tag_object.h"

#include "base/error.h"

namespace korvalin {

void NoTagObject::Fail() {
    throw Failure(91, "RunTagging", "No tag writer: neither ID3v1 nor ID3v2 is chosen.");
}

}  // namespace korvalin
