#include "ui/window_main.h"

#include <QApplication>
#include <QMessageBox>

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

int RunWindow(int argc, char** argv) {
    QApplication app(argc, argv);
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
