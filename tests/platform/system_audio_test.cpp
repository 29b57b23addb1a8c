// The system-audio layer without a sound server: every operation fails with a text, and
// quickly, instead of hanging or starting a server of its own.
#include "platform/system_audio.h"

#include <gtest/gtest.h>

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
