// The engine switch on the test environment: a click starts the real engine on the devices
// the scan finds, a capture reaches the window, a second click stops it and books the run;
// a restart passes through stopped to running; with the virtual cable as the default
// playback device the start ends before it opens anything.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "app/config.h"
#include "app/main_script.h"
#include "engine/audio_method.h"
#include "engine/playback/playback.h"
#include "engine/support/device_audio.h"
#include "engine/support/testenv_commands.h"
#include "engine/vorlix_engine_embeddable.h"
#include "kit/notice_dialog.h"
#include "kit/support/modal.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/main_window.h"
#include "platform/registry.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace engine = vorlix::vorlix_engine_embeddable;
namespace registry = vorlix::platform::registry;

namespace {

QString env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return QString::fromLatin1(v && *v ? v : fallback);
}

QString pactl_out(const QStringList& args) {
  QProcess p;
  p.start("pactl", args);
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Waits up to `ms` for `done`, running the event loop meanwhile.
template <class F>
bool wait_for(F done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(10);
  return done();
}

class EngineSwitchOnTheTestEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::load_engine();
    ENGINE_AVAILABLE = true;
    AUDIO_IO_AVAILABLE = true;
    vorlix::audio_method::set_method("wasapi");
    previous_default = pactl_out({"get-default-sink"});
    MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
    MainWindowTestAccess::status_label(w) = new QLabel(&w);
    w.engine_toggle_btn = new EngineToggleSwitch(&w);
    w._engine_toggle_label = new QLabel(&w);
    w.cfg->set("auto_trim_enabled", false);
    w.cfg->set("capture_notification", false);
  }
  void TearDown() override {
    engine::shutdown_engine();
    pactl_out({"set-default-sink", previous_default});
  }
  QString previous_default;
  MainWindow w;
};

TEST_F(EngineSwitchOnTheTestEnvironment, ClickStartsCaptureReachesTheWindowClickStopsAndBooks) {
  MainWindowTestAccess::_toggle_engine(w);
  EXPECT_TRUE(w.engine_toggle_btn->_on);
  ASSERT_TRUE(wait_for([&] { return w.engine_running.load(); }, 5000));
  EXPECT_EQ(MainWindowTestAccess::status_label(w)->text(), "● Running");
  ASSERT_TRUE(MainWindowTestAccess::engine_start_time(w));
  EXPECT_TRUE(MainWindowTestAccess::vmic_idx(w) && w.head_idx && MainWindowTestAccess::mic_idx(w));
  EXPECT_EQ(engine::head_out_idx(), w.head_idx);

  QTest::qWait(300);
  engine::capture_and_save(2);
  EXPECT_EQ(MainWindowTestAccess::session_clips_recorded(w), 1);
  EXPECT_EQ(MainWindowTestAccess::last_events(w).capture_slot, 2);

  QTest::qWait(400);
  const double start = *MainWindowTestAccess::engine_start_time(w);
  MainWindowTestAccess::_toggle_engine(w);
  EXPECT_FALSE(w.engine_toggle_btn->_on);
  ASSERT_TRUE(wait_for([&] { return !w.engine_running.load(); }, 5000));
  EXPECT_EQ(MainWindowTestAccess::status_label(w)->text(), "● Stopped");
  const double booked = MainWindowTestAccess::lifetime_engine_uptime(w).load();
  EXPECT_GT(booked, 0.5);
  EXPECT_LT(booked, MainWindowTestAccess::_wall_now(w) - start + 0.01);
  const auto stored = registry::query_value("Software\\Vorlix\\Stats", "LifetimeEngineUptime").value.as_string();
  ASSERT_TRUE(stored);
  EXPECT_DOUBLE_EQ(std::stod(*stored), booked);
}

TEST_F(EngineSwitchOnTheTestEnvironment, ARestartGoesStoppedThenRunning) {
  MainWindowTestAccess::_auto_start_engine(w);
  ASSERT_TRUE(w.engine_running);
  MainWindowTestAccess::_restart_engine(w);
  EXPECT_TRUE(wait_for([&] { return !w.engine_running.load(); }, 2000));
  EXPECT_FALSE(w.engine_running);
  EXPECT_TRUE(wait_for([&] { return w.engine_running.load(); }, 5000));
  EXPECT_EQ(MainWindowTestAccess::status_label(w)->text(), "● Running");
  EXPECT_TRUE(w.engine_toggle_btn->_on);
}

