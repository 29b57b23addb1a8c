// The tab bar, a Settings row and the microphone slider under real pointer input on the test
// display: tabs switched by clicks, a row highlighted under the pointer and toggled by a
// click on its text, and a drag of the slider past 2.0x that the warning interrupts, after
// which the slider is no longer held.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "kit/notice_dialog.h"
#include "main_window/controls/slanted_tab_button.h"
#include "kit/wave_slider.h"
#include "main_window/main_window.h"
#include "main_window/settings/setting_row.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;

namespace {

bool xdo(const QStringList& args) { return QProcess::execute("xdotool", args) == 0; }

bool xmove(QPoint at) { return xdo({"mousemove", QString::number(at.x()), QString::number(at.y())}); }

bool xclick(QPoint at) {
  return xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

QPoint centre_of(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// No settings file before the window is made, and none after it is gone: what the window
// writes (a Settings row toggled by a click) would reach the program a later test starts,
// which reads the same data folder.
struct NoSettings {
  NoSettings() { remove(); }
  ~NoSettings() { remove(); }
  static void remove() {
    std::error_code ec;
    fs::remove(fs::path(std::getenv("APPDATA")) / "Vorlix" / "config.json", ec);
    fs::remove(fs::path(std::getenv("XDG_CONFIG_HOME")) / "Vorlix" / "registry.json", ec);
  }
};

struct Shown {
  NoSettings no_settings;
  MainWindow w;
  Shown() {
    w.move(0, 0);
    w.show();
    w.activateWindow();
  }
};

}  // namespace

TEST(HomeTabsOnDisplay, ClicksSwitchTabsAndToggleARow) {
  Shown s;
  MainWindow& w = s.w;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(xclick(centre_of(MainWindowTestAccess::tab_buttons(w)[1])));
  QTRY_COMPARE(MainWindowTestAccess::tab_stack(w)->currentIndex(), 1);
  EXPECT_TRUE(MainWindowTestAccess::tab_buttons(w)[1]->is_active);

  QCheckBox* cb = MainWindowTestAccess::cb_close_tray(w);
  auto* row = qobject_cast<SettingRow*>(cb->parentWidget());
  ASSERT_NE(row, nullptr);
  const bool before = cb->isChecked();
  QLabel* desc = row->findChildren<QLabel*>().value(1);
  ASSERT_NE(desc, nullptr);
  ASSERT_TRUE(xclick(desc->mapToGlobal(QPoint(4, desc->height() / 2))));
  QTRY_COMPARE(cb->isChecked(), !before);
  QTRY_VERIFY(row->_hover);
  ASSERT_TRUE(xmove(centre_of(MainWindowTestAccess::tab_buttons(w)[0])));
  QTRY_VERIFY(!row->_hover);

  ASSERT_TRUE(xclick(centre_of(MainWindowTestAccess::tab_buttons(w)[0])));
  QTRY_COMPARE(MainWindowTestAccess::tab_stack(w)->currentIndex(), 0);
}

TEST(HomeTabsOnDisplay, WarningInterruptsADragAndTheSliderIsReleased) {
  Shown s;
  MainWindow& w = s.w;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  AudioWaveSlider* slider = w.vol_mic_slider;
  slider->setValue(15);  // 1.5x: below the warning

  // The notice runs its own event loop inside the slider's handler: answer it from a timer
  // by real input, the held button first let go as a user would.
  int answered = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<vorlix::popup_kit::NoticeDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible() || answered) return;
    ++answered;
    xdo({"mouseup", "1"});
    xclick(centre_of(dlg->buttons.front()));
  });
  poll.start(20);

  // Press on the handle (the slider's left fifth at 1.5 of 10) and drag to the right.
  const int y = slider->height() / 2;
  const QPoint handle = slider->mapToGlobal(QPoint(slider->width() * 14 / 100, y));
  const QPoint far = slider->mapToGlobal(QPoint(slider->width() * 60 / 100, y));
  ASSERT_TRUE(xmove(handle));
  ASSERT_TRUE(xdo({"mousedown", "1"}));
  QTRY_VERIFY(slider->isSliderDown());
  ASSERT_TRUE(xmove(far));
  QTRY_COMPARE_WITH_TIMEOUT(answered, 1, 5000);
  QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
  EXPECT_FALSE(slider->isSliderDown());
  EXPECT_GT(slider->value(), 20);
  // Moving the pointer now does not drag the slider any more.
  const int value = slider->value();
  ASSERT_TRUE(xmove(slider->mapToGlobal(QPoint(slider->width() * 90 / 100, y))));
  QTest::qWait(200);
  EXPECT_EQ(slider->value(), value);
  xdo({"mouseup", "1"});
}

// A fresh window holds the keyboard focus itself: a stray Space or Return typed into it (real
// keys through the display) presses no control, such as the capture-method button.
TEST(HomeTabsOnDisplay, AStrayKeyPressesNoControlOfAFreshWindow) {
  struct Counting : MainWindow {
    int opened = 0;
    void _open_audio_method_dialog() override { ++opened; }
    void _open_audio_setup() override { ++opened; }
  };
  struct KeysSeen : QObject {
    bool space = false, ret = false;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        space = space || key == Qt::Key_Space;
        ret = ret || key == Qt::Key_Return;
      }
      return false;
    }
  };
  NoSettings no_settings;
  Counting w;
  w.move(0, 0);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QWidget* focused = QApplication::focusWidget();
  EXPECT_EQ(qobject_cast<QAbstractButton*>(focused), nullptr) << focused->metaObject()->className();
  KeysSeen keys;
  qApp->installEventFilter(&keys);
  ASSERT_TRUE(xdo({"key", "--delay", "50", "space", "Return", "space"}));
  QTRY_VERIFY(keys.space && keys.ret);
  QCoreApplication::processEvents();
  qApp->removeEventFilter(&keys);
  EXPECT_EQ(w.opened, 0);
}

