// The system-audio layer without a sound server: every operation fails with a text, and
// quickly, instead of hanging or starting a server of its own.
#include "platform/system_audio.h"
#include "platform/system_audio_watch.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

using namespace vorlix::platform;

TEST(SystemAudioNoServer, EveryOperationFailsWithText) {
  setenv("PULSE_SERVER", "unix:/nonexistent/vorlix/native", 1);
  auto audio = make_pulse_system_audio(2.0);
  const std::function<void()> ops[] = {
      [&] { audio->default_playback_device(); },
      [&] { audio->playback_devices(); },
      [&] { audio->capture_endpoints(); },
      [&] { audio->set_default_playback_device("speakers"); },
      [&] { audio->open_loopback_recorder(AudioEndpoint{"speakers.monitor", "Monitor of Speakers", true}, 48000, 2, 512); },
  };
  for (const auto& op : ops) {
    try {
      op();
      ADD_FAILURE() << "no error";
    } catch (const SoundServerUnavailable& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Could not reach the sound server: ", 0), 0u) << e.what();
    }
  }
}

// Without a server, the guard's and the device watch's sessions are tried again soon for the
// first 5 s (a restarting server is found within a pause of its return), then once a second;
// a server that answered starts the count afresh.
TEST(SystemAudioNoServer, SessionsAreTriedSoonForFiveSecondsThenOnceASecond) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  ServerAbsence absence;
  const auto t0 = std::chrono::steady_clock::time_point{} + seconds(100);
  const struct {
    double at_s;
    bool reached;
    milliseconds pause;
  } steps[] = {{0.0, false, milliseconds(250)},  {4.9, false, milliseconds(250)}, {5.0, false, milliseconds(1000)},
               {60.0, false, milliseconds(1000)}, {61.0, true, milliseconds(250)},  {65.9, false, milliseconds(250)},
               {66.1, false, milliseconds(1000)}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at_s);
    EXPECT_EQ(absence.pause(step.reached, t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(step.at_s))),
              step.pause);
  }
}

TEST(SystemAudioBackend, TestsCanInstallAFakeAndRestoreTheServer) {
  auto fake = std::make_shared<FakeSystemAudio>();
  fake->set_playback_devices({{"a", "Speakers", false}, {"b", "Headphones", false}});
  fake->set_default_id("a");
  set_system_audio_for_tests(fake);
  EXPECT_EQ(system_audio()->default_playback_device().friendly_name, "Speakers");
  system_audio()->set_default_playback_device("b");
  EXPECT_EQ(fake->default_id(), "b");
  EXPECT_THROW(system_audio()->set_default_playback_device("c"), SystemAudioError);
  set_system_audio_for_tests(nullptr);
  EXPECT_NE(system_audio().get(), fake.get());
}

}  // namespace

namespace {

// A sink or source is opened by its server name as the parameter of the program's own PCM
// over the server's plugin; a name that could break out of the parameter is refused.
TEST(SoundServerPcm, NamesTheDeviceAsAParameterAndRefusesUnsafeNames) {
  EXPECT_EQ(sound_server_pcm("alsa_output.usb-Logitech_G435-00.analog-stereo"),
            "vorlix_server_device:DEVICE=\"alsa_output.usb-Logitech_G435-00.analog-stereo\"");
  EXPECT_EQ(sound_server_pcm("bluez_output.00:1B:66 a2dp"), "vorlix_server_device:DEVICE=\"bluez_output.00:1B:66 a2dp\"");
  snd_config_t* found = nullptr;
  EXPECT_EQ(snd_config_search(snd_config, "pcm.vorlix_server_device", &found), 0);
  // ALSA drops it when it reloads its configuration; the next call defines it again.
  snd_config_update_free_global();
  sound_server_pcm("x");
  EXPECT_EQ(snd_config_search(snd_config, "pcm.vorlix_server_device", &found), 0);
  for (const std::string& bad : {std::string(), std::string("a\"b"), std::string("a'b"), std::string("a\\b"),
                                 std::string("a\nb"), std::string("a\x7f")}) {
    EXPECT_THROW(sound_server_pcm(bad), SystemAudioError) << bad;
  }
}

TEST(SystemAudioBackend, DeviceWatchesAreCalledUntilTheyAreGone) {
  FakeSystemAudio fake;
  int a = 0, b = 0;
  auto wa = fake.watch_devices([&] { ++a; });
  {
    auto wb = fake.watch_devices([&] { ++b; });
    EXPECT_EQ(fake.watch_count(), 2);
    fake.notify_device_change();
  }
  fake.notify_device_change();
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(fake.watch_count(), 1);
}

}  // namespace
