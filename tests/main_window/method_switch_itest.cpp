// The capture-method switch on the test environment: the real engine running on the
// loopback method is switched to the "ab" method; it restarts about 400 ms later capturing
// from the second cable's output (a tone played into that cable ends up in a capture), the
// routing instructions (a stand-in) open about 300 ms after that start, and the run that
// ended is booked into the lifetime uptime.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

#include <QApplication>
#include <QCheckBox>

#include "app/config.h"
#include "app/main_script.h"
#include "dialogs/audio_setup/vb_audio_setup_dialog.h"
#include "engine/audio_method.h"
#include "engine/support/device_audio.h"
#include "kit/onboarding_ui.h"
#include "kit/support/modal.h"
#include "engine/vorlix_engine_embeddable.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/main_window.h"
#include "main_window/support/trim_clips.h"
#include "platform/virtual_cables.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace engine = vorlix::vorlix_engine_embeddable;
namespace fs = std::filesystem;

namespace {

const char* env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

template <class F>
bool pump_until(F done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

void pump(int ms) {
  pump_until([] { return false; }, ms);
}

float peak_of(const fs::path& p) {
  SF_INFO info{};
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
  if (!f) return -1.0f;
  std::vector<float> buf(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(f, buf.data(), info.frames);
  sf_close(f);
  float peak = 0.0f;
  for (float v : buf) peak = std::max(peak, std::fabs(v));
  return peak;
}

TEST(MethodSwitchOnTheTestEnvironment, LoopbackToTheSecondCableRestartsTheEngineThere) {
  engine::load_engine();
  ENGINE_AVAILABLE = true;
  AUDIO_IO_AVAILABLE = true;
  vorlix::audio_method::set_method("wasapi");
  MainWindowTestAccess::_suppress_cable_b_warning();  // its modal how-to would follow the "ab" start
  MainWindow w;
  MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
  MainWindowTestAccess::status_label(w) = new QLabel(&w);
  w._audio_method_btn = new QPushButton("Quick Start", &w);
  w.cfg->set("auto_trim_enabled", false);
  w.cfg->set("capture_notification", false);
  w.cfg->set("mic_passthrough", false);
  w.cfg->set("record_length", 3.0);
  QElapsedTimer clock, since_start;
  std::vector<qint64> routing_after_start;
  MainWindowTestAccess::method_picker_dialog(w) = [](QWidget*, const std::string&) {
    vorlix::audio_method::set_method("ab");
    return std::make_pair(true, std::string("ab"));
  };
  MainWindowTestAccess::routing_dialog(w) = [&](QWidget*) { routing_after_start.push_back(since_start.elapsed()); };

  MainWindowTestAccess::_auto_start_engine(w);
  ASSERT_TRUE(w.engine_running);
  pump(1000);
  const double uptime_before = MainWindowTestAccess::lifetime_engine_uptime(w).load();

  MainWindowTestAccess::_open_audio_method_dialog(w);
  clock.start();
  EXPECT_EQ(MainWindowTestAccess::status_label(w)->text(), "● Restarting...");
  EXPECT_EQ(w._audio_method_btn->text(), "Clean Voice");
  EXPECT_FALSE(w.engine_running);
  EXPECT_GE(MainWindowTestAccess::lifetime_engine_uptime(w).load() - uptime_before, 0.9);

  ASSERT_TRUE(pump_until([&] { return w.engine_running.load(); }, 5000));
  since_start.start();
  // The start begins 400 ms after the switch returned; opening the streams takes a while more.
  EXPECT_GE(clock.elapsed(), 400);
  EXPECT_LT(clock.elapsed(), 1500);
  EXPECT_EQ(MainWindowTestAccess::status_label(w)->text(), "● Running");
  ASSERT_TRUE(MainWindowTestAccess::capture_idx(w));
  ASSERT_TRUE(pump_until([&] { return !routing_after_start.empty(); }, 3000));
  EXPECT_NEAR(static_cast<double>(routing_after_start[0]), 300.0, 150.0);

  // A tone into the second cable reaches the next capture.
  const fs::path tone = fs::path(::testing::TempDir()) / "vorlix_switch_tone.wav";
  struct RemovedAfter {
    fs::path path;
    ~RemovedAfter() {
      std::error_code ec;
      fs::remove(path, ec);
    }
  } removed_after{tone};
  vorlix::vorlix_gui_qt::TrimAudio clip;
  vorlix::testing::add(clip, 48000, 0.5, 550.0);
  ASSERT_TRUE(vorlix::testing::write_wav(tone, clip));
  ASSERT_EQ(QProcess::execute("paplay", {"--device=" + QString(env_or("VORLIX_TEST_CABLEB_SINK", "vorlix_cable_b")),
                                         QString::fromStdString(tone.string())}),
            0);
  pump(300);
  engine::capture_and_save(7);
  pump(300);
  EXPECT_GT(peak_of(APPDIR() / "profiles" / "profile_1_data" / "slot7.wav"), 0.1f);

  MainWindowTestAccess::_stop_engine(w);
  vorlix::audio_method::set_method("wasapi");
}

// The cable layer's setup as the test environment stands in for it: the second cable that
// the test took away comes back (the environment's own devices), the rest as the fake does.
class CablesBroughtBack : public vorlix::platform::virtual_cables::FakeVirtualCables {
 public:
  explicit CablesBroughtBack(vorlix::test::SinkAway& away) : away_(away) {}
  void setup(const std::string& method) override {
    FakeVirtualCables::setup(method);
    away_.bring_back();
  }

 private:
  vorlix::test::SinkAway& away_;
};

QPushButton* button_of(QWidget* w, const QString& text) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// After a Quick Start first run (one cable, the pass-through on) the running engine is
// switched to Clean Voice from Home: the second cable is set up through its dialog ("Restart
// and Finish Setup", then "Restart"), and the restart brings the engine back as the dialog
// says, with the pass-through on: a clip reaches the chat through the cable.
TEST(MethodSwitchOnTheTestEnvironment, CleanVoiceAfterQuickStartSetsUpItsCableAndTheEngineRunsOnWithThePassThrough) {
  namespace vbs = vorlix::vb_audio_setup_dialog;
  namespace t = vorlix::test;
  engine::load_engine();
  ENGINE_AVAILABLE = true;
  AUDIO_IO_AVAILABLE = true;
  vorlix::audio_method::set_method("wasapi");
  MainWindowTestAccess::_suppress_cable_b_warning();
  t::SinkAway away(env_or("VORLIX_TEST_CABLEB_SINK", "vorlix_cable_b"), "CABLE-B Input (VB-Audio Cable B)",
                   env_or("VORLIX_TEST_CABLEB_SOURCE", "vorlix_cable_b_output"));
  ASSERT_TRUE(away.taken());
  auto cables = std::make_shared<CablesBroughtBack>(away);
  vbs::Services services;
  services.cables = cables;
  services.poll_ms = 60000;
  vbs::set_services(services);
  {
    MainWindow w;
    MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
    MainWindowTestAccess::status_label(w) = new QLabel(&w);
    w.engine_toggle_btn = new EngineToggleSwitch(&w);
    w._engine_toggle_label = new QLabel(&w);
    w._audio_method_btn = new QPushButton("Quick Start", &w);
    auto* passthrough = new QCheckBox(&w);
    MainWindowTestAccess::cb_passthrough(w) = passthrough;
    w.cfg->set("auto_trim_enabled", false);
    w.cfg->set("capture_notification", false);
    w.cfg->set("mic_passthrough", true);
    MainWindowTestAccess::method_picker_dialog(w) = [](QWidget*, const std::string&) {
      vorlix::audio_method::set_method("ab");
      return std::make_pair(true, std::string("ab"));
    };
    MainWindowTestAccess::routing_dialog(w) = [](QWidget*) {};
    MainWindowTestAccess::_auto_start_engine(w);
    ASSERT_TRUE(w.engine_running);
    pump(500);

    bool confirmed = false;
    vorlix::testing::answer_next_modal<vbs::VbAudioSetupDialog>(
        [&](vbs::VbAudioSetupDialog* setup) {
          vorlix::testing::answer_next_modal<vorlix::onboarding_ui::GlassDialog>(
              [&](vorlix::onboarding_ui::GlassDialog* confirm) {
                confirmed = true;
                button_of(confirm, "Restart")->click();
              });
          button_of(setup, "Restart and Finish Setup")->click();
        });
    MainWindowTestAccess::_open_audio_method_dialog(w);
    EXPECT_TRUE(confirmed);
    ASSERT_TRUE(pump_until([&] { return w.engine_running.load(); }, 8000))
        << MainWindowTestAccess::console(w)->toPlainText().toStdString();
    EXPECT_TRUE(pump_until([&] { return MainWindowTestAccess::status_label(w)->text() == "● Running"; }, 3000))
        << MainWindowTestAccess::status_label(w)->text().toStdString();
    EXPECT_EQ(w.cfg->get("mic_passthrough", nullptr), true);
    EXPECT_TRUE(passthrough->isChecked());
    EXPECT_FALSE(engine::stream_health().cable_down);
    EXPECT_TRUE(MainWindowTestAccess::capture_idx(w));

    const auto clip = t::clip_tone(2.0);
    EXPECT_GT(t::clip_tone_on_cable([&] { return engine::play_clip_live(clip); }), 0.8 * t::kClipLevel)
        << "the clip did not reach the chat";
    MainWindowTestAccess::_stop_engine(w);
  }
  vbs::set_services({});
  vorlix::audio_method::set_method("wasapi");
}

}  // namespace
