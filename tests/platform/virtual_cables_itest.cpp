// The cable layer on real sound servers: a second private server without the cables gets both
// through libpulse, PortAudio lists their four names after a reconnect, the cable scan finds
// them, sound goes through each and the second cable is heard on the default device; remove()
// leaves the server and the files as they were. Then the reconnect under the running engine on
// the test environment's own server.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "app/main_script.h"
#include "dialogs/vb_audio_setup_dialog_reconnect.h"
#include "engine/support/device_support.h"
#include "main_window/devices/cable_scan.h"
#include "platform/support/fresh_sound_server.h"
#include "platform/virtual_cables.h"

namespace vorlix::test {
namespace {

namespace vc = platform::virtual_cables;
namespace fs = std::filesystem;

std::map<std::string, std::string> files_below(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    out[e.path().string()] = s.str();
  }
  return out;
}

// A tone played into `output` for as long as it lives.
class TonePlayer {
 public:
  TonePlayer(const std::string& output, double freq) {
    auto idx = device(output, false);
    if (!idx) throw std::runtime_error("no output " + output);
    pa::StreamParams p;
    p.output_channels = 1;
    p.output_device = idx;
    p.frames_per_buffer = 512;
    p.latency = pa::Latency::High;
    const double w = 2 * M_PI * freq / kRate;
    stream_ = pa::open_stream(p, [this, w](const float*, float* out, unsigned long n, const PaStreamCallbackTimeInfo*,
                                           PaStreamCallbackFlags) {
      for (unsigned long i = 0; i < n; ++i) out[i] = static_cast<float>(0.5 * std::sin(w * static_cast<double>(at_++)));
      return static_cast<int>(paContinue);
    });
    stream_->start();
  }
  ~TonePlayer() {
    try {
      stream_->stop();
      stream_->close();
    } catch (...) {
    }
  }

 private:
  std::shared_ptr<pa::Stream> stream_;
  long long at_ = 0;
};

// Whether a tone played into `output` arrives at `input` within `seconds` (a new null sink
// takes a moment to settle its latency).
bool heard(const std::string& output, const std::string& input, double freq, double seconds = 10.0) {
  Recorder rec(input, seconds + 2.0);
  TonePlayer tone(output, freq);
  for (int i = 0; i < seconds * 10; ++i) {
    rec.wait(0.1);
    if (rec.frames() < 9600) continue;
    if (amplitude(rec.span(rec.frames() - 9600, rec.frames()), freq) > 0.3) return true;
  }
  return false;
}

class CablesOnAFreshServer : public ::testing::Test {
 protected:
  std::unique_ptr<FreshSoundServer> fresh;
  fs::path home;
  vc::Paths paths;
  std::shared_ptr<vc::CableServer> server;

  void SetUp() override {
    ASSERT_TRUE(std::getenv("VORLIX_TESTENV")) << "start the test environment";
    fresh = std::make_unique<FreshSoundServer>();
    home = fresh->home;
    paths = fresh->paths;
    server = vc::make_pulse_cable_server(fresh->address());
    vorlix_gui_qt::AUDIO_IO_AVAILABLE.store(true);
  }

  void TearDown() override {
    if (pa::initialized()) pa::terminate();
    fresh.reset();
  }

