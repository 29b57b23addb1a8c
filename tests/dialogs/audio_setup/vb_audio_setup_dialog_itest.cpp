// The driver setup for real: on a second private sound server without cables, "Restart and
// Finish Setup" confirmed for the two-cable method creates both cables through the real cable
// layer and reconnect, and the cable scan then finds them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "app/main_script.h"
#include "dialogs/audio_setup/vb_audio_setup_dialog.h"
#include "engine/audio_method.h"
#include "engine/streams/pa_stream.h"
#include "main_window/devices/cable_scan.h"
#include "platform/support/fresh_sound_server.h"
#include "dialogs/support/audio_method_registry.h"

namespace vorlix::vb_audio_setup_dialog {
namespace {

namespace fs = std::filesystem;

using SetupOnAFreshServer = vorlix::testing::RegistryTest;

TEST_F(SetupOnAFreshServer, RestartForAbMakesTheScanFindBothCables) {
  ASSERT_TRUE(std::getenv("VORLIX_TESTENV")) << "start the test environment";
  test::FreshSoundServer fresh;
  vorlix_gui_qt::AUDIO_IO_AVAILABLE.store(true);
  ASSERT_TRUE(audio_method::set_method("ab"));
  QStringList warnings;
  Services s;
  s.warn = [&](QWidget*, const QString& title, const QString& message) { warnings << title + ": " + message; };
  set_services(s);
  const fs::path appdir = root / "Vorlix";
  fs::create_directories(appdir);
  pa::initialize();
  EXPECT_EQ(vorlix_gui_qt::_scan_vb_devices(), std::make_pair(false, false));

  VbAudioSetupDialog dlg(appdir);
  auto* poll = new QTimer(&dlg);
  QObject::connect(poll, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w == &dlg || !w->isVisible() || w->windowTitle() != "Vorlix") return;
    poll->stop();
    for (auto* b : w->findChildren<QPushButton*>())
      if (b->text() == "Restart") b->click();
  });
  poll->start(10);
  QTimer::singleShot(0, &dlg, [&] { dlg._restart_btn->click(); });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
  EXPECT_TRUE(check_vb_setup_shown(appdir));
  EXPECT_EQ(vorlix_gui_qt::_scan_vb_devices(), std::make_pair(true, true));

  set_services({});
  pa::terminate();
}

}  // namespace
}  // namespace vorlix::vb_audio_setup_dialog
