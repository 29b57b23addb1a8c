// A start on device indices that the audio library does not have, on the test environment's
// sound server: the loopback capture runs, but no output stream opens, so the start has failed.
#include <cstdlib>

#include "support/playback_support.h"

namespace vorlix::test {
namespace {

using StartOnDevices = PlaybackTest;

TEST_F(StartOnDevices, AStartThatOpensNoOutputFailsAndNamesWhatFailed) {
  for (const char* v : {"VORLIX_TESTENV", "PULSE_SERVER", "ALSA_CONFIG_PATH"})
    ASSERT_TRUE(std::getenv(v)) << v << " is not set: start the test environment";
  engine::steps().setup_hotkeys = [] {};
  engine::state().use_wasapi_loopback.store(true);
  capture_stdout();
  const engine::StartResult r = engine::init_engine(901, 902, 903);
  const std::string out = stdout_text();
  EXPECT_EQ(r.outcome, engine::StartResult::Outcome::Failed);
  EXPECT_EQ(r.message,
            "No output stream opened: headphones (device 902) failed, pass-through (microphone 903, virtual cable "
            "901) failed");
  EXPECT_NE(out.find("[ERROR] " + r.message), std::string::npos) << out;
  EXPECT_EQ(out.find("[OK] Engine ready"), std::string::npos) << out;
  EXPECT_FALSE(engine::state()._local_out_stream.load());
  EXPECT_FALSE(engine::state()._passthrough_stream.load());
  capture_stdout();
  engine::shutdown_engine();
  EXPECT_NE(stdout_text().find("[ENGINE] Shutdown complete"), std::string::npos);
}

}  // namespace
}  // namespace vorlix::test
