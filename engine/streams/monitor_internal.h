// Inside the stream health monitor: its backoff timing and the sizes of what it remembers,
// for tests and benchmarks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vorlix::vorlix_engine_embeddable {

struct MonitorTiming {
  // s: a rebuild that failed is tried again this long after, doubled after each further
  // failure up to the monitor's interval (a device that is away is waited for instead).
  std::atomic<double> backoff_first{1.0};
  // s: a capture that heard only zeros this long while the server says its device plays another
  // program's stream, and whose silence is doubtful (the server changed our recording stream in
  // place about then), is probed: a second recording of its source for at most probe_for s;
  // when that one hears sound and the capture writes probe_grace s more without any, the
  // capture is deaf and built again. Each such rebuild in the same silence waits twice as long
  // (at most 60 s) before the next probe. A silence that nothing made doubtful is probed once,
  // after unprompted_after s.
  std::atomic<double> silent_for{1.0};
  std::atomic<double> unprompted_after{10.0};
  std::atomic<double> probe_for{0.5};
  std::atomic<double> probe_grace{0.4};
};
MonitorTiming& monitor_timing();

// How much the monitor holds: none of it may grow with the number of outages.
struct MonitorListSizes {
  std::size_t abandoned = 0;     // given-up streams whose stop or start has not returned
  std::size_t side_threads = 0;  // recovery and give-up threads kept for the fixtures' wait
  std::size_t per_stream = 0;    // the per-stream records
  std::size_t device_losses = 0; // devices the guard reported a loss of
};
MonitorListSizes monitor_list_sizes();

// The capture's rebuilds (either method, for any cause) since the process started.
std::uint64_t capture_rebuilds();

}  // namespace vorlix::vorlix_engine_embeddable
