#include "ui/window_main.h"

#include <QApplication>
#include <QMessageBox>

namespace korvalin {

int RunWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QMessageBox::information(nullptr, "Korvalin", "The window is not built yet.");
    return 0;
}

}  // namespace korvalin
