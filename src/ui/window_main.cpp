#include "ui/window_main.h"

#include <QApplication>
#include <QIcon>
#include <cstdlib>

#include "ui/close_signals.h"
#include "ui/main_window.h"

namespace korvalin {

bool HasDisplay() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

int RunWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    // The desktop finds the program's entry and icon by these.
    QGuiApplication::setDesktopFileName("org.example.korvalin");
    QApplication::setWindowIcon(QIcon::fromTheme("korvalin"));
    int status = 0;
    {
        MainWindow window;
        const CloseSignals closeSignals;
        // The session is ending: no question, a run stops after the file at hand.
        QObject::connect(&closeSignals, &CloseSignals::Received, &window,
                         &MainWindow::StopAndClose);
        window.show();
        status = app.exec();
    }
    return status;
}

}  // namespace korvalin