// The engine switched off and on while a clip plays, by the switch and by the tray's Restart
// Engine: once it runs again nothing of the clip reaches the chat (the cable) until a key asks.
TEST_F(EngineSwitchOnTheTestEnvironment, AClipThatPlaysEndsWithTheSwitchAndWithTheTraysRestart) {
  namespace t = vorlix::test;
  std::vector<float> clip(static_cast<std::size_t>(12 * t::kRate));
  for (std::size_t i = 0; i < clip.size(); ++i)
    clip[i] = static_cast<float>(t::kClipLevel * std::sin(2 * M_PI * t::kClipFreq * static_cast<double>(i) / t::kRate));
  struct Way {
    const char* name;
    std::function<void()> off_and_on;
  };
  const Way ways[] = {
      {"the switch",
       [&] {
         MainWindowTestAccess::_toggle_engine(w);
         ASSERT_TRUE(wait_for([&] { return !w.engine_running.load(); }, 5000));
         MainWindowTestAccess::_toggle_engine(w);
       }},
      {"the tray's Restart Engine", [&] { MainWindowTestAccess::_restart_engine_from_tray(w); }},
  };
  MainWindowTestAccess::_auto_start_engine(w);
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(w.engine_running);
    {
      // (Each recorder ends before the engine stops, which starts the audio library anew.)
      t::Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 10);
      cable_out.wait(0.5);
      const std::size_t c0 = cable_out.frames();
      ASSERT_TRUE(engine::play_clip_live(clip));
      cable_out.wait(2.0);
      ASSERT_GT(t::max_of(t::envelope(cable_out.span(c0, cable_out.frames()), t::kClipFreq)), 0.8 * t::kClipLevel);
    }
    way.off_and_on();
    ASSERT_TRUE(wait_for([&] { return w.engine_running.load(); }, 8000));
    t::Recorder cable_out("CABLE Output (VB-Audio Virtual Cable)", 10);
    cable_out.wait(3.0);
    EXPECT_LT(t::max_of(t::envelope(cable_out.span(0, cable_out.frames()), t::kClipFreq)), 0.01)
        << "the clip went on into the chat";
  }
}

// The microphone's source removed while the engine runs (a headset pulled out): within 2 s the
// pill reads "● No mic" and the feed says once what that means; once it is back, both say so.
TEST_F(EngineSwitchOnTheTestEnvironment, AMicrophoneRemovedAndPutBackIsToldOnThePillAndInTheFeed) {
  const QString away_line =
      "Microphone not connected: the chat hears your clips but not your voice. Waiting for it...";
  auto pill = [&] { return MainWindowTestAccess::status_label(w)->text(); };
  auto told = [&](const QString& line) { return MainWindowTestAccess::console(w)->toPlainText().count(line); };
  MainWindowTestAccess::_auto_start_engine(w);
  ASSERT_TRUE(w.engine_running);
  QTest::qWait(1500);
  ASSERT_EQ(pill(), "● Running");
  ASSERT_EQ(told(away_line), 0);

  vorlix::test::MicrophoneAway away;
  ASSERT_TRUE(away.taken());
  QElapsedTimer since;
  since.start();
  EXPECT_TRUE(wait_for([&] { return pill() == "● No mic"; }, 2000)) << pill().toStdString();
  std::printf("[ microphone ] the pill told it %lld ms after the removal\n", static_cast<long long>(since.elapsed()));
  EXPECT_TRUE(wait_for([&] { return told(away_line) == 1; }, 500));
  QTest::qWait(2000);  // told once, not at every look
  EXPECT_EQ(told(away_line), 1);
  EXPECT_EQ(pill(), "● No mic");

  ASSERT_TRUE(away.bring_back());
  since.restart();
  EXPECT_TRUE(wait_for([&] { return pill() == "● Running"; }, 10000)) << pill().toStdString();
  std::printf("[ microphone ] the pill told it back %lld ms after its return\n", static_cast<long long>(since.elapsed()));
  EXPECT_EQ(told("Microphone is back"), 1);
}

QPushButton* button(QWidget* dlg, const QString& text) {
  for (QPushButton* b : dlg->findChildren<QPushButton*>())
    if (b->text().compare(text, Qt::CaseInsensitive) == 0) return b;
  return nullptr;
}