  std::vector<std::string> modules() {
    std::vector<std::string> out;
    for (const auto& m : server->modules()) out.push_back(m.name + " " + m.argument);
    return out;
  }
};

TEST_F(CablesOnAFreshServer, SetupAbMakesBothCablesWorkAndRemoveUndoesIt) {
  const auto sinks_before = server->sink_names();
  const auto modules_before = modules();
  const auto files_before = files_below(home);
  vc::CableLayer layer(server, paths, vc::alsa_defined_names, vb_audio_setup_dialog::portaudio_device_names);
  EXPECT_FALSE(layer.status("ab").ready());

  layer.setup("ab");
  vc::CableStatus st = layer.status("ab");
  EXPECT_TRUE(st.ready());
  EXPECT_TRUE(st.listen_loopback);
  EXPECT_TRUE(st.persistent);  // PulseAudio here: the user's default.pa
  EXPECT_TRUE(fs::exists(paths.config_home / "pulse" / "default.pa"));

  vb_audio_setup_dialog::EngineControl no_engine;
  no_engine.running = [] { return false; };
  auto reconnect = vb_audio_setup_dialog::make_portaudio_reconnect(no_engine);
  ASSERT_NO_THROW(reconnect->reconnect(vc::alsa_names_for("ab")));
  st = layer.status("ab");
  ASSERT_TRUE(st.listed);
  for (const auto& [name, listed] : *st.listed) EXPECT_TRUE(listed) << name;
  EXPECT_EQ(vorlix_gui_qt::_scan_vb_devices(), std::make_pair(true, true));

  EXPECT_TRUE(heard(vc::CABLE_INPUT, vc::CABLE_OUTPUT, 440.0));
  EXPECT_TRUE(heard(vc::CABLE_B_INPUT, vc::CABLE_B_OUTPUT, 660.0));
  // The listening loopback plays the second cable on the default device (the speakers).
  EXPECT_TRUE(heard(vc::CABLE_B_INPUT, "Speakers Monitor", 880.0));
  // Sound on the first cable is not: once the others got through, 2 s of silence tell.
  EXPECT_FALSE(heard(vc::CABLE_INPUT, "Speakers Monitor", 520.0, 2.0));

  pa::terminate();
  layer.remove();
  EXPECT_EQ(server->sink_names(), sinks_before);
  EXPECT_EQ(modules(), modules_before);
  EXPECT_EQ(files_below(home), files_before);
  EXPECT_FALSE(layer.status("ab").ready());
}

// The engine on the test environment's own server, with the microphone's tone passed through
// to the cable: after the reconnect it runs again on devices of the same names, and the tone
// comes through again.
class ReconnectUnderTheEngine : public PlaybackDevices {
 protected:
  vb_audio_setup_dialog::EngineControl control() {
    vb_audio_setup_dialog::EngineControl c;
    c.running = [] { return true; };
    c.stop = [] { engine::shutdown_engine(); };
    c.rescan = [this] {
      cable = device(vc::CABLE_INPUT, false);
      headphones = device("Headphones", false);
      microphone = device("Microphone", true);
      cable_b = device(vc::CABLE_B_OUTPUT, true);
    };
    c.start = [this]() -> std::optional<std::string> {
      auto r = engine::init_engine(cable, headphones, microphone, cable_b);
      if (!r.running()) return r.message;
      return std::nullopt;
    };
    return c;
  }
};

TEST_F(ReconnectUnderTheEngine, StreamsComeBackOnTheSameNames) {
  auto name_of = [](std::optional<int> idx) {
    auto lk = pa::lock_library();
    return idx ? std::string(Pa_GetDeviceInfo(*idx)->name) : std::string();
  };
  const std::string cable_name = name_of(cable), head_name = name_of(headphones);
  const auto generation = pa::generation();
  ASSERT_NO_THROW(vb_audio_setup_dialog::make_portaudio_reconnect(control())->reconnect(vc::alsa_names_for("ab")));
  EXPECT_GT(pa::generation(), generation);
  EXPECT_EQ(name_of(engine::state().vmic_out_idx.load()), cable_name);
  EXPECT_EQ(name_of(engine::state().head_out_idx.load()), head_name);
  ASSERT_TRUE(engine::state()._passthrough_stream.load());
  Recorder out(vc::CABLE_OUTPUT, 12.0);
  EXPECT_TRUE(wait_for_microphone(out));
}

TEST_F(ReconnectUnderTheEngine, AFailingLibraryStartIsReported) {
  auto c = control();
  bool started = false;
  c.start = [&]() -> std::optional<std::string> {
    started = true;
    return std::nullopt;
  };
  vc::ReconnectHooks hooks;
  hooks.engine_running = c.running;
  hooks.stop_engine = c.stop;
  hooks.shutdown_audio_library = [] {
    pa::terminate();
    return !pa::initialized();
  };
  hooks.start_audio_library = [] { return false; };
  hooks.start_engine = c.start;
  try {
    vc::HookReconnect(hooks).reconnect(vc::alsa_names_for("ab"));
    ADD_FAILURE() << "reported as done";
  } catch (const vc::CableError& e) {
    EXPECT_STREQ(e.what(), "The audio library (PortAudio) did not start again");
  }
  EXPECT_FALSE(started);
  EXPECT_FALSE(pa::initialized());
  pa::initialize();
}

}  // namespace
}  // namespace vorlix::test
