// The welcome screen on the test environment's display, left in each way a user can leave
// it: the "Get Started" button, the close cross, Escape and the window system's close request
// (what a window manager sends for Alt+F4; the test display runs none, so the test sends it
// itself). Every way writes the flag, and the screen is not shown again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <X11/Xlib.h>

#include "dialogs/first_run/welcome_dialog.h"

using namespace vorlix::welcome_dialog;

namespace {

void run(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }

void click_at(QPoint global) {
  run("xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()) + " click 1");
}

// What a window manager does on Alt+F4: asks the window to close through WM_DELETE_WINDOW.
void close_request(WId window) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = static_cast<Window>(window);
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, static_cast<Window>(window), False, NoEventMask, &ev);
  XFlush(d);
  XCloseDisplay(d);
}

struct Way {
  const char* name;
  std::function<void(WelcomeDialog&)> leave;
  int result;
};

class WelcomeOnDisplay : public ::testing::TestWithParam<Way> {};

TEST_P(WelcomeOnDisplay, EveryWayOutWritesTheFlag) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the test environment's virtual display";
  QTemporaryDir tmp;
  const std::filesystem::path appdir = tmp.path().toStdString();
  ASSERT_FALSE(check_welcome_shown(appdir));

  bool acted = false;
  int result = -1;
  // Once the screen is up and has the keyboard, leave it the way under test.
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<WelcomeDialog*>(QApplication::activeModalWidget());
    if (!dlg || acted) return;
    if (!dlg->isActiveWindow()) {
      dlg->activateWindow();
      return;
    }
    acted = true;
    QObject::connect(dlg, &QDialog::finished, [&](int r) { result = r; });
    GetParam().leave(*dlg);
  });
  poll.start();
  show_welcome_dialog(appdir);
  poll.stop();
  EXPECT_TRUE(acted);
  EXPECT_EQ(result, GetParam().result);
  EXPECT_TRUE(check_welcome_shown(appdir));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WelcomeOnDisplay,
    ::testing::Values(
        Way{"GetStarted", [](WelcomeDialog& d) { click_at(d.go->mapToGlobal(d.go->rect().center())); },
            QDialog::Accepted},
        Way{"Enter", [](WelcomeDialog&) { run("xdotool key Return"); }, QDialog::Accepted},
        Way{"Cross", [](WelcomeDialog& d) { click_at(d.mapToGlobal(QPoint(d.width() - 25, 23))); }, QDialog::Rejected},
        Way{"Escape", [](WelcomeDialog&) { run("xdotool key Escape"); }, QDialog::Rejected},
        Way{"CloseRequest", [](WelcomeDialog& d) { close_request(d.winId()); }, QDialog::Rejected}),
    [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

}  // namespace
