#include <gio/gio.h>

#include <memory>

#include "platform/trash.h"

namespace korvalin {

namespace {
struct GObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct GErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
}  // namespace

std::string MoveToTrash(const std::string& path) {
    // GIO takes paths as bytes, so names that are not valid UTF-8 work too.
    const std::unique_ptr<GFile, GObjectUnref> file(g_file_new_for_path(path.c_str()));
    GError* rawError = nullptr;
    if (g_file_trash(file.get(), nullptr, &rawError)) return {};
    const std::unique_ptr<GError, GErrorFree> error(rawError);
    std::string reason = error && error->message ? error->message : "unknown error";
    return reason.empty() ? std::string("unknown error") : reason;
}

}  // namespace korvalin
