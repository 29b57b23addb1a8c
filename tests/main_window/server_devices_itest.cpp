// The headphones and microphone lists on a sound server (PulseAudio, or PipeWire's pulse
// server) that also holds a headset and a microphone with long descriptions in spaces,
// parentheses and letters outside ASCII: the lists show the server's devices by their
// descriptions and no ALSA names; the chosen device carries the sound; the lists follow a
// device that comes or goes; the choice survives a restart; an old ALSA name falls back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "app/config.h"
#include "app/main_script.h"
#include "dialogs/audio_setup/audio_setup_wizard.h"
#include "engine/audio_method.h"
// Qt defines `slots` as a macro; the engine state has a member of that name.
#pragma push_macro("slots")
#undef slots
#include "engine/support/device_support.h"
#pragma pop_macro("slots")
#include "engine/streams/device_resolution.h"
#include "engine/streams/pa_stream.h"
#include "main_window/main_window.h"
#include "platform/system_audio.h"
#include "support/console_lines.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix;
using namespace vorlix::vorlix_gui_qt;

namespace {

const QString HEADSET = QString::fromUtf8("G435 Wireless Gaming Headset (USB) \u2013 Kopfh\u00f6rer f\u00fcr S\u00e4tze, sehr lange Beschreibung");
const QString YETI = QString::fromUtf8("Yeti Stereo Microphone Analog (Blue) \u2013 Mikrofon \u00c4rger \u00e9t\u00e9");
const QString EXTRA = QString::fromUtf8("Zweite Karte (HDMI 2) \u00b7 Digitaler Ausgang \u00e0 \u00e9couter");

// Runs pactl; its standard output, trimmed (a module's index for load-module).
QString pactl(const QStringList& args) {
  QProcess p;
  p.start("pactl", args);
  EXPECT_TRUE(p.waitForFinished(10000)) << args.join(' ').toStdString();
  EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString null_sink(const QString& name, const QString& description) {
  const QString m = pactl({"load-module", "module-null-sink", "sink_name=" + name, "rate=48000", "format=float32le",
                           "channels=2", "sink_properties='device.description=\"" + description + "\"'"});
  // As the test environment does for its sinks: a first suspend and resume settles a new
  // sink's timing, which otherwise stalls the first stream on it for about two seconds.
  pactl({"suspend-sink", name, "1"});
  pactl({"suspend-sink", name, "0"});
  return m;
}

QString remap_source(const QString& name, const QString& master, const QString& description) {
  return pactl({"load-module", "module-remap-source", "source_name=" + name, "master=" + master, "rate=48000",
                "format=float32le", "channels=1", "source_properties='device.description=\"" + description + "\"'"});
}

// What one source (a sink's monitor, say) delivers in `seconds`, mono.
std::vector<float> record(const std::string& source, double seconds) {
  auto rec = platform::system_audio()->open_loopback_recorder(platform::AudioEndpoint{source, source, true}, 48000,
                                                              1, 960);
  std::vector<float> out;
  while (out.size() < static_cast<std::size_t>(seconds * test::kRate)) {
    const auto block = rec->read();
    out.insert(out.end(), block.begin(), block.end());
  }
  rec->close();
  return out;
}

class ServerDevicesOnTheTestEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"VORLIX_TESTENV", "PULSE_SERVER", "VORLIX_TEST_HEADPHONES_SINK"})
      ASSERT_TRUE(std::getenv(v)) << v << " is not set: start the test environment";
    ASSERT_TRUE(pa::initialize());
    AUDIO_IO_AVAILABLE.store(true);
    audio_method::set_method("wasapi");
    modules << null_sink("vorlix_test_headset", HEADSET);
    modules << null_sink("vorlix_test_yeti_feed", "Yeti feed");
    modules << remap_source("vorlix_test_yeti", "vorlix_test_yeti_feed.monitor", YETI);
    window = std::make_unique<MainWindow>();
    MainWindowTestAccess::console(*window) = new QPlainTextEdit(window.get());
  }

  void TearDown() override {
    window.reset();
    std::reverse(modules.begin(), modules.end());
    for (const QString& m : modules)
      if (!m.isEmpty()) pactl({"unload-module", m});
  }

  QStringList names(bool input) {
    QStringList out;
    for (const auto& [index, name] : window->_list_audio_devices(input)) out << name;
    return out;
  }

  std::optional<int> index_of(const QString& name, bool input) {
    for (const auto& [index, n] : window->_list_audio_devices(input))
      if (n == name) return index;
    return std::nullopt;
  }

  QStringList modules;
  std::unique_ptr<MainWindow> window;
};

