#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

#include "ui/main_window.h"

namespace korvalin::test {

// Runs `start` and handles events until the window's run (or undo) has ended;
// false when it had not ended after two minutes.
inline bool WaitForRunEnd(MainWindow& window, const std::function<void()>& start) {
    QEventLoop loop;
    bool ended = false;
    QObject::connect(&window, &MainWindow::RunEnded, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    start();
    if (!ended) loop.exec();
    return ended;
}

}  // namespace korvalin::test
