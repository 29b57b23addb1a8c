// The glass dialog on the virtual X display, driven by real pointer and key events: Escape
// and dragging. The kit's test program runs on the offscreen platform, so each case starts
// this program once more on the display ("-platform xcb") with only itself selected.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "kit/onboarding_ui.h"

using namespace vorlix::onboarding_ui;

namespace {

// True in the child program, which is what keeps it from starting another child.
bool on_display() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

// Runs the current case in a child program on the display; false when already there.
bool ran_on_display() {
  if (on_display()) return false;
  const char* display = std::getenv("DISPLAY");
  EXPECT_NE(display, nullptr) << "needs the test environment's virtual display";
  // True makes the case return at once. The failure is already recorded, and EXPECT alone would
  // have let the function go on.
  if (!display) return true;
  // Suite and case name form a filter that selects just the running case, for example
  // OnboardingGlassDialogOnDisplay.EscapeEndsOnlyAClosableDialog.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  QProcess child;
  // Puts output and errors in one stream, so the single readAll() below has everything a failure
  // message needs.
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("-platform"), QStringLiteral("xcb"),
               QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(info->test_suite_name()),
                                                          QLatin1String(info->name()))});
  EXPECT_TRUE(child.waitForFinished(60000));
  const QByteArray out = child.readAll();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  // An exit code of 0 can also come from a filter that matched nothing, so the output must say
  // that one test passed.
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
  return true;
}

// Waits for xdotool to finish. The ASSERT leaves only this helper, so after a failure the calling
// case still goes on.
void xdotool(const QStringList& args) {
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

// Tests the condition before waiting, so one that already holds costs nothing. qWait() handles
// events between the checks; without that the window could never react. Gives false once more than
// ms has passed.
bool wait_until(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

// Real keys go to the active window, so a key sent before activation could land elsewhere.
void show_active(QWidget& w) {
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

QString num(int v) { return QString::number(v); }

}  // namespace

TEST(OnboardingGlassDialogOnDisplay, EscapeEndsOnlyAClosableDialog) {
  if (ran_on_display()) return;
  QWidget parent;
  parent.setGeometry(50, 50, 800, 600);
  show_active(parent);

  GlassDialog locked(&parent, QStringLiteral("Agreement"), QString(), 500, QStringLiteral("green"), QString(),
                     std::nullopt, true, false);
  show_active(locked);
  xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  // Nothing signals that a key was ignored, so the test gives it a fixed time to arrive.
  QTest::qWait(300);
  EXPECT_TRUE(locked.isVisible());
  EXPECT_NE(locked._overlay, nullptr);
  // A dialog that cannot be closed still ends through accept(), and its backdrop goes with it.
  locked.accept();
  EXPECT_EQ(locked._overlay, nullptr);

  GlassDialog open(&parent, QStringLiteral("Setup"));
  QSignalSpy rejected(&open, &QDialog::rejected);
  show_active(open);
  xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  EXPECT_TRUE(wait_until([&] { return !open.isVisible(); }));
  EXPECT_EQ(rejected.count(), 1);
  EXPECT_EQ(open._overlay, nullptr);
}

TEST(OnboardingGlassDialogOnDisplay, DraggedByTheKickerAndTheTitleNotByAButton) {
  if (ran_on_display()) return;
  GlassDialog d(nullptr, QStringLiteral("Setup"), QString(), 500, QStringLiteral("green"), QStringLiteral("AUDIO"));
  QPushButton* next = d.primary(QStringLiteral("Next"));
  d.footer->addWidget(next);
  d.move(200, 150);
  show_active(d);
  // The window system applies a move later. The drags below are measured from this position, so it
  // has to be reached first.
  ASSERT_TRUE(wait_until([&] { return d.pos() == QPoint(200, 150); }));

  // Pressed on the button: the window stays.
  QPoint at = next->mapToGlobal(next->rect().center());
  xdotool({QStringLiteral("mousemove"), num(at.x()), num(at.y()), QStringLiteral("mousedown"), QStringLiteral("1"),
           QStringLiteral("mousemove"), num(at.x() + 40), num(at.y() + 30), QStringLiteral("mouseup"),
           QStringLiteral("1")});
  QTest::qWait(300);
  EXPECT_EQ(d.pos(), QPoint(200, 150));

  // Pressed on the kicker label, then on the title: the window follows the pointer.
  QPoint expected(200, 150);
  // The offsets add up: (200, 150) becomes (240, 180) after the kicker and (280, 210) after the
  // title.
  for (QWidget* handle : {static_cast<QWidget*>(d.kicker_lbl), static_cast<QWidget*>(d.title_widget)}) {
    at = handle->mapToGlobal(QPoint(20, 5));
    xdotool({QStringLiteral("mousemove"), num(at.x()), num(at.y()), QStringLiteral("mousedown"), QStringLiteral("1")});
    // The pointer may move only after the dialog has recorded the press; a move that came earlier
    // would not count as a drag.
    ASSERT_TRUE(wait_until([&] { return d._drag_from.has_value(); }));
    xdotool({QStringLiteral("mousemove"), num(at.x() + 40), num(at.y() + 30)});
    expected += QPoint(40, 30);
    EXPECT_TRUE(wait_until([&] { return d.pos() == expected; })) << d.pos().x() << "," << d.pos().y();
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    // Without this wait the next pass could take the old drag for its own press.
    EXPECT_TRUE(wait_until([&] { return !d._drag_from.has_value(); }));
  }
}
