// The hotkey editor and the keyboard step in real windows on the test environment's
// display: a key typed with xdotool into a row's key box is saved to hotkeys.json; the
// keyboard step's dialogs ignore the window manager's close request and Escape.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QTest>

#include "app/support/files.h"
#include "dialogs/hotkey_editor/hotkey_editor_qt.h"
#include "dialogs/first_run/quick_start_guide_qt.h"
#include "engine/hotkeys/hotkey_config.h"
#include "dialogs/support/x11_close_request.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;
using common::json;

void run(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }

class OnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the test environment's virtual display";
    data = hotkey_config::APPDIR();
    std::error_code ec;
    fs::remove_all(data, ec);
    fs::create_directories(data);
    run("setxkbmap us");
  }
  fs::path data;
};

TEST_F(OnDisplay, ATypedKeyIsRecordedAndSaved) {
  hotkey_editor_qt::HotkeyEditorDialog d;
  d.show();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  hotkey_editor_qt::KeyCap* cap = d.row_for("capture")->cap;
  cap->click();
  ASSERT_TRUE(cap->hasFocus());
  // Escape while the box records cancels the recording, not the dialog.
  run("xdotool key Escape");
  for (int i = 0; i < 50 && cap->recording(); ++i) QTest::qWait(50);
  EXPECT_TRUE(d.isVisible());
  cap->click();
  run("xdotool keydown Control_L key F9 keyup Control_L");
  for (int i = 0; i < 60 && cap->recording(); ++i) QTest::qWait(50);
  EXPECT_EQ(d.row_for("capture")->value, "ctrl+f9");
  EXPECT_EQ(d.status_label->text(), "1 unsaved change");
  d.save_btn->click();
  for (int i = 0; i < 60 && d.isVisible(); ++i) QTest::qWait(50);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(json::parse(testing::slurp(data / "hotkeys.json"))["capture"], "ctrl+f9");
}

TEST_F(OnDisplay, KeyboardStepDialogsIgnoreCloseRequestsAndEscape) {
  quick_start_guide_qt::KeyboardSelectionDialog choice(data);
  quick_start_guide_qt::FullKeyboardDialog full(data);
  quick_start_guide_qt::TKLRemapDialog tkl(data);
  for (QDialog* d : {static_cast<QDialog*>(&choice), static_cast<QDialog*>(&full), static_cast<QDialog*>(&tkl)}) {
    d->show();
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d)) << d->metaObject()->className();
    ASSERT_TRUE(testing::send_x11_close_request(d->winId()));
    run("xdotool key Escape");
    QTest::qWait(300);
    EXPECT_TRUE(d->isVisible()) << d->metaObject()->className();
    d->hide();
  }
}

}  // namespace
}  // namespace vorlix