// The warning's text, then a click on the button of that text.
void answer_warning(const QString& button_text, QString* text, const std::function<void()>& before = nullptr) {
  vorlix::testing::answer_next_modal<vorlix::popup_kit::NoticeDialog>([=](vorlix::popup_kit::NoticeDialog* dlg) {
    for (QLabel* l : dlg->findChildren<QLabel*>())
      if (l->text().contains("default audio output")) *text = l->text();
    if (before) before();
    button(dlg, button_text)->click();
  });
}

// The cable's sink taken off the server (its ALSA names stay defined): the scan says the cable
// is missing, the start offers its setup as on a server without cables and never reads
// "Running"; once the sink is back a start runs.
TEST_F(EngineSwitchOnTheTestEnvironment, ACableWhoseSinkIsGoneIsMissingAndTheStartOffersItsSetup) {
  auto console = [&] { return MainWindowTestAccess::console(w)->toPlainText(); };
  {
    vorlix::test::SinkAway away(env_or("VORLIX_TEST_CABLE_SINK", "vorlix_cable").toStdString(),
                                "CABLE Input (VB-Audio Virtual Cable)",
                                env_or("VORLIX_TEST_CABLE_SOURCE", "vorlix_cable_output").toStdString());
    ASSERT_TRUE(away.taken());
    QString notice;
    vorlix::testing::answer_next_modal<QDialog>([&](QDialog* d) {
      for (QLabel* l : d->findChildren<QLabel*>()) notice += l->text() + "\n";
      button(d, "Cancel")->click();
    });
    MainWindowTestAccess::_start_engine(w);
    EXPECT_FALSE(w.engine_running);
    EXPECT_NE(MainWindowTestAccess::status_label(w)->text(), "● Running");
    EXPECT_TRUE(notice.contains("VB-Audio Virtual Cable is required but was not detected.")) << notice.toStdString();
    EXPECT_TRUE(console().contains("[ERROR] Missing devices: VB-Audio Virtual Cable")) << console().toStdString();
    EXPECT_FALSE(console().contains("[DEVICE] VB-Cable Input:")) << console().toStdString();
    EXPECT_FALSE(console().contains("All required devices found")) << console().toStdString();
    EXPECT_FALSE(MainWindowTestAccess::base_ok(w));
  }
  MainWindowTestAccess::console(w)->clear();
  MainWindowTestAccess::_devices_scanned_at(w).reset();  // the next start scans again
  MainWindowTestAccess::_start_engine(w);
  ASSERT_TRUE(w.engine_running);
  EXPECT_TRUE(console().contains("[DEVICE] All required devices found")) << console().toStdString();
  EXPECT_TRUE(wait_for([&] { return MainWindowTestAccess::status_label(w)->text() == "● Running"; }, 2000));
}

// The cable gone between the device scan and the start (the scan is reused for 5 s): the
// pass-through cannot open, so within 2 s the pill names the cable as lost, never "Running";
// once the cable is back the monitor builds the cable's stream, the pill reads "Running" and a
// clip reaches the chat through the cable.
TEST_F(EngineSwitchOnTheTestEnvironment, AStartWithoutItsCableStreamSaysSoAndTheStreamComesWithTheCable) {
  auto pill = [&] { return MainWindowTestAccess::status_label(w)->text(); };
  auto console = [&] { return MainWindowTestAccess::console(w)->toPlainText(); };
  w.cfg->set("mic_passthrough", true);
  w._init_devices();
  ASSERT_TRUE(MainWindowTestAccess::vmic_idx(w));
  std::optional<vorlix::test::SinkAway> away;
  away.emplace(env_or("VORLIX_TEST_CABLE_SINK", "vorlix_cable").toStdString(), "CABLE Input (VB-Audio Virtual Cable)",
               env_or("VORLIX_TEST_CABLE_SOURCE", "vorlix_cable_output").toStdString());
  ASSERT_TRUE(away->taken());
  QElapsedTimer since;
  since.start();
  MainWindowTestAccess::_start_engine(w);
  ASSERT_TRUE(w.engine_running);
  EXPECT_TRUE(wait_for([&] { return pill() == "● Cable lost"; }, 2000)) << pill().toStdString();
  std::printf("[ cable ] the pill told it %lld ms after the start began\n", static_cast<long long>(since.elapsed()));
  QTest::qWait(1500);
  EXPECT_EQ(pill(), "● Cable lost");
  EXPECT_TRUE(console().contains("Mic feed to the chat lost")) << console().toStdString();

  away->bring_back();
  EXPECT_TRUE(wait_for([&] { return pill() == "● Running"; }, 20000)) << pill().toStdString();
  EXPECT_TRUE(console().contains("[STREAM_MONITOR] pass stream rebuilt OK")) << console().toStdString();
  EXPECT_TRUE(console().contains("Mic feed to the chat is back")) << console().toStdString();
  const auto clip = vorlix::test::clip_tone(2.0);
  EXPECT_GT(vorlix::test::clip_tone_on_cable([&] { return engine::play_clip_live(clip); }), 0.8 * vorlix::test::kClipLevel)
      << "the clip did not reach the chat";
}

