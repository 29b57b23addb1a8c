// The hotkey editor after a save: the files hold the new keys, so whatever ends the dialog in
// the moment before it closes by itself (Cancel, Escape, the window's close) ends it
// accepted, and the caller reloads the keys the files now hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "app/support/files.h"
#include "dialogs/hotkey_editor/hotkey_editor_qt.h"
#include "engine/hotkeys/hotkey_config.h"

namespace vorlix::hotkey_editor_qt {
namespace {

namespace fs = std::filesystem;

class HotkeyEditorSaved : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    fs::remove_all(hotkey_config::APPDIR(), ec);
    fs::create_directories(hotkey_config::APPDIR());
  }
  void TearDown() override {
    // Emptied, but left in place: it is the program's data folder, which the tests after
    // this one write their settings into.
    std::error_code ec;
    fs::remove_all(hotkey_config::APPDIR(), ec);
    fs::create_directories(hotkey_config::APPDIR(), ec);
  }
};

TEST_F(HotkeyEditorSaved, AnEndRightAfterTheSaveIsAccepted) {
  struct Case {
    const char* name;
    std::function<void(HotkeyEditorDialog&)> end;
  };
  const Case cases[] = {
      {"Cancel", [](HotkeyEditorDialog& d) { d.cancel_btn->click(); }},
      {"reject", [](HotkeyEditorDialog& d) { d.reject(); }},
      {"Escape",
       [](HotkeyEditorDialog& d) {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&d, &esc);
       }},
      {"close", [](HotkeyEditorDialog& d) { d.close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = std::make_unique<HotkeyEditorDialog>();
    int finished = 0, accepted = 0, rejected = 0;
    QObject::connect(d.get(), &QDialog::finished, [&](int) { ++finished; });
    QObject::connect(d.get(), &QDialog::accepted, [&] { ++accepted; });
    QObject::connect(d.get(), &QDialog::rejected, [&] { ++rejected; });
    d->show();
    emit d->row_for(QStringLiteral("stop"))->cap->captured(QStringLiteral("f9"));
    d->save_btn->click();
    ASSERT_EQ(d->status_label->text(), "Saved");
    ASSERT_TRUE(fs::exists(hotkey_config::APPDIR() / "hotkeys.json"));
    c.end(*d);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // The save's own close 600 ms later finds the dialog ended and does not end it twice.
    QTest::qWait(700);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(rejected, 0);
  }
}

TEST_F(HotkeyEditorSaved, WithoutASaveCancelStaysRejectedAndTheSaveClosesByItself) {
  auto d = std::make_unique<HotkeyEditorDialog>();
  d->show();
  d->cancel_btn->click();
  EXPECT_EQ(d->result(), QDialog::Rejected);

  auto saved = std::make_unique<HotkeyEditorDialog>();
  saved->show();
  saved->save_btn->click();
  ASSERT_EQ(saved->status_label->text(), "Saved");
  EXPECT_TRUE(saved->isVisible());
  QTest::qWait(700);
  EXPECT_FALSE(saved->isVisible());
  EXPECT_EQ(saved->result(), QDialog::Accepted);
}

}  // namespace
}  // namespace vorlix::hotkey_editor_qt
