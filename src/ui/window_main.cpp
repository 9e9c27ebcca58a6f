#include "ui/window_main.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdlib>

#include "ui/close_signals.h"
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
    const Hooks previous = InstallHooks(WindowHooks());
    int status = 0;
    {
        frmMain window;
        const CloseSignals closeSignals;
        QObject::connect(&closeSignals, &CloseSignals::Received, &window, &QWidget::close);
        window.show();
        status = app.exec();
    }
    InstallHooks(previous);
    return status;
}

}  // namespace korvalin
