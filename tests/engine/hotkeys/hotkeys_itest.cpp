// The engine's hotkeys end to end on the test environment: the engine runs on the virtual
// devices (capture from the second cable, where a tone plays), keys are sent to the virtual
// display through XTEST (xdotool) and reach the X11 keyboard hook; the capture key plus a
// digit writes the slot's file, and the play key plus the digit is heard on the cable.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "engine/capture/capture.h"
#include "engine/hotkeys/hotkey_config.h"
#include "engine/hotkeys/hotkeys_internal.h"
#include "engine/support/playback_support.h"

extern char** environ;

namespace vorlix::test {
namespace {

namespace kh = vorlix::platform::keyboard_hook;

constexpr double kRate = 48000.0;
constexpr double kToneFreq = 700.0, kToneLevel = 0.4;

std::optional<int> alsa_device(const std::string& name, bool input) {
  auto lk = pa::lock_library();
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    if (api && api->type == paALSA && name == info->name &&
        (input ? info->maxInputChannels : info->maxOutputChannels) > 0)
      return i;
  }
  return std::nullopt;
}

// The strength of one frequency in a run of samples (single-bin DFT).
double tone_level(const std::vector<float>& x, double freq) {
  double re = 0, im = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    re += x[i] * std::cos(2 * M_PI * freq * static_cast<double>(i) / kRate);
    im += x[i] * std::sin(2 * M_PI * freq * static_cast<double>(i) / kRate);
  }
  return x.empty() ? 0.0 : 2.0 * std::hypot(re, im) / static_cast<double>(x.size());
}

