// Helpers for the playback tests: queue entries, blocks run through the stream callbacks,
// slot files, and an allocation counter for the audio threads' rules.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/playback/playback.h"
#include "engine/playback/playback_internal.h"
#include "engine/slots/slots.h"
#include "engine_env.h"

namespace vorlix::test {

using engine::ClipPtr;
using engine::EntryPtr;

// Counts operator new / delete calls made on the current thread while `enabled` is set.
struct AllocationCounter {
  static thread_local bool enabled;
  static thread_local long allocations;
  static thread_local long frees;
  AllocationCounter() {
    allocations = 0;
    frees = 0;
  }
  ~AllocationCounter() { enabled = false; }
};

inline engine::ClipPtr constant_clip(std::size_t frames, float value) {
  return std::make_shared<const engine::Clip>(frames, value);
}

// A clip whose frame i holds (i + 1) / 1000, so a frame shows where it came from.
inline engine::ClipPtr ramp_clip(std::size_t frames) {
  auto c = std::make_shared<engine::Clip>(frames);
  for (std::size_t i = 0; i < frames; ++i) (*c)[i] = static_cast<float>(i + 1) / 1000.0f;
  return c;
}

inline engine::EntryPtr push_cable(engine::ClipPtr clip, std::size_t read_pos = 0) {
  auto e = std::make_shared<engine::Entry>(engine::Entry{std::move(clip), read_pos});
  engine::PlaybackQueue::Released released;
  std::lock_guard<std::mutex> lk(engine::state().playback_lock);
  engine::state().playback_queue.push_back(e, released);
  return e;
}

inline engine::EntryPtr push_local(engine::ClipPtr clip, std::size_t read_pos = 0) {
  auto e = std::make_shared<engine::Entry>(engine::Entry{std::move(clip), read_pos});
  engine::PlaybackQueue::Released released;
  std::lock_guard<std::mutex> lk(engine::state().local_playback_lock);
  engine::state().local_playback_queue.push_back(e, released);
  return e;
}

inline std::size_t cable_size() {
  std::lock_guard<std::mutex> lk(engine::state().playback_lock);
  return engine::state().playback_queue.size();
}

inline std::size_t local_size() {
  std::lock_guard<std::mutex> lk(engine::state().local_playback_lock);
  return engine::state().local_playback_queue.size();
}

// The head entry's clip of a queue, or nullptr.
inline engine::ClipPtr cable_head() {
  std::lock_guard<std::mutex> lk(engine::state().playback_lock);
  auto& q = engine::state().playback_queue;
  return q.empty() ? nullptr : q.front()->clip_data;
}
inline engine::ClipPtr local_head() {
  std::lock_guard<std::mutex> lk(engine::state().local_playback_lock);
  auto& q = engine::state().local_playback_queue;
  return q.empty() ? nullptr : q.front()->clip_data;
}

// One 128-frame block of each callback.
inline std::vector<float> cable_block(float mic = 0.0f, std::size_t frames = 128) {
  std::vector<float> in(frames, mic), out(frames, -7.0f);
  engine::passthrough_callback(in.data(), out.data(), frames);
  return out;
}
inline std::vector<float> local_block(std::size_t frames = 128) {
  std::vector<float> out(frames, -7.0f);
  engine::local_out_callback(out.data(), frames);
  return out;
}

// Writes a WAV file of interleaved float samples with libsndfile.
inline void write_wav(const std::filesystem::path& p, const std::vector<float>& interleaved, int channels, int rate,
                      int subformat = SF_FORMAT_PCM_16) {
  std::filesystem::create_directories(p.parent_path());
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = SF_FORMAT_WAV | subformat;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  if (!interleaved.empty()) sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
  sf_close(f);
}

inline std::vector<float> sine(std::size_t frames, double freq, double level, int rate = 48000) {
  std::vector<float> x(frames);
  for (std::size_t i = 0; i < frames; ++i) x[i] = static_cast<float>(level * std::sin(2 * M_PI * freq * i / rate));
  return x;
}

// Waits (bounded) until `done` holds.
inline bool eventually(const std::function<bool()>& done, double seconds = 10.0) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits for the latest dual-play preparation to finish queuing.
inline void wait_for_preparation() {
  if (auto t = engine::state().current_playback_thread.load()) t->join(10.0);
}

// An engine test whose profile folder is set and whose output indices point at fake streams.
class PlaybackTest : public EngineTest {
 protected:
  std::filesystem::path bank;
  std::shared_ptr<FakeStream> pass_stream;
  std::shared_ptr<FakeStream> local_stream;

  void SetUp() override {
    EngineTest::SetUp();
    engine::load_engine();
    bank = appdir / "profiles" / "profile_1_data";
    std::filesystem::create_directories(bank);
    engine::state().BANK_DIR.store(bank);
    engine::state().stop_playback_flag.clear();
  }

  void TearDown() override {
    // Callbacks of a test may hold its locals; the exit handler's shutdown runs later.
    wait_for_preparation();
    engine::set_playback_callback(nullptr);
    engine::set_slot_error_callback(nullptr);
    engine::set_local_playback_callback(nullptr);
    engine::set_stop_playback_callback(nullptr);
    engine::set_pause_resume_callback(nullptr);
    engine::set_log_callback(nullptr);
    EngineTest::TearDown();
  }

  // The engine "runs": cable index 1 with a pass-through stream, headphones index 2.
  void outputs(bool with_passthrough = true) {
    engine::EngineState& st = engine::state();
    st.vmic_out_idx.store(1);
    st.head_out_idx.store(2);
    local_stream = std::make_shared<FakeStream>("local");
    st._local_out_stream.store(local_stream);
    if (with_passthrough) {
      pass_stream = std::make_shared<FakeStream>("pass");
      st._passthrough_stream.store(pass_stream);
    }
  }

  // Puts a clip into slot s directly.
  void set_slot(int s, engine::ClipPtr clip) {
    std::lock_guard<std::mutex> lk(engine::state().rb_lock);
    engine::state().slots[static_cast<std::size_t>(s)] = std::move(clip);
  }
};

}  // namespace vorlix::test
