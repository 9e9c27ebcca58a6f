#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace korvalin::test {

// Acts on the next modal dialog: `action` runs on it as soon as one shows,
// looked for every few milliseconds while events are handled (a dialog that
// answers a run on another thread shows some time after the click).
// Destroyed unused, it does nothing.
class OnModalDialog {
  public:
    explicit OnModalDialog(std::function<void(QWidget& dialog)> action) {
        QObject::connect(&timer_, &QTimer::timeout, [this, action = std::move(action)] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                timer_.stop();
                ran_ = true;
                action(*dialog);
            }
        });
        timer_.start(5);
    }

    bool Ran() const { return ran_; }

  private:
    QTimer timer_;
    bool ran_ = false;
};

}  // namespace korvalin::test
