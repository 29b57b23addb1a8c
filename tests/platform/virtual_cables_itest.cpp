// The cable layer on real sound servers (the environment's kind: PulseAudio or PipeWire): a
// second private server without the cables gets both through libpulse, with an output source
// for each that is no monitor, PortAudio lists their four names after a reconnect, the cable
// scan finds them, sound goes through each and the second cable is heard on the default
// device; a second setup reuses them, the next login brings them back, and remove() leaves
// the server and the files as they were. Then the reconnect under the running engine on the
// test environment's own server.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include <sys/wait.h>

#include "app/main_script.h"
#include "dialogs/audio_setup/vb_audio_setup_dialog_reconnect.h"
#include "engine/support/device_support.h"
#include "main_window/devices/cable_scan.h"
#include "platform/pulse_connection.h"
#include "platform/support/fresh_sound_server.h"
#include "platform/virtual_cables.h"
#include "test_paths.h"

namespace vorlix::test {
namespace {

namespace vc = platform::virtual_cables;
namespace fs = std::filesystem;

std::set<std::string> folders_below(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_directory()) out.insert(e.path().string());
  return out;
}

// Runs the program with `argument`; its standard output and error, and its exit status.
std::pair<std::string, int> run_vorlix(const std::string& argument) {
  const std::string command = std::string(VORLIX_BINARY_DIR "/vorlix ") + argument + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {"", -1};
  std::string out;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  const int status = ::pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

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

// A source as the sound server lists it to every program.
struct ListedSource {
  std::string name;
  std::string description;
  bool monitor = false;  // the monitor of a sink: chat programs leave these out
};

std::vector<ListedSource> listed_sources(const std::string& server) {
  platform::pulse::PulseConnection c(5.0, "Vorlix test", server.c_str());
  std::vector<ListedSource> out;
  auto cb = [](pa_context*, const pa_source_info* info, int eol, void* ud) {
    if (eol || !info) return;
    static_cast<std::vector<ListedSource>*>(ud)->push_back(
        {platform::pulse::text_or_empty(info->name), platform::pulse::text_or_empty(info->description),
         info->monitor_of_sink != PA_INVALID_INDEX});
  };
  c.wait(pa_context_get_source_info_list(c.ctx(), cb, &out), "list the sources");
  return out;
}

// The descriptions of the sources that are no monitor of a sink.
std::vector<std::string> microphones(const std::string& server) {
  std::vector<std::string> out;
  for (const auto& s : listed_sources(server))
    if (!s.monitor) out.push_back(s.description);
  return out;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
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

  fs::path login_file() const {
    return FreshSoundServer::pipewire() ? vc::pipewire_dropin_file(paths) : vc::pulse_default_pa_file(paths);
  }

  void reconnect() {
    vb_audio_setup_dialog::EngineControl no_engine;
    no_engine.running = [] { return false; };
    ASSERT_NO_THROW(vb_audio_setup_dialog::make_portaudio_reconnect(no_engine)->reconnect(vc::alsa_names_for("ab")));
  }

  // Both outputs are microphones to every program, under the cables' output names, and the
  // second is heard on the default device.
  void expect_cables_work(vc::CableLayer& layer) {
    const auto mics = microphones(fresh->address());
    EXPECT_TRUE(has(mics, vc::CABLE_OUTPUT)) << ::testing::PrintToString(mics);
    EXPECT_TRUE(has(mics, vc::CABLE_B_OUTPUT)) << ::testing::PrintToString(mics);
    reconnect();
    vc::CableStatus st = layer.status("ab");
    EXPECT_TRUE(st.ready());
    EXPECT_TRUE(st.listen_loopback);
    ASSERT_TRUE(st.listed);
    for (const auto& [name, listed] : *st.listed) EXPECT_TRUE(listed) << name;
    EXPECT_EQ(vorlix_gui_qt::_scan_vb_devices(), std::make_pair(true, true));
    // The ALSA names of the outputs record the new sources.
    EXPECT_TRUE(heard(vc::CABLE_INPUT, vc::CABLE_OUTPUT, 440.0));
    EXPECT_TRUE(heard(vc::CABLE_B_INPUT, vc::CABLE_B_OUTPUT, 660.0));
    // The listening loopback plays the second cable on the default device (the speakers).
    EXPECT_TRUE(heard(vc::CABLE_B_INPUT, "Speakers Monitor", 880.0));
  }
};

TEST_F(CablesOnAFreshServer, SetupAbMakesBothCablesWorkAndRemoveUndoesIt) {
  const auto sinks_before = server->sink_names();
  const auto modules_before = modules();
  const auto files_before = files_below(home);
  vc::CableLayer layer(server, paths, vc::alsa_defined_names, vb_audio_setup_dialog::portaudio_device_names);
  EXPECT_FALSE(layer.status("ab").ready());

  EXPECT_FALSE(has(microphones(fresh->address()), vc::CABLE_OUTPUT));

  layer.setup("ab");
  EXPECT_TRUE(layer.status("ab").persistent);
  EXPECT_TRUE(fs::exists(login_file()));
  expect_cables_work(layer);
  // Sound on the first cable is not: once the others got through, 2 s of silence tell.
  EXPECT_FALSE(heard(vc::CABLE_INPUT, "Speakers Monitor", 520.0, 2.0));

  pa::terminate();
  layer.remove();
  EXPECT_EQ(server->sink_names(), sinks_before);
  EXPECT_EQ(modules(), modules_before);
  EXPECT_EQ(files_below(home), files_before);
  EXPECT_FALSE(layer.status("ab").ready());
  EXPECT_FALSE(has(microphones(fresh->address()), vc::CABLE_OUTPUT));
}

TEST_F(CablesOnAFreshServer, ASecondSetupReusesThemAndTheNextLoginBringsThemBack) {
  const auto sinks_before = server->sink_names();
  const auto files_before = files_below(home);
  vc::CableLayer layer(server, paths, vc::alsa_defined_names, vb_audio_setup_dialog::portaudio_device_names);
  layer.setup("ab");
  const auto made = modules();
  const auto written = files_below(home);
  layer.setup("ab");
  layer.setup("wasapi");
  EXPECT_EQ(modules(), made);
  EXPECT_EQ(files_below(home), written);

  // The next login: a server started afresh runs what the setup wrote for it.
  fresh->log_in_again();
  server = vc::make_pulse_cable_server(fresh->address());
  vc::CableLayer again(server, paths, vc::alsa_defined_names, vb_audio_setup_dialog::portaudio_device_names);
  EXPECT_TRUE(again.status("ab").persistent);
  expect_cables_work(again);
  for (const auto& s : listed_sources(fresh->address()))
    if (s.name == vc::SOURCE_CABLE) { EXPECT_EQ(s.description, vc::CABLE_OUTPUT); }

  pa::terminate();
  again.remove();
  EXPECT_EQ(server->sink_names(), sinks_before);
  for (const auto& m : server->modules())
    EXPECT_EQ(m.argument.find(vc::OWNER_PROPERTY), std::string::npos) << m.name << " " << m.argument;
  EXPECT_EQ(files_below(home), files_before);
}

// The command line's way back: after a two-cable setup in a home with files of the user's own,
// "vorlix --remove-cables" says what it removed; the cables are gone from the session, the
// next login brings nothing back, the user's files are as they were byte for byte, and the
// folders the setup created are gone again.
TEST_F(CablesOnAFreshServer, RemoveCablesOnTheCommandLineTakesAwayEverythingTheSetupMade) {
  const fs::path config = home / ".config";
  fs::create_directories(config / "pulse");
  std::ofstream(config / "pulse" / "client.conf", std::ios::binary) << "autospawn = no\n";
  std::ofstream(config / "user-dirs.dirs", std::ios::binary) << "XDG_MUSIC_DIR=\"$HOME/Music\"";
  const auto sinks_before = server->sink_names();
  const auto files_before = files_below(home);
  const auto folders_before = folders_below(home);

  vc::CableLayer layer(server, paths, vc::alsa_defined_names);
  layer.setup("ab");
  EXPECT_TRUE(fs::exists(login_file()));
  EXPECT_NE(folders_below(home), folders_before);  // the setup made folders of its own
  EXPECT_TRUE(has(microphones(fresh->address()), vc::CABLE_OUTPUT));

  const auto [out, status] = run_vorlix("--remove-cables");
  EXPECT_EQ(status, 0) << out;
  for (const std::string& said : std::vector<std::string>{
           "Removed the playback device \"" + vc::CABLE_INPUT + "\" from the sound server",
        "Removed the recording device \"" + vc::CABLE_OUTPUT + "\" from the sound server",
        "Removed the playback device \"" + vc::CABLE_B_INPUT + "\" from the sound server",
        "Removed the loopback that played", "Deleted " + vc::alsa_user_file(paths).string(),
        "Deleted " + login_file().string(), "Deleted the empty folder ",
        "The Vorlix cables are gone, for this session and for the next login."})
    EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;

  EXPECT_EQ(server->sink_names(), sinks_before);
  for (const auto& m : server->modules())
    EXPECT_EQ(m.argument.find(vc::OWNER_PROPERTY), std::string::npos) << m.name << " " << m.argument;
  EXPECT_FALSE(has(microphones(fresh->address()), vc::CABLE_OUTPUT));
  EXPECT_EQ(files_below(home), files_before);
  EXPECT_EQ(folders_below(home), folders_before);

  // The next login brings nothing back, and a second run finds nothing to do.
  fresh->log_in_again();
  server = vc::make_pulse_cable_server(fresh->address());
  EXPECT_EQ(server->sink_names(), sinks_before);
  EXPECT_FALSE(has(microphones(fresh->address()), vc::CABLE_OUTPUT));
  const auto [again, again_status] = run_vorlix("--remove-cables");
  EXPECT_EQ(again_status, 0) << again;
  EXPECT_NE(again.find("Nothing to remove"), std::string::npos) << again;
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
