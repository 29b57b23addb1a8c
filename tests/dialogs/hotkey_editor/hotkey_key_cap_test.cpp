// The key box: naming of key presses by scan code and by the toolkit's tables, recording
// from synthetic key events, its waits, hover texts and focus.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <map>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "dialogs/hotkey_editor/hotkey_editor_qt.h"

namespace vorlix::hotkey_editor_qt {
namespace {

// The simulated keyboard (UK) gives keys the codes of the usual X11 keymaps.
constexpr int x11(int input_code) { return input_code + 8; }

struct Key {
  int qt_key;
  QString text;
  int code = 0;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
};

const std::map<QString, Key>& keys() {
  static const std::map<QString, Key> k = {
      {"a", {Qt::Key_A, "a", x11(KEY_A)}},
      {"b", {Qt::Key_B, "b", x11(KEY_B)}},
      {"c", {Qt::Key_C, "c", x11(KEY_C)}},
      {"x", {Qt::Key_X, "x", x11(KEY_X)}},
      {"ctrl", {Qt::Key_Control, "", x11(KEY_LEFTCTRL), Qt::ControlModifier}},
      {"tab", {Qt::Key_Tab, "\t", x11(KEY_TAB)}},
      {"esc", {Qt::Key_Escape, "\x1b", x11(KEY_ESC)}},
      {"kp5", {Qt::Key_5, "5", x11(KEY_KP5), Qt::KeypadModifier}},
      {"volume", {Qt::Key_VolumeUp, "", 0}},  // a media key nothing names
  };
  return k;
}

QKeyEvent key_event(QEvent::Type type, const Key& k, bool repeat = false) {
  return QKeyEvent(type, k.qt_key, k.mods, static_cast<quint32>(k.code), 0, 0, k.text, repeat);
}

bool send(QWidget* w, QEvent::Type type, const QString& name, bool repeat = false) {
  QKeyEvent e = key_event(type, keys().at(name), repeat);
  QApplication::sendEvent(w, &e);
  return e.isAccepted();
}

TEST(KeyNaming, ToolkitTables) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    std::optional<QString> name;
  };
  const Qt::KeyboardModifiers kp = Qt::KeypadModifier, none = Qt::NoModifier;
  const Case cases[] = {
      {Qt::Key_5, kp, "5", "num 5"},          {Qt::Key_Plus, kp, "+", "num add"},
      {Qt::Key_Enter, kp, "\r", "enter"},     {Qt::Key_Home, kp, "", "home"},
      {Qt::Key_Period, kp, ".", "num decimal"}, {Qt::Key_Minus, none, "-", "-"},
      {Qt::Key_Plus, none, "+", "+"},         {Qt::Key_5, none, "5", "5"},
      {Qt::Key_Return, none, "\r", "enter"},  {Qt::Key_PageUp, none, "", "page up"},
      {Qt::Key_Backslash, none, "\\", "\\"},  {Qt::Key_QuoteLeft, none, "`", "`"},
      {Qt::Key_NumberSign, none, "#", "#"},   {Qt::Key_Control, Qt::ControlModifier, "", "ctrl"},
      {Qt::Key_F12, none, "", "f12"},         {Qt::Key_F13, none, "", std::nullopt},
      {Qt::Key_Eacute, none, QString::fromUtf8("\xC3\x89"), QString::fromUtf8("\xC3\xA9")},
      {Qt::Key_VolumeUp, none, "", std::nullopt}, {Qt::Key_Super_L, Qt::MetaModifier, "", std::nullopt},
  };
  for (const Case& c : cases) {
    QKeyEvent e(QEvent::KeyPress, c.key, c.mods, c.text);
    EXPECT_EQ(_qt_key_to_name(&e), c.name) << c.key;
  }
}

