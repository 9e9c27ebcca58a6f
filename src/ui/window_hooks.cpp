#include "ui/window_hooks.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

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

}  // namespace korvalin
