#pragma once

#include <functional>
#include <string>

namespace korvalin {

enum class MessageIcon { Information, Stop };

// The two places where the core reaches the user interface. The front end
// installs them once at start: the window shows a dialog and processes
// pending events; the command line prints to stderr and does nothing.
struct Hooks {
    std::function<void(const std::string& text, const std::string& title, MessageIcon icon)>
        MessageBox;
    std::function<void()> PumpMessages;
};

// Replaces the installed hooks; an empty function falls back to the default
// (message to stderr, no pumping). Returns the hooks that were installed.
Hooks InstallHooks(Hooks hooks);

void ShowMessage(const std::string& text, const std::string& title, MessageIcon icon);
void PumpMessages();

// The application's title, as message boxes show it.
inline constexpr const char* AppTitle = "Korvalin";

}  // namespace korvalin