// The keyboard hook's names by scan code come first; modifiers and keypad keys are left to
// the toolkit's tables, whatever the hook would call them.
TEST(KeyNaming, ScanCodeNamesFirst) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    int code;
    std::optional<QString> by_code;
    std::optional<QString> name;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const Case cases[] = {
      {Qt::Key_X, Qt::ControlModifier, "\x18", x11(KEY_X), "x", "x"},
      {Qt::Key_NumberSign, none, "#", x11(KEY_BACKSLASH), "#", "#"},
      {Qt::Key_AsciiTilde, Qt::ShiftModifier, "~", x11(KEY_BACKSLASH), "#", "#"},  // the key, not the character
      {Qt::Key_F7, none, "", x11(KEY_F7), "f7", "f7"},
      {Qt::Key_CapsLock, none, "", x11(KEY_CAPSLOCK), "caps lock", "caps lock"},
      {Qt::Key_F7, none, "", 0, std::nullopt, "f7"},                              // no code
      {Qt::Key_Control, Qt::ControlModifier, "", x11(KEY_LEFTCTRL), std::nullopt, "ctrl"},
      {Qt::Key_Control, Qt::ControlModifier, "", x11(KEY_RIGHTCTRL), std::nullopt, "ctrl"},
      {Qt::Key_Shift, Qt::ShiftModifier, "", x11(KEY_RIGHTSHIFT), std::nullopt, "shift"},
      {Qt::Key_Alt, Qt::AltModifier, "", x11(KEY_LEFTALT), std::nullopt, "alt"},
      {Qt::Key_Super_L, Qt::MetaModifier, "", x11(KEY_LEFTMETA), std::nullopt, std::nullopt},
      // The keypad modifier: the toolkit's name even where the code is another key's.
      {Qt::Key_5, Qt::KeypadModifier, "5", x11(KEY_A), std::nullopt, "num 5"},
      {Qt::Key_Plus, Qt::KeypadModifier, "+", x11(KEY_KPPLUS), std::nullopt, "num add"},
      {Qt::Key_Enter, Qt::KeypadModifier, "\r", x11(KEY_KPENTER), std::nullopt, "enter"},
      {Qt::Key_VolumeUp, none, "", 7, std::nullopt, std::nullopt},               // a code no key has
      {Qt::Key_A, none, "a", 100000, std::nullopt, "a"},
  };
  for (const Case& c : cases) {
    QKeyEvent e(QEvent::KeyPress, c.key, c.mods, static_cast<quint32>(c.code), 0, 0, c.text);
    EXPECT_EQ(_scancode_key_name(&e), c.by_code) << c.code;
    EXPECT_EQ(_name_from_event(&e), c.name) << c.code;
  }
}

// A key box in a shown, active dialog, with a second button to take the focus.
class KeyCapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog = std::make_unique<QDialog>();
    auto* lay = new QVBoxLayout(dialog.get());
    cap = new KeyCap;
    other = new QPushButton("other");
    lay->addWidget(cap);
    lay->addWidget(other);
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    captured = std::make_unique<QSignalSpy>(cap, &KeyCap::captured);
    cancelled = std::make_unique<QSignalSpy>(cap, &KeyCap::cancelled);
    // Every end of a recording comes after the box has stopped and let go of the focus.
    auto check = [this] {
      ++ends;
      EXPECT_FALSE(cap->recording());
      EXPECT_FALSE(cap->hasFocus());
    };
    QObject::connect(cap, &KeyCap::captured, check);
    QObject::connect(cap, &KeyCap::cancelled, check);
  }

  void start() {
    cap->click();
    ASSERT_TRUE(cap->recording());
    ASSERT_TRUE(cap->hasFocus());
  }

  // "+k" presses, "-k" releases, "*k" an auto-repeated press, "~k" an auto-repeated release.
  void run(const std::vector<QString>& steps) {
    for (const QString& s : steps) {
      const QString name = s.mid(1);
      if (s[0] == '+') send(cap, QEvent::KeyPress, name);
      if (s[0] == '-') send(cap, QEvent::KeyRelease, name);
      if (s[0] == '*') send(cap, QEvent::KeyPress, name, true);
      if (s[0] == '~') send(cap, QEvent::KeyRelease, name, true);
    }
  }

  std::unique_ptr<QDialog> dialog;
  KeyCap* cap = nullptr;
  QPushButton* other = nullptr;
  std::unique_ptr<QSignalSpy> captured, cancelled;
  int ends = 0;
};

