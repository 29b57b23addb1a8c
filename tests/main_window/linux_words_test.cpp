// What a user of this desktop reads: the Settings page, the setup's pages and dialogs, the
// tour and the third-party notice name what the program does here, not another
// system's parts or products, nor a restart or an install that never happens; the stored keys
// stay as they were.
#include <gtest/gtest.h>

#include <filesystem>

#include <QCheckBox>
#include <QAbstractButton>
#include <QLabel>

#include "app/config.h"
#include "app/main_script.h"
#include "dialogs/audio_setup/audio_setup_wizard.h"
#include "dialogs/audio_setup/vb_audio_setup_dialog.h"
#include "dialogs/documents/third_party_notice_dialog.h"
#include "dialogs/support/audio_method_registry.h"
#include "dialogs/support/widget_waits.h"
#include "engine/audio_method.h"
#include "main_window/main_window.h"
#include "platform/virtual_cables.h"
#include "tests/main_window/support/main_window_access.h"
#include "tour/gui_tour.h"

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
  std::unique_ptr<QWidget> tab(MainWindowTestAccess::_create_settings_tab(w));
  const QStringList texts = label_texts(tab.get());
  expect_no_foreign_names(texts);
  EXPECT_TRUE(texts.contains(QStringLiteral("Start at login")));
  // The rows that depend on it name it the same way.
  if (!MainWindowTestAccess::cb_start_windows(w)->isChecked()) {
    EXPECT_EQ(MainWindowTestAccess::cb_start_tray(w)->toolTip(),
              QStringLiteral("Enable 'Start at login' to use this option"));
  }
  EXPECT_TRUE(Config::defaults().contains("start_with_windows"));
}

TEST(LinuxWords, MethodPageNamesTheOutputMonitor) {
  vorlix::audio_setup_wizard::MethodDialog page(nullptr, std::make_pair(1, 3));
  const QStringList texts = label_texts(&page);
  expect_no_foreign_names(texts);
  EXPECT_TRUE(texts.join('\n').contains(QLatin1String("Technical name: monitor of your output device")));
  // The second cable by the name the program gives it on the sound server.
  EXPECT_TRUE(texts.join('\n').contains(QLatin1String("Technical name: second virtual cable CABLE-B (VB-Audio Cable B)")));
  EXPECT_FALSE(texts.join('\n').contains(QLatin1String("Technical name: VB-Audio A+B")));
}

// The words of another system, its products, and the driver install and restart that the
// program does not need here.
const char* const kForeign[] = {"Windows",       "WASAPI",        "Voicemeeter",       "Wave Link",
                                "Sonar",         "MME",           "donationware",      "Install Audio Driver",
                                "Already Restarted", "One restart needed", "restart your PC", "Restart Now"};

void expect_none_of_the_foreign_words(const QString& where, const QStringList& texts) {
  for (const QString& t : texts)
    for (const char* word : kForeign)
      EXPECT_FALSE(t.contains(QLatin1String(word))) << where.toStdString() << ": " << t.toStdString();
}

QStringList widget_texts(QWidget* w) {
  QStringList out = label_texts(w);
  for (auto* b : w->findChildren<QAbstractButton*>()) out << b->text() << b->toolTip();
  out << w->windowTitle();
  return out;
}

class LinuxWordsEverywhere : public vorlix::testing::RegistryTest {};

TEST_F(LinuxWordsEverywhere, NoPageDialogTourStepOrConsoleLineUsesThem) {
  std::error_code ec;
  fs::remove(CFG_FILE(), ec);
  MainWindow w;
  // The device step without devices and without automatic names.
  {
    w._auto_head_name.clear();
    w._auto_mic_name.clear();
    vorlix::audio_setup_wizard::DeviceInfo info = vorlix::audio_setup_wizard::_device_info(w);
    vorlix::audio_setup_wizard::DevicesDialog page(nullptr, {}, {}, info.out_auto, info.in_auto);
    const QStringList texts = widget_texts(&page);
    expect_none_of_the_foreign_words("device step", texts);
    EXPECT_TRUE(texts.contains("Auto (system default)")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("No devices found. Vorlix will use your system's default devices."));
  }
  {
    std::unique_ptr<QWidget> tab(MainWindowTestAccess::_create_settings_tab(w));
    expect_none_of_the_foreign_words("settings page", widget_texts(tab.get()));
  }
  // The cable setup in both methods, with its guide and confirmation.
  namespace vbs = vorlix::vb_audio_setup_dialog;
  namespace vc = vorlix::platform::virtual_cables;
  vbs::Services services;
  services.cables = std::make_shared<vc::FakeVirtualCables>();
  vbs::set_services(services);
  for (const char* method : {"ab", "wasapi"}) {
    ASSERT_TRUE(vorlix::audio_method::set_method(method));
    vbs::VbAudioSetupDialog setup(fs::temp_directory_path());
    vbs::DownloadStepsDialog guide;
    const auto confirm = vbs::restart_confirmation(nullptr, method, services.cables->plan(method));
    for (QWidget* d : {static_cast<QWidget*>(&setup), static_cast<QWidget*>(&guide), static_cast<QWidget*>(confirm.get())})
      expect_none_of_the_foreign_words(QString::fromLatin1(method) + " cable setup", widget_texts(d));
  }
  vbs::set_services({});
  {
    vorlix::third_party_notice_dialog::ThirdPartyNoticeDialog notice;
    const QStringList texts = widget_texts(&notice);
    expect_none_of_the_foreign_words("third-party notice", texts);
    for (const QString& t : texts) EXPECT_FALSE(t.contains("vb-audio.com")) << t.toStdString();
  }
  for (const auto& step : vorlix::gui_tour::TOUR_STEPS())
    expect_none_of_the_foreign_words("tour step " + step.title, QStringList{step.title, step.desc} + step.bullets);
  // The device scan's console line ("[DEVICE] Scanning audio devices...") is held by the
  // device tests.
}

}  // namespace
