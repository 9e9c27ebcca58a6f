#include "ui/window_main.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

#include "ui/frm_main.h"

namespace korvalin {

Hooks WindowHooks() {
    Hooks hooks;
    hooks.MessageBox = [](const std::string& text, const std::string& title, MessageIcon icon) {
        QMessageBox box(
            icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Information,
            QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok,
            QApplication::activeWindow());
        box.exec();
    };
    hooks.PumpMessages = [] { QCoreApplication::processEvents(); };
    return hooks;
}

namespace {

// Qt ends the process when it finds no display to connect to; a user who
// started the program on a plain terminal learns instead how to use it there.
bool HasDisplay() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

}  // namespace

int RunWindow(int argc, char** argv) {
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "korvalin: there is no display to show the window on.\n"
                     "To tag from a terminal: korvalin tag FOLDER (korvalin --help tells more).\n");
        return 2;
    }
    QApplication app(argc, argv);
    // The desktop finds the program's entry and icon by these.
    QGuiApplication::setDesktopFileName("korvalin");
    QApplication::setWindowIcon(QIcon::fromTheme("korvalin"));
    const Hooks previous = InstallHooks(WindowHooks());
    int status = 0;
    {
        frmMain window;
        window.show();
        status = app.exec();
    }
    InstallHooks(previous);
    return status;
}

}  // namespace korvalin
