// The first-run keyboard step: the choice and its two confirmations, which cannot be closed,
// and what each path through the step leaves in the data folder.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include "app/support/files.h"
#include "dialogs/hotkey_editor/hotkey_editor_qt.h"
#include "dialogs/first_run/quick_start_guide_qt.h"
#include "engine/hotkeys/hotkey_config.h"

namespace vorlix::quick_start_guide_qt {
namespace {

namespace fs = std::filesystem;
using common::json;
using detail::KeyboardConfirmDialog;

// Answers the modal windows of a run one after another: each new one is handed to the next
// step, from the event loop (so a step may open a further modal window).
struct Script {
  std::deque<std::function<void(QWidget*)>> steps;
  QStringList seen;  // class names of the windows met, in order
  QTimer poll;

  explicit Script(std::deque<std::function<void(QWidget*)>> s) : steps(std::move(s)) {
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || !w->isVisible() || w->property("answered").toBool() || steps.empty()) return;
      w->setProperty("answered", true);
      seen << w->metaObject()->className();
      auto step = steps.front();
      steps.pop_front();
      QTimer::singleShot(0, w, [step, w] { step(w); });
    });
    poll.start();
  }
};

auto pick_and_continue(const char* key) {
  return [key](QWidget* w) {
    auto* d = qobject_cast<KeyboardSelectionDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->_pick(key);
    d->cont->click();
  };
}
auto press(QPushButton* KeyboardConfirmDialog::*button) {
  return [button](QWidget* w) {
    auto* d = qobject_cast<KeyboardConfirmDialog*>(w);
    ASSERT_NE(d, nullptr);
    (d->*button)->click();
  };
}

class KeyboardStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = hotkey_config::APPDIR();
    std::error_code ec;
    fs::remove_all(data, ec);
    fs::create_directories(data);
  }
  std::string layout() { return json::parse(testing::slurp(data / "keyboard_layout.json"))["layout"]; }
  fs::path data;
};

// A dialog that must stay open: Escape, reject and a close request leave it shown.
void expect_not_closable(QDialog& d) {
  d.show();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&d, &esc);
  d.reject();
  d.close();
  EXPECT_TRUE(d.isVisible()) << d.metaObject()->className();
  EXPECT_EQ(d.findChildren<onboarding_ui::CloseX*>().size(), 0u);
}

TEST_F(KeyboardStepTest, ChoiceWaitsForAPickAndNoDialogCanBeClosed) {
  KeyboardSelectionDialog d(data);
  EXPECT_EQ(d.windowTitle(), "Vorlix Keyboard Setup");
  EXPECT_EQ(d.width(), 640);
  ASSERT_EQ(d._cards.size(), 2u);
  EXPECT_EQ(d._cards[0].first, "FULL");
  EXPECT_EQ(d._cards[1].first, "TKL");
  EXPECT_FALSE(d.cont->isEnabled());
  EXPECT_TRUE(d.cont->isDefault());
  expect_not_closable(d);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&d, &enter);
  EXPECT_TRUE(d.isVisible());  // Enter on a disabled Continue does nothing

  emit d._cards[1].second->clicked("TKL");
  EXPECT_EQ(d.selected_type, "TKL");
  EXPECT_TRUE(d._cards[1].second->isChecked());
  emit d._cards[0].second->clicked("FULL");
  EXPECT_EQ(d.selected_type, "FULL");
  EXPECT_TRUE(d._cards[0].second->isChecked());
  EXPECT_FALSE(d._cards[1].second->isChecked());
  EXPECT_TRUE(d.cont->isEnabled());
  EXPECT_TRUE(d.isVisible());  // a pick never closes it

  FullKeyboardDialog full(data);
  TKLRemapDialog tkl(data);
  for (KeyboardConfirmDialog* c : {static_cast<KeyboardConfirmDialog*>(&full), static_cast<KeyboardConfirmDialog*>(&tkl)}) {
    EXPECT_EQ(c->windowTitle(), "Vorlix Keyboard Setup");
    EXPECT_EQ(c->width(), 560);
    EXPECT_EQ(c->back_btn->text(), "Go Back");
    EXPECT_GE(c->editor_btn->minimumWidth(), 150);
    EXPECT_TRUE(c->cont->isDefault());
    expect_not_closable(*c);
  }
  EXPECT_EQ(full.title_widget->_text, "FULL KEYBOARD READY");
  EXPECT_EQ(tkl.title_widget->_text, "COMPACT LAYOUT APPLIED");
}

TEST_F(KeyboardStepTest, PicturesAreScaledAndAMissingOneIsNone) {
  const auto full = _keyboard_pixmap("images/full_keyboard.png");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->width(), 210);
  EXPECT_EQ(_keyboard_pixmap("images/tkl_keyboard.png", 120)->width(), 120);
  EXPECT_FALSE(_keyboard_pixmap("images/no_such_keyboard.png").has_value());
  testing::put(data / "broken.png", "not a picture");
  EXPECT_FALSE(_keyboard_pixmap(QString::fromStdString((data / "broken.png").string())).has_value());
}

