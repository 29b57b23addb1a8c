// The driver setup for real: on a second private sound server without cables, "Restart and
// Finish Setup" confirmed for the two-cable method creates both cables through the real cable
// layer and reconnect, and the cable scan then finds them; the first run's cable step for
// Quick Start does what it says: no restart, and the cable works at once (PortAudio opens it
// by the name the setup gave ALSA, read through the environment's desktop-like ALSA setup).
#include <gtest/gtest.h>

#include <portaudio.h>

#include <algorithm>
#include <optional>
#include <string>

#include <QApplication>
#include <QLabel>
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

// Each test on a fresh server of its own, with the warnings collected and PortAudio up.
class SetupOnAFreshServer : public vorlix::testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    ASSERT_TRUE(std::getenv("VORLIX_TESTENV")) << "start the test environment";
    // First the server: PortAudio reads the ALSA names of the server it starts on, so one
    // that an earlier test left running (on the environment's server, whose cables are
    // there) is ended first.
    pa::terminate();
    fresh.emplace();
    vorlix_gui_qt::AUDIO_IO_AVAILABLE.store(true);
    Services s;
    s.warn = [this](QWidget*, const QString& title, const QString& message) { warnings << title + ": " + message; };
    set_services(s);
    appdir = root / "Vorlix";
    fs::create_directories(appdir);
    pa::initialize();
  }
  void TearDown() override {
    set_services({});
    pa::terminate();
    fresh.reset();
    RegistryTest::TearDown();
  }

  // Runs the dialog: its main button, then `confirm` in the confirmation; the dialog's result.
  static int run_confirmed(VbAudioSetupDialog& dlg, const QString& confirm) {
    auto* poll = new QTimer(&dlg);
    QObject::connect(poll, &QTimer::timeout, [poll, &dlg, confirm] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || w == &dlg || !w->isVisible() || w->windowTitle() != "Vorlix") return;
      poll->stop();
      for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == confirm) b->click();
    });
    poll->start(10);
    QTimer::singleShot(0, &dlg, [&dlg] { dlg._restart_btn->click(); });
    return dlg.exec();
  }

  std::optional<test::FreshSoundServer> fresh;
  QStringList warnings;
  fs::path appdir;
};

TEST_F(SetupOnAFreshServer, RestartForAbMakesTheScanFindBothCables) {
  ASSERT_TRUE(audio_method::set_method("ab"));
  EXPECT_EQ(vorlix_gui_qt::_scan_vb_devices(), std::make_pair(false, false));

  VbAudioSetupDialog dlg(appdir);
  EXPECT_EQ(run_confirmed(dlg, "Restart"), QDialog::Accepted);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
  EXPECT_TRUE(check_vb_setup_shown(appdir));
  EXPECT_EQ(vorlix_gui_qt::_scan_vb_devices(), std::make_pair(true, true));
}

TEST_F(SetupOnAFreshServer, TheFirstRunsCableStepWorksAtOnceWithoutARestart) {
  ASSERT_TRUE(audio_method::set_method("wasapi"));
  EXPECT_EQ(vorlix_gui_qt::_scan_vb_devices().first, false);

  VbAudioSetupDialog dlg(appdir, nullptr, true);
  QStringList texts;
  for (auto* l : dlg.findChildren<QLabel*>()) texts << l->text();
  const QString all = texts.join('\n');
  EXPECT_TRUE(all.contains("No restart needed")) << all.toStdString();
  EXPECT_TRUE(all.contains("it works at once")) << all.toStdString();
  EXPECT_EQ(run_confirmed(dlg, "Create Cable"), QDialog::Accepted);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
  EXPECT_TRUE(check_vb_setup_shown(appdir));
  // At once: this process, not restarted, finds the cable and opens it by its ALSA name.
  EXPECT_EQ(vorlix_gui_qt::_scan_vb_devices().first, true);
  pa::terminate();
  ASSERT_TRUE(pa::initialize());
  std::optional<int> cable_in;
  {
    auto lock = pa::lock_library();
    for (int i = 0; i < Pa_GetDeviceCount(); ++i) {
      const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
      if (d && std::string(d->name) == "CABLE Input (VB-Audio Virtual Cable)" && d->maxOutputChannels > 0) cable_in = i;
    }
  }
  ASSERT_TRUE(cable_in) << "PortAudio does not list the cable's ALSA name";
  pa::StreamParams p;
  p.output_channels = 1;
  p.output_device = cable_in;
  p.sample_rate = 48000;
  p.frames_per_buffer = 512;
  auto stream = pa::open_stream(p, [](const float*, float* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                                      PaStreamCallbackFlags) {
    std::fill(out, out + frames, 0.0f);
    return static_cast<int>(paContinue);
  });
  stream->start();
  pa::stop_and_close(stream);
}

}  // namespace
}  // namespace vorlix::vb_audio_setup_dialog
