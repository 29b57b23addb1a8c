// The drop-down's list window on a real display: placed by the window system below the
// face, closed by real presses elsewhere and by the application losing the focus to
// another program's window.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include "kit/support/drop_down_host.h"
#include "kit/upload_drop_down.h"

using namespace vorlix::vorlix_gui_qt;
using namespace drop_down_test;

namespace {

// A window of another X client, mapped and given the input focus; closed when destroyed.
class ForeignWindow {
 public:
  ForeignWindow();
  ~ForeignWindow();
  bool ok() const { return display_ != nullptr; }
  void take_focus();

 private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
};

// A real click of the left button at a global position.
void xclick(QPoint at) {
  const int rc = QProcess::execute("xdotool", {"mousemove", QString::number(at.x()),
                                               QString::number(at.y()), "click", "1"});
  ASSERT_EQ(rc, 0);
}

QPoint centre_of(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

}  // namespace

TEST(DropDownOnDisplay, RealPressesOpenAndCloseTheList) {
  Host<UploadDropDown> h(new UploadDropDown({"Profile 1", "Profile 2", "Profile 3"}));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.window));
  h.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));

  xclick(centre_of(h.face()));
  QTRY_VERIFY(open_list() != nullptr);
  QListWidget* list = open_list();
  QTRY_COMPARE(list->pos(), h.face()->mapToGlobal(QPoint(0, h.face()->height() - 1)));
  EXPECT_EQ(list->width(), h.face()->width());

  // A press on the face closes the list for good; the next click opens it again.
  xclick(centre_of(h.face()));
  QTRY_VERIFY(open_list() == nullptr);
  QTest::qWait(100);
  EXPECT_EQ(open_list(), nullptr);
  xclick(centre_of(h.face()));
  QTRY_VERIFY(open_list() != nullptr);

  // A press on another control closes the list and still clicks it.
  xclick(centre_of(h.other));
  QTRY_VERIFY(open_list() == nullptr);
  QTRY_COMPARE(h.other_clicks, 1);

  // A real click on a row chooses it.
  int changes = 0;
  h.drop->on_change = [&] { ++changes; };
  xclick(centre_of(h.face()));
  QTRY_VERIFY(open_list() != nullptr);
  list = open_list();
  xclick(list->viewport()->mapToGlobal(list->visualItemRect(list->item(2)).center()));
  QTRY_COMPARE(changes, 1);
  EXPECT_EQ(h.drop->currentIndex(), 2);
  EXPECT_EQ(open_list(), nullptr);
}

TEST(DropDownOnDisplay, AnotherProgramTakingTheFocusClosesTheList) {
  Host<UploadDropDown> h(new UploadDropDown({"Slot 1", "Slot 2"}));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.window));
  h.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));
  xclick(centre_of(h.face()));
  QTRY_VERIFY(open_list() != nullptr);
  ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);

  ForeignWindow other;
  ASSERT_TRUE(other.ok());
  other.take_focus();
  QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::applicationState() != Qt::ApplicationActive, 5000);
  EXPECT_EQ(open_list(), nullptr);
}

// Xlib stays below everything else: its macros clash with the toolkit's names.
#include <X11/Xlib.h>

namespace {

ForeignWindow::ForeignWindow() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  display_ = d;
  const int screen = DefaultScreen(d);
  window_ = XCreateSimpleWindow(d, RootWindow(d, screen), 500, 400, 120, 80, 0, BlackPixel(d, screen),
                                WhitePixel(d, screen));
  XSelectInput(d, window_, ExposureMask);
  XMapWindow(d, window_);
  XEvent ev;
  XWindowEvent(d, window_, ExposureMask, &ev);  // mapped and viewable
}

ForeignWindow::~ForeignWindow() {
  if (!display_) return;
  auto* d = static_cast<Display*>(display_);
  XDestroyWindow(d, window_);
  XCloseDisplay(d);
}

void ForeignWindow::take_focus() {
  auto* d = static_cast<Display*>(display_);
  XSetInputFocus(d, window_, RevertToParent, CurrentTime);
  XSync(d, False);
}

}  // namespace