TEST_F(KeyboardStepTest, WhatEachPathWrites) {
  // FULL, Continue on a first start: the layout only; the full defaults stay in force.
  {
    Script s({pick_and_continue("FULL"), press(&KeyboardConfirmDialog::cont)});
    show_keyboard_selection_dialog(data);
    EXPECT_EQ(s.seen, QStringList({"vorlix::quick_start_guide_qt::KeyboardSelectionDialog",
                                   "vorlix::quick_start_guide_qt::FullKeyboardDialog"}));
    EXPECT_EQ(layout(), "full");
    EXPECT_FALSE(fs::exists(data / "hotkeys.json"));
  }
  // FULL, Go Back, FULL, Continue: nothing until the last Continue.
  SetUp();
  {
    bool written_early = true;
    Script s({pick_and_continue("FULL"), press(&KeyboardConfirmDialog::back_btn),
              [&](QWidget* w) {
                written_early = fs::exists(data / "keyboard_layout.json");
                pick_and_continue("FULL")(w);
              },
              press(&KeyboardConfirmDialog::cont)});
    show_keyboard_selection_dialog(data);
    EXPECT_EQ(s.seen.size(), 4);
    EXPECT_FALSE(written_early);
    EXPECT_EQ(layout(), "full");
    EXPECT_FALSE(fs::exists(data / "hotkeys.json"));
  }
  // TKL: both files before the confirmation shows; Go Back undoes nothing; then FULL writes
  // the full map in the compact one's place, before its confirmation shows.
  SetUp();
  {
    std::string layout_then, tkl_then, full_then;
    Script s({pick_and_continue("TKL"),
              [&](QWidget* w) {
                layout_then = layout();
                tkl_then = testing::slurp(data / "hotkeys.json");
                press(&KeyboardConfirmDialog::back_btn)(w);
              },
              pick_and_continue("FULL"),
              [&](QWidget* w) {
                full_then = testing::slurp(data / "hotkeys.json");
                press(&KeyboardConfirmDialog::cont)(w);
              }});
    show_keyboard_selection_dialog(data);
    EXPECT_EQ(layout_then, "tkl");
    EXPECT_EQ(json::parse(tkl_then), hotkey_config::DEFAULT_HOTKEYS_TKL);
    // The full map as hotkeys.json stores it (each key in its canonical form).
    const json full = hotkey_config::map_in_force(nullptr, nullptr, hotkey_config::DEFAULT_HOTKEYS);
    EXPECT_EQ(json::parse(full_then), full);
    EXPECT_EQ(layout(), "full");
    EXPECT_EQ(hotkey_config::load_hotkeys(), full);
  }
  // The choice ended without a pick (a done from outside): nothing written.
  SetUp();
  {
    Script s({[](QWidget* w) { qobject_cast<QDialog*>(w)->done(0); }});
    show_keyboard_selection_dialog(data);
    EXPECT_FALSE(fs::exists(data / "keyboard_layout.json"));
  }
}

TEST_F(KeyboardStepTest, TheEditorRunsOverTheConfirmationInSetupMode) {
  bool setup_mode = false;
  QWidget* editor_parent = nullptr;
  QWidget* confirmation = nullptr;
  Script s({pick_and_continue("FULL"),
            [&](QWidget* w) {
              confirmation = w;
              press(&KeyboardConfirmDialog::editor_btn)(w);
            },
            [&](QWidget* w) {
              auto* editor = qobject_cast<hotkey_editor_qt::HotkeyEditorDialog*>(w);
              ASSERT_NE(editor, nullptr);
              setup_mode = editor->setup_mode;
              editor_parent = editor->parentWidget();
              editor->apply_layout_preset("tkl");
              editor->cancel_btn->click();
              // Back in the confirmation, which is still open.
              QTimer::singleShot(0, [&] {
                auto* c = qobject_cast<KeyboardConfirmDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(c, nullptr);
                c->cont->click();
              });
            }});
  show_keyboard_selection_dialog(data);
  EXPECT_TRUE(setup_mode);
  EXPECT_EQ(editor_parent, confirmation);
  EXPECT_EQ(layout(), "full");
}

TEST_F(KeyboardStepTest, FailedWritesAreReportedAndTheConfirmationStillShows) {
  fs::create_directories(data / "keyboard_layout.json");  // neither file can be replaced
  fs::create_directories(data / "hotkeys.json");
  Script s({pick_and_continue("TKL"), press(&KeyboardConfirmDialog::cont)});
  ::testing::internal::CaptureStdout();
  show_keyboard_selection_dialog(data);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.seen.size(), 2);
  EXPECT_NE(out.find("Failed to save keyboard layout: "), std::string::npos) << out;
  EXPECT_NE(out.find("Failed to save hotkeys: "), std::string::npos) << out;
}

}  // namespace
}  // namespace vorlix::quick_start_guide_qt
