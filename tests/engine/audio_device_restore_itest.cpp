// The default-device restore against the test environment's sound server: the default is
// saved, something else becomes the default, and the restore at the next start brings
// the saved device back.
#include "engine/audio_device_restore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/support/audio_fixtures.h"

namespace {

using namespace vorlix::audio_device_restore;

std::string default_sink() {
  std::string out;
  FILE* p = popen("pactl get-default-sink", "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(RestoreOnTheSoundServer, SavedDefaultComesBackAfterAnotherTookOver) {
  vorlix::test_audio::TempDir dir;
  setenv("VORLIX_REGISTRY_FILE", (dir / "registry.json").c_str(), 1);
  const std::string before = default_sink();
  ASSERT_FALSE(before.empty());
  const char* other = std::getenv("VORLIX_TEST_HEADPHONES_SINK");
  ASSERT_NE(other, nullptr);
  ASSERT_NE(before, other);
  // Whatever happens below, the next test finds the default it expects.
  struct Reset {
    std::string sink;
    ~Reset() { (void)std::system(("pactl set-default-sink " + sink).c_str()); }
  } reset{before};

  ASSERT_TRUE(save_default_device_for_restore());
  ASSERT_EQ(std::system((std::string("pactl set-default-sink ") + other).c_str()), 0);
  ASSERT_EQ(default_sink(), other);

  EXPECT_TRUE(restore_default_device_if_pending());
  EXPECT_EQ(default_sink(), before);
  EXPECT_FALSE(has_pending_restore());
}

}  // namespace
