#pragma once

#include <functional>
#include <string>

namespace korvalin {

enum class MessageIcon { Information, Stop };

// Tells the user something in a message box, or whatever stands for one.
using MessageFunction =
    std::function<void(const std::string& text, const std::string& title, MessageIcon icon)>;

// The two places where the core reaches the user interface: the window shows
// a dialog and processes pending events; the command line prints to stderr
// and does nothing.
struct Hooks {
    MessageFunction MessageBox;
    std::function<void()> PumpMessages;
};

// The application's title, as message boxes show it.
inline constexpr const char* AppTitle = "Korvalin";

}  // namespace korvalin
