// The setup guide screen on the virtual X display: Escape, Alt+F4 and the window system's own
// close request (WM_DELETE_WINDOW, what a window manager sends for the close button or
// Alt+F4) leave the screen and its check open, while the same request closes a closable
// sheet; the real pointer eases the card's hover and a real click opens the video once. A
// stand-in takes every open request, so no browser is started.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "dialogs/audio_setup/setup_video_card.h"
#include "dialogs/support/given_addresses.h"
#include "dialogs/support/url_opener.h"

using namespace vorlix::setup_video_card;

namespace {

void xdo(const QStringList& args) { ASSERT_EQ(QProcess::execute("xdotool", args), 0) << args.join(' ').toStdString(); }

// Sends the window the close request a window manager would send.
void request_close(QWidget* w) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = static_cast<Window>(w->winId());
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, ev.xclient.window, False, NoEventMask, &ev);
  XFlush(dpy);
  XCloseDisplay(dpy);
}

void show_active(QWidget* w) {
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// Every way out that is not a footer button; the dialog must still be there.
void try_to_leave(QDialog* d) {
  show_active(d);
  xdo({"key", "Escape"});
  xdo({"key", "alt+F4"});
  request_close(d);
  QTest::qWait(300);
  EXPECT_TRUE(d->isVisible());
}

// The screen at a known place, with the browser stand-in.
class SetupVideoOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override { screen.move(80, 60); }

  vorlix::testing::GivenAddresses given;
  QStringList log;
  vorlix::testing::UrlOpener opener{&log};
  SetupVideoDialog screen;
};

}  // namespace

TEST_F(SetupVideoOnDisplay, NoCloseRequestEndsTheScreenOrItsCheck) {
  try_to_leave(&screen);
  SkipGuideDialog check(&screen);
  try_to_leave(&check);
  EXPECT_EQ(check.result(), 0);
  EXPECT_FALSE(check.watch_clicked);
  EXPECT_TRUE(log.isEmpty());

  // The same request does close a sheet that may be closed.
  vorlix::onboarding_ui::GlassDialog open(nullptr, QStringLiteral("Closable"), QString(), 500,
                                          QStringLiteral("green"), QString(), std::nullopt, false, true);
  show_active(&open);
  request_close(&open);
  QTRY_VERIFY(!open.isVisible());
}

TEST_F(SetupVideoOnDisplay, ThePointerEasesTheHoverAndAClickOpensOnce) {
  show_active(&screen);
  const QPoint on = screen.card->mapToGlobal(screen.card->rect().center());
  xdo({"mousemove", QString::number(on.x()), QString::number(on.y())});
  QTRY_COMPARE(screen.card->_hover, 1.0);
  QTRY_VERIFY(!screen.card->_timer->isActive());

  xdo({"click", "1"});
  QTRY_VERIFY(screen._watched);
  EXPECT_EQ(log, QStringList{QStringLiteral("open ") + SETUP_VIDEO_URL()});

  const QPoint off = screen.mapToGlobal(QPoint(10, screen.height() - 10));
  xdo({"mousemove", QString::number(off.x()), QString::number(off.y())});
  QTRY_COMPARE(screen.card->_hover, 0.0);
  QTRY_VERIFY(!screen.card->_timer->isActive());
}