// The engine started with the microphone off opens no stream to the cable; turning "Enable
// microphone" on while it runs builds it: clips reach the chat again without a restart.
TEST_F(EngineSwitchOnTheTestEnvironment, TurningThePassThroughOnWhileRunningBuildsTheCableStream) {
  namespace t = vorlix::test;
  auto console = [&] { return MainWindowTestAccess::console(w)->toPlainText(); };
  w.cfg->set("mic_passthrough", false);
  MainWindowTestAccess::_start_engine(w);
  ASSERT_TRUE(w.engine_running);
  EXPECT_TRUE(wait_for([&] { return MainWindowTestAccess::status_label(w)->text() == "● Running"; }, 2000));
  MainWindowTestAccess::_on_passthrough_changed(w, Qt::Checked);
  EXPECT_TRUE(console().contains("[SETTINGS] Mic passthrough: True"));
  EXPECT_TRUE(wait_for([&] { return console().contains("[STREAM_MONITOR] pass stream rebuilt OK"); }, 5000))
      << console().toStdString();
  EXPECT_TRUE(wait_for([&] { return MainWindowTestAccess::status_label(w)->text() == "● Running"; }, 3000));
  const auto clip = t::clip_tone(2.0);
  EXPECT_GT(t::clip_tone_on_cable([&] { return engine::play_clip_live(clip); }), 0.8 * t::kClipLevel)
      << "the clip did not reach the chat";
}

TEST_F(EngineSwitchOnTheTestEnvironment, TheCableAsDefaultPlaybackDeviceEndsTheStart) {
  ASSERT_EQ(QProcess::execute("pactl", {"set-default-sink", env_or("VORLIX_TEST_CABLE_SINK", "vorlix_cable")}), 0);
  QString warning;
  answer_warning("Stop Engine", &warning);
  MainWindowTestAccess::_toggle_engine(w);
  QTest::qWait(MainWindowTestAccess::engine_delays(w).toggle + 600);
  EXPECT_FALSE(w.engine_running);
  EXPECT_FALSE(w.engine_toggle_btn->_on);
  EXPECT_NE(MainWindowTestAccess::status_label(w)->text(), "● Starting...");
  EXPECT_FALSE(MainWindowTestAccess::console(w)->toPlainText().contains("Starting engine..."));
  EXPECT_TRUE(warning.contains("<b>CABLE Input (VB-Audio Virtual Cable)</b>")) << warning.toStdString();
}

// "Check Again" once the headphones are the default, which the recorder follows by itself:
// nothing restarts, so the chat keeps its microphone.
TEST_F(EngineSwitchOnTheTestEnvironment, CheckAgainAfterTheHeadphonesBecameTheDefaultRestartsNothing) {
  MainWindowTestAccess::_auto_start_engine(w);
  ASSERT_TRUE(w.engine_running);
  const std::optional<double> started = MainWindowTestAccess::engine_start_time(w);
  QTest::qWait(500);
  ASSERT_EQ(QProcess::execute("pactl", {"set-default-sink", env_or("VORLIX_TEST_CABLE_SINK", "vorlix_cable")}), 0);
  QString warning;
  vorlix::testing::answer_next_modal<vorlix::popup_kit::NoticeDialog>([&](vorlix::popup_kit::NoticeDialog* dlg) {
    for (QLabel* l : dlg->findChildren<QLabel*>())
      if (l->text().contains("default audio output")) warning = l->text();
    QProcess::execute("pactl", {"set-default-sink", env_or("VORLIX_TEST_HEADPHONES_SINK", "vorlix_headphones")});
    // The user reads and clicks: by then the recorder is on the headphones (the warning may
    // have seen the new default and closed by itself).
    QPointer<QDialog> open(dlg);
    wait_for([] { return !engine::default_output_is_cable(); }, 3000);
    if (open && open->isVisible()) button(open, "Check Again")->click();
  });
  MainWindowTestAccess::_check_default_output_warning(w);
  EXPECT_TRUE(warning.contains("<b>CABLE Input (VB-Audio Virtual Cable)</b>")) << warning.toStdString();
  const QString console = MainWindowTestAccess::console(w)->toPlainText();
  EXPECT_FALSE(console.contains("[ENGINE] Restarting for correct output device...")) << console.toStdString();
  EXPECT_TRUE(console.contains("[ENGINE] Default output is now ")) << console.toStdString();
  QTest::qWait(MainWindowTestAccess::engine_delays(w).output_restart + 300);
  EXPECT_TRUE(w.engine_running);
  EXPECT_EQ(MainWindowTestAccess::engine_start_time(w), started);  // the same run goes on
}

