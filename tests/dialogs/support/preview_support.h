// Support for the preview tests: a private data folder, slot files, and an output stream
// that plays its callback on a thread of its own, as a device would.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "app/support/saved_env.h"
#include "dialogs/effect_settings/preview_player.h"
#include "engine/streams/pa_stream.h"

namespace vorlix::test {

class DataFolderTest : public ::testing::Test {
 protected:
  std::filesystem::path root, appdir;

  void SetUp() override {
    // The program's own data folder is put back when the test ends: a test after this one
    // that writes into the data folder would otherwise make this removed folder anew.
    saved_env_.emplace(std::initializer_list<const char*>{"APPDATA"});
    char tmpl[] = "/tmp/vorlix_wobble_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    ::setenv("APPDATA", root.c_str(), 1);
    appdir = root / "Vorlix";
  }
  void TearDown() override {
    saved_env_.reset();
    std::error_code ec;
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path slot1() const { return appdir / "profiles" / "profile_1_data" / "slot1.wav"; }

 private:
  std::optional<vorlix::testing::SavedEnv> saved_env_;
};

inline std::vector<float> tone(std::size_t n, double freq, double level, double rate = 48000.0) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(level * std::sin(2 * M_PI * freq * i / rate));
  return x;
}

// Interleaved float samples as a WAV file.
inline void save_wav(const std::filesystem::path& p, const std::vector<float>& x, int channels, int rate) {
  std::filesystem::create_directories(p.parent_path());
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size() / static_cast<std::size_t>(channels)));
  sf_close(f);
}

// Calls its callback every `period` on a thread of its own until it returns paComplete or
// the stream is stopped; keeps what it played.
class ThreadStream : public pa::Stream {
 public:
  ThreadStream(pa::StreamParams p, pa::Callback cb, std::chrono::microseconds period)
      : params(p), cb_(std::move(cb)), period_(period) {}
  ~ThreadStream() override { halt(); }
  void start() override {
    running_.store(true);
    thread_ = std::thread([this] {
      std::vector<float> block(params.frames_per_buffer ? params.frames_per_buffer : 256);
      while (running_.load()) {
        const int r = cb_(nullptr, block.data(), block.size(), nullptr, 0);
        blocks.fetch_add(1);
        if (r == paComplete) break;
        std::this_thread::sleep_for(period_);
      }
      running_.store(false);
    });
  }
  void stop() override { halt(); }
  void close() override { halt(); }
  bool active() const override { return running_.load(); }
  bool stopped() const override { return !running_.load(); }
  bool valid() const override { return true; }

  const pa::StreamParams params;
  std::atomic<int> blocks{0};

 private:
  void halt() {
    running_.store(false);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }
  pa::Callback cb_;
  std::chrono::microseconds period_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// Preview options whose streams are ThreadStreams (fast: a block every `period`).
inline wobble_settings_qt::PreviewOptions fake_output(wobble_settings_qt::PreviewOptions o,
                                                      std::chrono::microseconds period = std::chrono::microseconds(200)) {
  o.device = [] { return std::optional<int>(); };
  o.open_stream = [period](const pa::StreamParams& p, pa::Callback cb) -> std::shared_ptr<pa::Stream> {
    return std::make_shared<ThreadStream>(p, std::move(cb), period);
  };
  return o;
}

// Runs the event loop until `done` or about `seconds` have passed; with `events` false it
// only looks again every millisecond.
template <class Pred>
bool wait_until(Pred done, double seconds = 10.0, bool events = true) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    if (events) QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits for a preview run's end without running the event loop, then runs it until `done`.
// A run hands its end over as a queued Qt event, and Qt's queue locks with futexes that
// ThreadSanitizer cannot see: an event delivered before the run's end flag was read looks
// to it like a race with the thread that posted it.
template <class Done>
bool run_ended_then(const wobble_settings_qt::RunStatus& run, Done done, double seconds = 10.0) {
  return wait_until([&] { return run.ended(); }, seconds, /*events=*/false) && wait_until(done, seconds);
}

}  // namespace vorlix::test
