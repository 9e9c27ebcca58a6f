#include "ui/window_main.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QThread>
#include <cstdlib>

#include "ui/close_signals.h"
#include "ui/main_window.h"

namespace korvalin {

namespace {

bool OnWindowThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

}  // namespace

Hooks WindowHooks() {
    Hooks hooks;
    hooks.MessageBox = [](const std::string& text, const std::string& title, MessageIcon icon) {
        const auto show = [text, title, icon] {
            QMessageBox box(
                icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Information,
                QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok,
                QApplication::activeWindow());
            box.exec();
        };
        if (OnWindowThread()) {
            show();
        } else {
            // A run's thread may not touch a widget, nor wait for the window's
            // thread, which may be waiting for it: the message is shown there
            // when it next handles its events.
            QMetaObject::invokeMethod(QCoreApplication::instance(), show, Qt::QueuedConnection);
        }
    };
    // The window's thread keeps handling its events by itself; a run's thread
    // has none to handle.
    hooks.PumpMessages = [] {
        if (OnWindowThread()) QCoreApplication::processEvents();
    };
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
