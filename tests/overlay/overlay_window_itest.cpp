// The overlay window on the test environment's X display, with the real keyboard hook: its
// window properties read with xprop and xwininfo, the focus, click-through, drag, the
// right-click menu and the toggle key driven by xdotool, and the settings dialog changing a
// shown overlay.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMenu>
#include <QStyleHints>
#include <QMouseEvent>
#include <QProcess>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "common/clock.h"
#include "overlay/overlay_controls.h"
#include "overlay/overlay_settings.h"
#include "overlay/support/window_rig.h"

namespace ov = vorlix::overlay_ui;
using vorlix::common::json;
using vorlix::testing::WindowRig;

namespace {

QString run(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  p.waitForFinished(10000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

void xdotool(const QStringList& args) {
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

QString prop(QWidget& w, const char* name) {
  return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w.winId()), QLatin1String(name)});
}

bool viewable(QWidget& w) {
  return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(w.winId())})
      .contains(QStringLiteral("IsViewable"));
}

// A real click of `button` at the global point.
void click_at(QPoint g, int button = 1) {
  xdotool({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y()), QStringLiteral("click"),
           QString::number(button)});
}

// The window beneath the overlay that should get the clicks that pass through it.
class Helper : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Counts the presses that reach the overlay and its native shows.
struct Watch : QObject {
  int presses = 0, shows = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress) ++presses;
    if (e->type() == QEvent::Show) ++shows;
    return false;
  }
};

class OverlayOnDisplay : public ::testing::Test {
 protected:
  double wall_offset = 0.0;
  std::unique_ptr<WindowRig> rig;
  Helper helper;
  std::unique_ptr<ov::OverlayWindow> w;
  Watch watch;

  void open(const json& stored) {
    helper.setGeometry(0, 0, 900, 700);
    helper.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&helper));
    helper.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&helper));
    rig = std::make_unique<WindowRig>(stored);
    ov::OverlayClocks clocks;
    clocks.wall = [this] { return vorlix::common::wall_time() + wall_offset; };
    w = std::make_unique<ov::OverlayWindow>(rig->host(), ov::qt_screens(), clocks);
    w->installEventFilter(&watch);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QTest::qWait(100);
  }
  QPoint centre() const { return w->geometry().center(); }
};

}  // namespace

TEST_F(OverlayOnDisplay, PropertiesFocusAndClickThrough) {
  open({{"overlay_x", 100}, {"overlay_y", 100}, {"overlay_locked", true}});
  EXPECT_TRUE(prop(*w, "_NET_WM_WINDOW_TYPE").contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")));
  EXPECT_TRUE(prop(*w, "_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_ABOVE")));
  EXPECT_TRUE(prop(*w, "WM_HINTS").contains(QStringLiteral("accepts input or input focus: False")));
  EXPECT_TRUE(prop(*w, "WM_NAME").contains(QStringLiteral("\"Vorlix Overlay\"")));
  // The keyboard focus stays where it was.
  EXPECT_EQ(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed().toULongLong(), helper.winId());
  EXPECT_TRUE(helper.isActiveWindow());

  // Locked: the click passes through to the window beneath.
  click_at(centre());
  ASSERT_TRUE(QTest::qWaitFor([&] { return helper.presses == 1; }, 3000));
  EXPECT_EQ(watch.presses, 0);

  // Unlocked: re-shown once, and the overlay takes the click itself.
  const int shows = watch.shows;
  rig->cfg->edit_data([](json& d) { d["overlay_locked"] = false; });
  w->apply_options();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QTest::qWait(150);
  EXPECT_EQ(watch.shows, shows + 1);
  // A press soon after the last one at the same place would be taken for half a double click.
  QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
  click_at(centre());
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch.presses == 1; }, 3000));
  EXPECT_EQ(helper.presses, 1);
  EXPECT_EQ(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed().toULongLong(), helper.winId());
}

