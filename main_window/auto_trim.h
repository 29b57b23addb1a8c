// Silence trimming of a fresh capture: the pure analysis that finds the sound in a clip, and
// the bookkeeping of the window's trim workers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlix::vorlix_gui_qt {

// A clip as the trim reads it: interleaved samples (-1 ... 1), `channels` per frame.
struct TrimAudio {
  std::vector<double> samples;
  int channels = 1;
  std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// The clip without its silence, in the same layout. "edges" (exactly) trims the lead-in and
// the tail only: one 10 ms window of lead-in stays, and the end lies 20 ms after the start of
// the last window that is twice the threshold. Any other mode keeps every piece of sound of
// at least 100 ms and joins them with min(max_pause_ms, 500) ms of zeros; nothing when no
// such piece exists. Analysis runs on the mean of the channels in 10 ms windows. Throws
// std::invalid_argument for a sample rate below 100 Hz or a negative pause. Any thread.
std::optional<TrimAudio> auto_trim_audio(const TrimAudio& audio, int sample_rate, double threshold_db = -50.0,
                                         const std::string& mode = "edges", double max_pause_ms = 500.0);

// How a trim worker waits for the slot file: `checks` looks, `retry_delay` apart while the
// file is missing, then `found_delay` once it is there.
struct AutoTrimTimings {
  std::chrono::milliseconds found_delay{200};
  std::chrono::milliseconds retry_delay{100};
  int checks = 20;
};

// The trim workers of one window. Each worker holds a ticket while it runs; closing wakes
// their waits and waits until every worker has ended, so none outlives the window.
class AutoTrimWorkers {
 public:
  AutoTrimWorkers() = default;
  AutoTrimWorkers(const AutoTrimWorkers&) = delete;
  AutoTrimWorkers& operator=(const AutoTrimWorkers&) = delete;
  ~AutoTrimWorkers() { close_and_wait(); }

  // False once closed: the worker must not start.
  bool enter();
  void leave();
  // Sleeps `d`; false (at once) when the window closes meanwhile.
  bool sleep_for(std::chrono::milliseconds d);
  void close_and_wait();
  // Blocks until no worker runs (tests).
  void wait_idle();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int running_ = 0;
  bool closed_ = false;
};

}  // namespace vorlix::vorlix_gui_qt