TEST_F(ServerDevicesOnTheTestEnvironment, ListsShowTheServersDevicesByDescriptionAndNoAlsaNames) {
  window->cfg->set("output_device_name", "");
  window->cfg->set("input_device_name", "");
  window->_init_devices();
  const QStringList outs = names(false), ins = names(true);
  EXPECT_TRUE(outs.contains(HEADSET)) << outs.join(" | ").toStdString();
  EXPECT_TRUE(outs.contains("Headphones") && outs.contains("Speakers")) << outs.join(" | ").toStdString();
  EXPECT_TRUE(ins.contains(YETI)) << ins.join(" | ").toStdString();
  EXPECT_TRUE(ins.contains("Microphone")) << ins.join(" | ").toStdString();
  // No ALSA plugin name, no monitor, no cable of the program's.
  for (const QString& n : outs + ins) {
    for (const char* alsa : {"default", "pulse", "sysdefault", "Headphones Monitor", "Speakers Monitor"})
      EXPECT_NE(n, alsa);
    EXPECT_FALSE(n.startsWith("Monitor of")) << n.toStdString();
    EXPECT_FALSE(n.contains("CABLE")) << n.toStdString();
  }
  // Every listed device is one of the server's, opened by name through the server.
  for (bool input : {false, true})
    for (const auto& [index, name] : window->_list_audio_devices(input))
      EXPECT_TRUE(pa::server_device(index)) << name.toStdString();
  // The cables are still found by their ALSA names.
  ASSERT_TRUE(MainWindowTestAccess::vmic_idx(*window) && MainWindowTestAccess::capture_idx(*window));
  EXPECT_LT(*MainWindowTestAccess::vmic_idx(*window), pa::SERVER_DEVICE_BASE);
  EXPECT_FALSE(window->_auto_head_name.isEmpty());
  EXPECT_FALSE(window->_auto_mic_name.isEmpty());
}

TEST_F(ServerDevicesOnTheTestEnvironment, ChosenHeadphonesPlayOnExactlyThatSink) {
  window->cfg->set("output_device_name", HEADSET.toStdString());
  window->_init_devices();
  ASSERT_TRUE(window->head_idx);
  EXPECT_EQ(window->head_idx, index_of(HEADSET, false));
  EXPECT_TRUE(vorlix::testing::console_lines(MainWindowTestAccess::console(*window))
                  .contains("[DEVICE] Headphones (chosen in Settings): [" + QString::number(*window->head_idx) + "] " +
                            HEADSET));
  test::TonePlayer tone(window->head_idx, 700.0, 0.4);
  // The tone reaches the headset (a new stream may take a moment to run)...
  double there = 0;
  for (int i = 0; i < 20 && there < 0.35; ++i) there = test::amplitude(record("vorlix_test_headset.monitor", 0.25), 700.0);
  // (The servers mix a mono stream into a stereo sink and back at different levels.)
  EXPECT_GT(there, 0.35);
  // ...and nothing else.
  for (const char* sink : {"VORLIX_TEST_HEADPHONES_SINK", "VORLIX_TEST_SPEAKERS_SINK"})
    EXPECT_LT(test::amplitude(record(std::string(std::getenv(sink)) + ".monitor", 0.5), 700.0), 0.01) << sink;
}

TEST_F(ServerDevicesOnTheTestEnvironment, ChosenMicrophoneRecordsFromExactlyThatSource) {
  window->cfg->set("input_device_name", YETI.toStdString());
  window->_init_devices();
  ASSERT_TRUE(MainWindowTestAccess::mic_idx(*window));
  EXPECT_EQ(MainWindowTestAccess::mic_idx(*window), index_of(YETI, true));
  // The Yeti hears 500 Hz, the test environment's microphone 300 Hz.
  const int yeti_feed = pa::server_device_index("vorlix_test_yeti_feed", false);
  const int mic_feed = pa::server_device_index(std::getenv("VORLIX_TEST_MIC_FEED_SINK"), false);
  test::TonePlayer a(yeti_feed, 500.0, 0.4), b(mic_feed, 300.0, 0.4);
  std::vector<float> heard;
  std::mutex mu;
  pa::StreamParams p;
  p.input_channels = 1;
  p.input_device = MainWindowTestAccess::mic_idx(*window);
  p.frames_per_buffer = 512;
  p.latency = pa::Latency::High;
  auto in = pa::open_stream(p, [&](const float* x, float*, unsigned long n, const PaStreamCallbackTimeInfo*,
                                   PaStreamCallbackFlags) {
    std::lock_guard<std::mutex> lk(mu);
    if (x) heard.insert(heard.end(), x, x + n);
    return static_cast<int>(paContinue);
  });
  in->start();
  // Half a second of the Yeti's tone, once it runs (a new stream may take a moment).
  std::vector<float> tail;
  auto settled = [&] {
    std::lock_guard<std::mutex> lk(mu);
    if (heard.size() < 24000) return false;
    tail.assign(heard.end() - 24000, heard.end());
    return test::amplitude(tail, 500.0) > 0.35;
  };
  EXPECT_TRUE(QTest::qWaitFor(settled, 5000));
  in->stop();
  in->close();
  EXPECT_GT(test::amplitude(tail, 500.0), 0.35);
  EXPECT_LT(test::amplitude(tail, 300.0), 0.01);
}

