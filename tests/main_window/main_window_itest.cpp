// The dark title bar on the virtual X display: after the first show the X server holds
// _GTK_THEME_VARIANT = "dark" on the window, and later shows do not set it again.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <QGuiApplication>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "main_window/main_window.h"
#include "platform/window_theme.h"

using namespace vorlix::vorlix_gui_qt;

namespace {

// A connection of the test's own, as any other client of the server sees the window.
class Server {
 public:
  Server() : d_(XOpenDisplay(nullptr)) {}
  ~Server() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }

  // The property's type name and text, or nothing when the window has no such property.
  std::optional<std::pair<std::string, std::string>> variant(unsigned long window) {
    const Atom prop = XInternAtom(d_, "_GTK_THEME_VARIANT", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, window, prop, 0, 64, False, AnyPropertyType, &type, &format, &items, &after, &data) !=
            Success ||
        type == None) {
      if (data) XFree(data);
      return std::nullopt;
    }
    char* type_name = XGetAtomName(d_, type);
    std::pair<std::string, std::string> out{type_name ? type_name : "", std::string(reinterpret_cast<char*>(data), items)};
    if (type_name) XFree(type_name);
    XFree(data);
    return out;
  }

  // The id of a window that existed and is gone.
  unsigned long destroyed_window() {
    const Window win = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(d_, win);
    XSync(d_, False);
    return win;
  }

  void remove(unsigned long window) {
    XDeleteProperty(d_, window, XInternAtom(d_, "_GTK_THEME_VARIANT", False));
    XSync(d_, False);
  }

 private:
  Display* d_;
};

// Lets the window's own connection and the server catch up.
void settle() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(20);
  }
}

}  // namespace

TEST(MainWindowTitleBarX11, DarkVariantAfterTheFirstShowOnly) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "needs the test environment's X display";
  Server server;
  ASSERT_TRUE(server.ok());

  MainWindow w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const unsigned long id = static_cast<unsigned long>(w.winId());
  settle();
  const auto first = server.variant(id);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->first, "UTF8_STRING");
  EXPECT_EQ(first->second, "dark");

  // Taken away by someone else, it is not set again by hiding and showing the window.
  server.remove(id);
  w.hide();
  settle();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  settle();
  EXPECT_EQ(static_cast<unsigned long>(w.winId()), id);
  EXPECT_FALSE(server.variant(id).has_value());
}

TEST(MainWindowTitleBarX11, UnknownWindowIsRefusedWithoutEndingTheProcess) {
  // The server's error is noted, not fatal.
  Server server;
  ASSERT_TRUE(server.ok());
  EXPECT_FALSE(vorlix::platform::window_theme::set_dark_title_bar(server.destroyed_window()));
  EXPECT_FALSE(vorlix::platform::window_theme::set_dark_title_bar(0));
}