// The engine runs, and the cable becomes the default output (by mistake, in the desktop's sound
// settings): the window's stream watch shows the warning by itself. A headset then made the
// default, which the recorder follows, closes the warning without a click and restarts
// nothing; a capture holds what the headset plays.
TEST_F(EngineSwitchOnTheTestEnvironment, TheCableMadeTheDefaultWhileTheEngineRunsShowsTheWarningUntilAHeadsetIs) {
  MainWindowTestAccess::_auto_start_engine(w);
  ASSERT_TRUE(w.engine_running);
  const std::optional<double> started = MainWindowTestAccess::engine_start_time(w);
  QTest::qWait(500);
  const QString headphones = env_or("VORLIX_TEST_HEADPHONES_SINK", "vorlix_headphones");
  QString warning;
  vorlix::testing::answer_next_modal<vorlix::popup_kit::NoticeDialog>([&](vorlix::popup_kit::NoticeDialog* dlg) {
    for (QLabel* l : dlg->findChildren<QLabel*>())
      if (l->text().contains("default audio output")) warning = l->text();
    QProcess::execute("pactl", {"set-default-sink", headphones});  // no click
  });
  ASSERT_EQ(QProcess::execute("pactl", {"set-default-sink", env_or("VORLIX_TEST_CABLE_SINK", "vorlix_cable")}), 0);
  ASSERT_TRUE(wait_for([&] { return !warning.isEmpty(); }, 6000)) << "no warning while the engine ran";
  EXPECT_TRUE(warning.contains("<b>CABLE Input (VB-Audio Virtual Cable)</b>")) << warning.toStdString();
  EXPECT_TRUE(wait_for([&] { return !MainWindowTestAccess::_cable_output_warning_active(w); }, 4000))
      << "the warning stayed up after the headset became the default";
  EXPECT_FALSE(QApplication::activeModalWidget());
  EXPECT_FALSE(
      MainWindowTestAccess::console(w)->toPlainText().contains("[ENGINE] Restarting for correct output device..."));
  EXPECT_TRUE(w.engine_running);
  EXPECT_EQ(MainWindowTestAccess::engine_start_time(w), started);
  EXPECT_FALSE(engine::default_output_is_cable());

  // A tone on the headphones, the default now, is in a capture.
  const std::string raw = (std::filesystem::temp_directory_path() / "vorlix_cable_default_tone.raw").string();
  {
    std::ofstream out(raw, std::ios::binary);
    for (int i = 0; i < 48000 * 10; ++i) {
      const float v = static_cast<float>(0.4 * std::sin(2 * M_PI * 600.0 * i / 48000.0));
      out.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
  QProcess tone;
  tone.start("paplay", {"--raw", "--format=float32le", "--rate=48000", "--channels=1",
                        "--device=" + headphones, QString::fromStdString(raw)});
  const bool heard = wait_for(
      [] {
        engine::ClipPtr got = engine::grab_last(0.2);
        if (!got || got->empty()) return false;
        double sum = 0;
        for (float v : *got) sum += static_cast<double>(v) * v;
        return std::sqrt(sum / static_cast<double>(got->size())) > 0.15;
      },
      5000);
  tone.kill();
  tone.waitForFinished();
  std::filesystem::remove(raw);
  EXPECT_TRUE(heard) << "the recorder did not follow the real default";
}

}  // namespace