// The device page of the setup, open while a device comes and goes: its headphone column
// follows, and so do the window's lists.
TEST_F(ServerDevicesOnTheTestEnvironment, DeviceAddedOrRemovedWhileTheWindowIsOpenAppearsAndGoes) {
  window->_init_devices();
  auto column = [] {
    QStringList keys;
    if (auto* d = qobject_cast<audio_setup_wizard::DevicesDialog*>(QApplication::activeModalWidget()))
      for (const auto& [key, card] : d->_out->_cards) keys << key;
    return keys;
  };
  bool came = false, went = false;
  QTimer::singleShot(200, [&] {
    const QString m = null_sink("vorlix_test_extra", EXTRA);
    modules << m;
    came = QTest::qWaitFor([&] { return column().contains(EXTRA); }, 5000);
    pactl({"unload-module", m});
    modules.removeAll(m);
    went = QTest::qWaitFor([&] { return !column().contains(EXTRA) && column().contains(HEADSET); }, 5000);
    if (auto* d = QApplication::activeModalWidget()) qobject_cast<QDialog*>(d)->reject();
  });
  EXPECT_EQ(audio_setup_wizard::run_devices(*window), "cancel");
  EXPECT_TRUE(came) << "the page did not list the device that came";
  EXPECT_TRUE(went) << "the page still listed the device that went";
  EXPECT_FALSE(names(false).contains(EXTRA));
}

// The choice is stored by its description; a new window (the program started again) plays
// on the same device.
TEST_F(ServerDevicesOnTheTestEnvironment, SavedChoiceSurvivesARestart) {
  window->_init_devices();
  const auto chosen = index_of(HEADSET, false);
  ASSERT_TRUE(chosen);
  MainWindowTestAccess::_on_device_choice(*window, false, 1, HEADSET);
  window.reset();
  window = std::make_unique<MainWindow>();
  MainWindowTestAccess::console(*window) = new QPlainTextEdit(window.get());
  EXPECT_EQ(QString::fromStdString(window->cfg->get("output_device_name", "").get<std::string>()), HEADSET);
  window->_init_devices();
  EXPECT_EQ(window->head_idx, chosen);
  EXPECT_TRUE(vorlix::testing::console_lines(MainWindowTestAccess::console(*window))
                  .contains("[DEVICE] Headphones (chosen in Settings): [" + QString::number(*chosen) + "] " + HEADSET));
}

// Settings written when the lists were ALSA's: a name the server also gives a device still
// finds it (by its description, opened through the server); any other falls back to Auto.
TEST_F(ServerDevicesOnTheTestEnvironment, OldAlsaNameSettingResolvesOrFallsBack) {
  struct Case {
    const char* saved;
    bool found;
  };
  for (const Case& c : {Case{"Headphones", true}, Case{"sysdefault", false}, Case{"default", false},
                        Case{"HDA Intel PCH: ALC892 Analog (hw:0,0)", false}}) {
    SCOPED_TRACE(c.saved);
    MainWindowTestAccess::console(*window)->clear();
    window->cfg->set("output_device_name", c.saved);
    window->_init_devices();
    const QStringList lines = vorlix::testing::console_lines(MainWindowTestAccess::console(*window));
    const QString missing = QString("[DEVICE] Saved headphones '") + c.saved + "' not found - using auto-detect";
    EXPECT_EQ(lines.contains(missing), !c.found) << lines.join('\n').toStdString();
    ASSERT_TRUE(window->head_idx);
    EXPECT_TRUE(pa::server_device(*window->head_idx));
    if (c.found) {
      EXPECT_EQ(window->head_idx, index_of("Headphones", false));
    }
  }
}

}  // namespace
