#include "ui/window_hooks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <thread>

#include "ui/modal_dialog.h"

namespace korvalin {
namespace {

TEST(WindowHooks, MessagesShowInAModalBoxWithTheirIcon) {
    const Hooks hooks = WindowHooks();
    for (const auto& [icon, expected] :
         {std::pair{MessageIcon::Stop, QMessageBox::Critical},
          std::pair{MessageIcon::Information, QMessageBox::Information}}) {
        QString title, text;
        QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
        test::OnModalDialog answer([&](QWidget& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            if (box == nullptr) return;
            title = box->windowTitle();
            text = box->text();
            shownIcon = box->icon();
            box->accept();
        });
        hooks.MessageBox("Something failed.", "Korvalin", icon);
        ASSERT_TRUE(answer.Ran()) << "no message box was shown";
        EXPECT_EQ(title, "Korvalin");
        EXPECT_EQ(text, "Something failed.");
        EXPECT_EQ(shownIcon, expected);
    }
}

TEST(WindowHooks, PumpingMessagesHandlesPendingEvents) {
    const Hooks hooks = WindowHooks();
    bool handled = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { handled = true; }, Qt::QueuedConnection);
    hooks.PumpMessages();
    EXPECT_TRUE(handled);
}

// A run's thread may neither touch a widget nor wait for the window's thread
// (which may be waiting for the run): its message is shown by the window's
// thread afterwards, and its yield handles none of the window's events.
TEST(WindowHooks, FromARunsThreadNothingWaitsForTheWindow) {
    const Hooks hooks = WindowHooks();
    bool handled = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { handled = true; }, Qt::QueuedConnection);
    std::thread run([&hooks] {
        hooks.PumpMessages();
        hooks.MessageBox("From the run.", "Korvalin", MessageIcon::Information);
    });
    run.join();  // returns although no event has been handled
    EXPECT_FALSE(handled) << "the run's thread handled the window's events";

    QString text;
    bool onWindowThread = false;
    test::OnModalDialog answer([&](QWidget& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (box == nullptr) return;
        text = box->text();
        onWindowThread = box->thread() == QCoreApplication::instance()->thread();
        box->accept();
    });
    QCoreApplication::processEvents();
    EXPECT_TRUE(handled);
    EXPECT_TRUE(answer.Ran()) << "the message was not shown";
    EXPECT_EQ(text, "From the run.");
    EXPECT_TRUE(onWindowThread);
}

}  // namespace
}  // namespace korvalin