TEST_F(OverlayOnDisplay, DragSnapsToTheScreenEdgeAndWritesThePosition) {
  open({{"overlay_x", 300}, {"overlay_y", 300}});
  const QPoint grab = w->pos() + QPoint(40, 40);
  xdotool({QStringLiteral("mousemove"), QString::number(grab.x()), QString::number(grab.y()), QStringLiteral("mousedown"),
           QStringLiteral("1")});
  for (int x : {250, 150, 60, 30})  // ends with the sheet 2 px from the left edge
    xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(grab.y())});
  QTest::qWait(100);
  EXPECT_EQ(rig->cfg->get("overlay_x"), json(300));  // nothing written while dragging
  xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig->cfg->get("overlay_x") != json(300); }, 3000));
  EXPECT_EQ(w->x(), -14);
  EXPECT_EQ(rig->cfg->get("overlay_x"), json(-14));
  EXPECT_EQ(rig->cfg->get("overlay_y"), json(300));
}

TEST_F(OverlayOnDisplay, TheMenusLockItemMakesItClickThrough) {
  open({{"overlay_x", 200}, {"overlay_y", 200}});
  // Picks the lock item with a real click once the menu is up.
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) return;
    poll.stop();
    for (QAction* a : menu->actions())
      if (a->text() == QStringLiteral("Lock position (click-through)"))
        click_at(menu->mapToGlobal(menu->actionGeometry(a).center()));
  });
  poll.start();
  click_at(centre(), 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig->cfg->get("overlay_locked") == json(true); }, 5000));
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowTransparentForInput));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QTest::qWait(150);
  const int before = helper.presses;
  click_at(centre());
  ASSERT_TRUE(QTest::qWaitFor([&] { return helper.presses == before + 1; }, 3000));
}

TEST_F(OverlayOnDisplay, TheToggleKeyAndTheIdleFade) {
  open({{"overlay_idle_fade", true}, {"overlay_idle_seconds", 3}});
  ASSERT_TRUE(w->hotkey_registered);
  EXPECT_TRUE(viewable(*w));
  auto opacity = [&] {
    const QString v = prop(*w, "_NET_WM_WINDOW_OPACITY").section('=', 1).trimmed();
    return v.toDouble() / 0xffffffffu;
  };
  EXPECT_NEAR(opacity(), 0.9, 0.01);
  wall_offset = 10;  // nobody has touched it for 10 s
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(opacity() - 0.27) < 0.01; }, 3000)) << opacity();

  xdotool({QStringLiteral("key"), QStringLiteral("F6")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !viewable(*w); }, 3000));
  EXPECT_FALSE(w->_want_visible);
  xdotool({QStringLiteral("key"), QStringLiteral("F6")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewable(*w); }, 3000));
  // Showing it again restarts the idle time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(opacity() - 0.9) < 0.01; }, 3000)) << opacity();
}

TEST_F(OverlayOnDisplay, TheSettingsDialogChangesAShownOverlayAtOnce) {
  open({{"overlay_x", 100}, {"overlay_y", 100}});
  ov::OverlaySettingsHost host;
  host.cfg = rig->cfg.get();
  host.overlay_window = [this]() -> ov::LiveOverlay* { return w.get(); };
  host.save = [] {};
  ov::OverlaySettings s(std::move(host));
  s.refresh();
  const QSize card = w->size();
  dynamic_cast<QSlider*>(s.controls.at("scale"))->setValue(150);
  EXPECT_EQ(w->size(), card * 1.5);
  QTest::qWait(100);
  EXPECT_TRUE(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(w->winId())})
                  .contains(QStringLiteral("Width: %1").arg(card.width() * 3 / 2)));
  auto* layout = dynamic_cast<ov::detail::Segment*>(s.controls.at("layout"));
  emit layout->changed(QStringLiteral("bar"));
  EXPECT_EQ(w->opt_text("layout"), "bar");
  EXPECT_LT(w->height(), card.height());
  // The lock: clicks pass through the overlay at once.
  dynamic_cast<QAbstractButton*>(s.controls.at("locked"))->click();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QTest::qWait(150);
  click_at(centre());
  ASSERT_TRUE(QTest::qWaitFor([&] { return helper.presses == 1; }, 3000));
  EXPECT_EQ(watch.presses, 0);
}
