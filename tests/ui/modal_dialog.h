#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace korvalin::test {

// Acts on the next modal dialog: `action` runs on it as soon as its event
// loop starts. Destroyed unused, it does nothing.
class OnModalDialog {
  public:
    explicit OnModalDialog(std::function<void(QWidget& dialog)> action) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this, action = std::move(action)] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                ran_ = true;
                action(*dialog);
            }
        });
        timer_.start(0);
    }

    bool Ran() const { return ran_; }

  private:
    QTimer timer_;
    bool ran_ = false;
};

}  // namespace korvalin::test