template <class F>
bool eventually(F done, double timeout_s) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void xdotool(const std::string& args) {
  std::string cmd = "xdotool " + args;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

class HotkeysOnDevices : public PlaybackTest {
 protected:
  pid_t tone_player = 0;

  void SetUp() override {
    PlaybackTest::SetUp();
    for (const char* v : {"VORLIX_TESTENV", "PULSE_SERVER", "ALSA_CONFIG_PATH", "DISPLAY"})
      ASSERT_TRUE(std::getenv(v)) << v << " is not set: start the test environment";
    // A long tone into the second cable, which the engine captures from ("ab" method).
    auto tone = root / "tone.wav";
    write_wav(tone, sine(static_cast<std::size_t>(60 * kRate), kToneFreq, kToneLevel), 1, 48000, SF_FORMAT_FLOAT);
    std::string dev = std::string("--device=") + std::getenv("VORLIX_TEST_CABLEB_SINK");
    std::string file = tone.string();
    char* argv[] = {const_cast<char*>("paplay"), dev.data(), file.data(), nullptr};
    ASSERT_EQ(posix_spawnp(&tone_player, "paplay", nullptr, nullptr, argv, environ), 0);

    // A US keyboard, where the default favorite key "#" is Shift+3.
    ASSERT_EQ(std::system("setxkbmap us"), 0);
    write_bytes(appdir / "hotkeys.json", hotkey_config::DEFAULT_HOTKEYS.dump(2));  // capture "num add", play "enter"
    auto cable = alsa_device("CABLE Input (VB-Audio Virtual Cable)", false);
    auto headphones = alsa_device("Headphones", false);
    auto microphone = alsa_device("Microphone", true);
    auto cable_b = alsa_device("CABLE-B Output (VB-Audio Cable B)", true);
    ASSERT_TRUE(cable && headphones && microphone && cable_b);
    engine::state().use_wasapi_loopback.store(false);
    engine::state().play_seconds.store(1.0);
    engine::init_engine(cable, headphones, microphone, cable_b);
    ASSERT_TRUE(engine::state()._capture_stream.load());
    ASSERT_GT(engine::state()._hotkey_handlers.load().size(), 100u);
    wait_for_hook();
  }

  void TearDown() override {
    engine::shutdown_engine();
    engine::set_capture_callback(nullptr);
    engine::set_save_favorite_callback(nullptr);
    if (tone_player > 0) {
      ::kill(tone_player, SIGTERM);
      int status = 0;
      ::waitpid(tone_player, &status, 0);
    }
    PlaybackTest::TearDown();
  }

  // The listener selects its events on its own thread: wait until a key is seen.
  void wait_for_hook() {
    std::atomic<bool> seen{false};
    kh::Handle probe = kh::hook_key_down([&](const kh::KeyEvent&) { seen = true; });
    for (int i = 0; i < 50 && !seen; ++i) {
      xdotool("key F12");
      eventually([&] { return seen.load(); }, 0.2);
    }
    kh::unhook(probe);
    ASSERT_TRUE(seen.load()) << "no key event reached the hook";
  }

  // The tone has filled the newest second of the capture ring.
  static bool tone_in_ring() {
    engine::EngineState& st = engine::state();
    std::lock_guard<std::mutex> lk(st.rb_lock);
    if (!st.ring_buffer || st.write_pos < static_cast<std::size_t>(1.2 * kRate)) return false;
    std::vector<float> last(st.ring_buffer->begin() + static_cast<std::ptrdiff_t>(st.write_pos - 24000),
                            st.ring_buffer->begin() + static_cast<std::ptrdiff_t>(st.write_pos));
    return tone_level(last, kToneFreq) > kToneLevel / 2;
  }
};

TEST_F(HotkeysOnDevices, CaptureKeyWritesTheSlotAndPlayKeyIsHeardOnTheCable) {
  ASSERT_TRUE(eventually(tone_in_ring, 20.0)) << "the tone never reached the capture ring";
  // Shared with the callback: the save runs on the engine's thread, which a failed wait below
  // leaves to finish after the test has ended.
  auto captured = std::make_shared<std::atomic<int>>(-1);
  engine::set_capture_callback([captured](int s) { *captured = s; });

  xdotool("keydown KP_Add keydown 3 keyup 3 keyup KP_Add");
  ASSERT_TRUE(eventually([&] { return captured->load() == 3; }, 10.0));
  const auto file = engine::slot_path(3);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_GT(std::filesystem::file_size(file), static_cast<std::uintmax_t>(0.9 * kRate * 2));

  // The cable's output while the play key and the digit go down.
  std::mutex mu;
  std::vector<float> heard;
  pa::StreamParams p;
  p.input_channels = 1;
  p.input_device = alsa_device("CABLE Output (VB-Audio Virtual Cable)", true);
  ASSERT_TRUE(p.input_device);
  p.frames_per_buffer = 512;
  p.latency = pa::Latency::High;
  auto rec = pa::open_stream(p, [&](const float* in, float*, unsigned long n, const PaStreamCallbackTimeInfo*,
                                    PaStreamCallbackFlags) {
    std::lock_guard<std::mutex> lk(mu);
    if (in && heard.size() < static_cast<std::size_t>(20 * kRate)) heard.insert(heard.end(), in, in + n);
    return static_cast<int>(paContinue);
  });
  rec->start();
  xdotool("keydown Return keydown 3 keyup 3 keyup Return");
  // The clip (1 s of the tone, at the cable's 0.9) arrives within a few seconds.
  bool heard_tone = eventually(
      [&] {
        std::lock_guard<std::mutex> lk(mu);
        for (std::size_t at = 0; at + 4800 <= heard.size(); at += 4800) {
          std::vector<float> w(heard.begin() + static_cast<std::ptrdiff_t>(at),
                               heard.begin() + static_cast<std::ptrdiff_t>(at + 4800));
          if (tone_level(w, kToneFreq) > 0.25) return true;
        }
        return false;
      },
      10.0);
  rec->stop();
  rec->close();
  EXPECT_TRUE(heard_tone) << "the captured clip was not heard on the cable";
}

// The default keys on a US keyboard: every binding of the default map is there, the ten
// favorites with them, and "#" (Shift+3) with a digit saves that slot as a favorite.
TEST_F(HotkeysOnDevices, DefaultFavoriteKeySavesAFavoriteOnAUsKeyboard) {
  EXPECT_EQ(engine::registered_bindings().size(), 201u);
  // Shared with the callback: a press repeated below may reach it after the test has ended.
  auto favorite = std::make_shared<std::atomic<int>>(-1);
  engine::set_save_favorite_callback([favorite](int s) { *favorite = s; });
  // The hook may still be reading the layout's names: a press before that finds none.
  for (int i = 0; i < 20 && favorite->load() < 0; ++i) {
    xdotool("keydown numbersign keydown 5 keyup 5 keyup numbersign");
    eventually([&] { return favorite->load() >= 0; }, 0.5);
  }
  EXPECT_EQ(favorite->load(), 5);
}

}  // namespace
}  // namespace vorlix::test
