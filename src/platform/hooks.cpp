/*
 * Keeps one set of hooks for the whole process and sends messages and event pumping through it.
 */
#include "platform/hooks.h"

#include <cstdio>
#include <utility>

namespace korvalin {

namespace {
// Built on first use, so it is ready even for a call made during static initialisation.
Hooks& Installed() {
    static Hooks hooks;
    return hooks;
}
}  // namespace

Hooks InstallHooks(Hooks hooks) { return std::exchange(Installed(), std::move(hooks)); }

void ShowMessage(const std::string& text, const std::string& title, MessageIcon icon) {
    if (Installed().MessageBox) {
        Installed().MessageBox(text, title, icon);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

void PumpMessages() {
    if (Installed().PumpMessages) Installed().PumpMessages();
}

}  // namespace korvalin
