// The key box in a real window on the test environment's display: keys typed through XTEST
// (xdotool) are recorded under the keyboard hook's names, which the hook accepts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "dialogs/hotkey_editor/hotkey_editor_qt.h"
#include "platform/keyboard_hook.h"

namespace vorlix::hotkey_editor_qt {
namespace {

namespace kh = platform::keyboard_hook;

void run(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }

class KeyCapOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the test environment's virtual display";
    dialog = std::make_unique<QDialog>();
    auto* lay = new QVBoxLayout(dialog.get());
    cap = new KeyCap;
    lay->addWidget(cap);
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  }
  void TearDown() override { std::system("setxkbmap us"); }

  // Starts a recording, types `keys` with xdotool and returns what the box reported: the
  // key value, or "<cancelled>".
  QString record(const std::string& keys) {
    QSignalSpy captured(cap, &KeyCap::captured), cancelled(cap, &KeyCap::cancelled);
    cap->click();
    EXPECT_TRUE(cap->hasFocus());
    run("xdotool " + keys);
    for (int i = 0; i < 50 && captured.isEmpty() && cancelled.isEmpty(); ++i) QTest::qWait(100);
    if (!captured.isEmpty()) return captured.at(0).at(0).toString();
    if (!cancelled.isEmpty()) return "<cancelled>";
    cap->cancel();
    return "<nothing>";
  }

  std::unique_ptr<QDialog> dialog;
  KeyCap* cap = nullptr;
};

TEST_F(KeyCapOnDisplay, TypedKeysAreRecordedUnderTheHooksNames) {
  run("setxkbmap us");
  struct Case {
    const char* keys;
    const char* value;
  };
  const Case cases[] = {
      {"keydown Control_L keydown x keyup x keyup Control_L", "ctrl+x"},
      {"keydown Shift_R keydown F8 keyup F8 keyup Shift_R", "shift+f8"},
      {"key F7", "f7"},
      {"key KP_Add", "num add"},
      {"key Tab", "tab"},
      {"key Prior", "page up"},
      {"key apostrophe", "'"},
      {"key KP_Enter", "enter"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(record(c.keys), c.value) << c.keys;
    EXPECT_FALSE(cap->recording());
  }
  // Escape cancels, and the dialog stays open.
  EXPECT_EQ(record("keydown F9 key Escape keyup F9"), "<cancelled>");
  EXPECT_TRUE(dialog->isVisible());

  for (const Case& c : cases) {
    kh::Handle h;
    EXPECT_NO_THROW(h = kh::add_hotkey(std::string(c.value) + "+1", [] {})) << c.value;
    if (h) kh::remove_hotkey(h);
  }
}

// "#" has a key of its own on a UK keyboard; the box follows the display's layout.
TEST_F(KeyCapOnDisplay, TheHashKeyOfAUkKeyboard) {
  run("setxkbmap gb");
  QString value;
  for (int i = 0; i < 20 && value != "#"; ++i) value = record("key numbersign");
  EXPECT_EQ(value, "#");
  EXPECT_NO_THROW(kh::add_hotkey("#+1", [] {}).remove());
}

}  // namespace
}  // namespace vorlix::hotkey_editor_qt
