// What a user of this desktop reads: the Settings page and the first-run method page name
// what the program does here, not another system's parts; the stored keys stay as they were.
#include <gtest/gtest.h>

#include <filesystem>

#include <QCheckBox>
#include <QLabel>

#include "app/config.h"
#include "app/main_script.h"
#include "dialogs/audio_setup/audio_setup_wizard.h"
#include "dialogs/support/widget_waits.h"
#include "main_window/main_window.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;

namespace {

using vorlix::testing::label_texts;

void expect_no_foreign_names(const QStringList& texts) {
  for (const QString& t : texts) {
    EXPECT_FALSE(t.contains(QLatin1String("Windows"))) << t.toStdString();
    EXPECT_FALSE(t.contains(QLatin1String("WASAPI"))) << t.toStdString();
  }
}

TEST(LinuxWords, SettingsPageNamesTheLoginStartAndKeepsItsKey) {
  std::error_code ec;
  fs::remove(CFG_FILE(), ec);
  MainWindow w;
  std::unique_ptr<QWidget> tab(w._create_settings_tab());
  const QStringList texts = label_texts(tab.get());
  expect_no_foreign_names(texts);
  EXPECT_TRUE(texts.contains(QStringLiteral("Start at login")));
  // The rows that depend on it name it the same way.
  if (!w.cb_start_windows->isChecked()) {
    EXPECT_EQ(w.cb_start_tray->toolTip(), QStringLiteral("Enable 'Start at login' to use this option"));
  }
  EXPECT_TRUE(Config::defaults().contains("start_with_windows"));
}

TEST(LinuxWords, MethodPageNamesTheOutputMonitor) {
  vorlix::audio_setup_wizard::MethodDialog page(nullptr, std::make_pair(1, 3));
  const QStringList texts = label_texts(&page);
  expect_no_foreign_names(texts);
  EXPECT_TRUE(texts.join('\n').contains(QLatin1String("Technical name: monitor of your output device")));
}

}  // namespace