TEST_F(KeyCapTest, ConstructedEmptyAndStyledByName) {
  EXPECT_EQ(cap->objectName(), "keycap");
  EXPECT_EQ(cap->size(), QSize(180, 36));
  EXPECT_EQ(cap->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(cap->property("state").toString(), "empty");
  EXPECT_EQ(cap->text(), "");
  EXPECT_TRUE(cap->styleSheet().isEmpty());
  start();
  EXPECT_EQ(cap->property("state").toString(), "recording");
  EXPECT_EQ(cap->text(), QString::fromUtf8("Press a key\xE2\x80\xA6"));
  EXPECT_TRUE(cap->_timer->isActive());
  EXPECT_EQ(cap->_timer->interval(), 4000);
  send(cap, QEvent::KeyPress, "volume");
  EXPECT_EQ(cap->_timer->interval(), 1500);
}

TEST_F(KeyCapTest, RecordingsThatEndAtTheLastRelease) {
  struct Case {
    std::vector<QString> steps;
    QString shown;  // while the keys are down, before the last release
    std::optional<QString> value;
  };
  const std::vector<Case> cases = {
      {{"+x", "-x"}, "X", "x"},
      {{"+ctrl", "+x", "-x", "-ctrl"}, "Ctrl + X", "ctrl+x"},
      {{"+ctrl", "+x", "-ctrl", "-x"}, "Ctrl + X", "ctrl+x"},
      {{"+a", "+b", "+c", "-c", "-b", "-a"}, "A + B", "a+b"},  // two names at most
      {{"+a", "+b", "-b", "+b", "-b", "-a"}, "A + B", "a+b"},  // each name once
      {{"+a", "*a", "*a", "~a", "-a"}, "A", "a"},               // auto-repeat changes nothing
      {{"+volume", "+x", "-volume", "-x"}, "X", "x"},           // an unnamed key still counts as held
      {{"+tab", "-tab"}, "Tab", "tab"},
      {{"+kp5", "-kp5"}, "5", "num 5"},
      {{"+a", "+esc", "-esc", "-a"}, "A", std::nullopt},        // Escape cancels, names or not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringList(c.steps.begin(), c.steps.end()).join(" ").toStdString());
    captured->clear();
    cancelled->clear();
    start();
    std::vector<QString> before(c.steps.begin(), c.steps.end() - 1);
    run(before);
    if (cap->recording()) {
      EXPECT_EQ(cap->text(), c.shown);
    }
    EXPECT_TRUE(captured->isEmpty());
    run({c.steps.back()});
    EXPECT_FALSE(cap->recording());
    if (c.value) {
      ASSERT_EQ(captured->count(), 1);
      EXPECT_EQ(captured->at(0).at(0).toString(), *c.value);
      EXPECT_TRUE(cancelled->isEmpty());
    } else {
      EXPECT_TRUE(captured->isEmpty());
      EXPECT_EQ(cancelled->count(), 1);
    }
    // The look stays until the owner sets it.
    EXPECT_EQ(cap->property("state").toString(), "recording");
  }
  EXPECT_TRUE(dialog->isVisible());  // no Escape reached the dialog
  EXPECT_EQ(dialog->result(), 0);
}

TEST_F(KeyCapTest, KeysAreConsumedWhileRecordingTabIncluded) {
  start();
  QKeyEvent over(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_TRUE(QApplication::sendEvent(cap, &over));
  EXPECT_TRUE(over.isAccepted());
  EXPECT_TRUE(send(cap, QEvent::KeyPress, "tab"));
  EXPECT_TRUE(cap->hasFocus());
  EXPECT_EQ(cap->_combo, QStringList{"tab"});
  cap->cancel();
  // Not recording: Tab moves the focus as usual and nothing is collected.
  cap->setFocus();
  QKeyEvent idle_over(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(cap, &idle_over);
  EXPECT_FALSE(idle_over.isAccepted());
  send(cap, QEvent::KeyPress, "tab");
  EXPECT_TRUE(other->hasFocus());
  EXPECT_TRUE(cap->_combo.isEmpty());
}

TEST_F(KeyCapTest, WaitsEndTheRecording) {
  cap->set_wait_times(150, 60);
  // No key at all: cancelled, and the box still asks for one.
  start();
  ASSERT_TRUE(cancelled->wait(2000));
  EXPECT_TRUE(captured->isEmpty());
  EXPECT_EQ(cap->text(), QString::fromUtf8("Press a key\xE2\x80\xA6"));
  // A key held past the wait is captured while still down; its release is the button's.
  start();
  run({"+a"});
  ASSERT_TRUE(captured->wait(2000));
  EXPECT_EQ(captured->at(0).at(0).toString(), "a");
  run({"-a"});
  // An unnamed key alone: cancelled after the wait that follows its press.
  start();
  run({"+volume", "-volume"});
  EXPECT_TRUE(cap->recording());
  EXPECT_EQ(cap->text(), QString::fromUtf8("Press a key\xE2\x80\xA6"));
  ASSERT_TRUE(cancelled->wait(2000));
  EXPECT_EQ(cancelled->count(), 2);
  EXPECT_EQ(captured->count(), 1);
  EXPECT_EQ(ends, 3);
}

TEST_F(KeyCapTest, ASecondClickStartsOverSilently) {
  start();
  run({"+a"});
  EXPECT_EQ(cap->text(), "A");
  cap->click();
  EXPECT_TRUE(cap->recording());
  EXPECT_TRUE(cap->_combo.isEmpty());
  EXPECT_TRUE(cap->_down.empty());
  EXPECT_EQ(cap->text(), QString::fromUtf8("Press a key\xE2\x80\xA6"));
  EXPECT_EQ(cap->_timer->interval(), 4000);
  EXPECT_EQ(ends, 0);
  // Losing the focus cancels.
  other->setFocus();
  EXPECT_FALSE(cap->recording());
  EXPECT_EQ(cancelled->count(), 1);
  EXPECT_EQ(ends, 1);
}

TEST_F(KeyCapTest, HoverTexts) {
  auto enter = [&] {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), cap->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(cap, &e);
  };
  auto leave = [&] {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(cap, &e);
  };
  struct Case {
    QString state, label, hover;
  };
  const Case cases[] = {{"idle", "F7", "Click to change"},
                        {"empty", "Not set", "Click to set key"},
                        {"conflict", "Enter", "Enter"}};
  for (const Case& c : cases) {
    cap->set_state(c.state, c.label);
    enter();
    EXPECT_EQ(cap->text(), c.hover) << c.state.toStdString();
    leave();
    EXPECT_EQ(cap->text(), c.label);
  }
  cap->set_state("idle", "F7");
  start();
  enter();
  EXPECT_EQ(cap->text(), QString::fromUtf8("Press a key\xE2\x80\xA6"));
  leave();
  EXPECT_EQ(cap->text(), QString::fromUtf8("Press a key\xE2\x80\xA6"));
}

}  // namespace
}  // namespace vorlix::hotkey_editor_qt
