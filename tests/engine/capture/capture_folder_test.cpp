// The folder a capture was written into, as the capture callback learns it on its own thread
// (the active profile's folder may have moved on by the time the callback's work runs).
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "common/clock.h"
#include "engine/capture/capture.h"
#include "engine/capture/capture_internal.h"
#include "engine/support/engine_env.h"

namespace vorlix::test {
namespace {

using engine::RING_FRAMES;

class CapturedFolder : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    auto& st = engine::state();
    st.use_wasapi_loopback.store(false);
    st._cb_last_time.store(common::monotonic());  // the capture stream runs
    auto ring = std::make_shared<std::vector<float>>(RING_FRAMES, 0.25f);
    std::lock_guard<std::mutex> lk(st.rb_lock);
    st.ring_buffer = ring;
    st.mic_ring_buffer = std::make_shared<std::vector<float>>(RING_FRAMES, 0.0f);
    st.write_pos = 1000;
  }
  void TearDown() override {
    engine::set_capture_callback(nullptr);
    auto& st = engine::state();
    {
      std::lock_guard<std::mutex> lk(st.rb_lock);
      st.ring_buffer = nullptr;
      st.mic_ring_buffer = nullptr;
      st.write_pos = 0;
      st.slots[4] = nullptr;
    }
    st.BANK_DIR.store(std::nullopt);
    EngineTest::TearDown();
  }
};

TEST_F(CapturedFolder, IsTheWrittenFolderDuringTheCallbackOnItsThreadOnly) {
  const std::filesystem::path first = root / "profiles" / "profile_1_data";
  const std::filesystem::path second = root / "profiles" / "profile_2_data";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  std::vector<std::optional<std::filesystem::path>> seen, elsewhere;
  engine::set_capture_callback([&](int) {
    seen.push_back(engine::captured_folder());
    // The engine moves to another profile while the callback's work still runs.
    engine::state().BANK_DIR.store(second);
    seen.push_back(engine::captured_folder());
    std::thread([&] { elsewhere.push_back(engine::captured_folder()); }).join();
  });
  engine::state().BANK_DIR.store(first);
  capture_stdout();
  engine::capture_and_save(4);
  stdout_text();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], first);
  EXPECT_EQ(seen[1], first);
  ASSERT_EQ(elsewhere.size(), 1u);
  EXPECT_EQ(elsewhere[0], std::nullopt);
  EXPECT_EQ(engine::captured_folder(), std::nullopt);  // forgotten once the callback returned
  EXPECT_TRUE(std::filesystem::exists(first / "slot4.wav"));

  // A callback that fails forgets it all the same.
  engine::set_capture_callback([](int) { throw std::runtime_error("statistics are locked"); });
  capture_stdout();
  engine::capture_and_save(4);
  stdout_text();
  EXPECT_EQ(engine::captured_folder(), std::nullopt);
}

}  // namespace
}  // namespace vorlix::test
