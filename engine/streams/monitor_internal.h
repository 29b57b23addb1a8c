// Inside the stream health monitor: its backoff timing and the sizes of what it remembers,
// for tests and benchmarks.
#pragma once

#include <atomic>
#include <cstddef>

namespace vorlix::vorlix_engine_embeddable {

struct MonitorTiming {
  // s: a rebuild that failed is tried again this long after, doubled after each further
  // failure up to the monitor's interval (a device that is away is waited for instead).
  std::atomic<double> backoff_first{1.0};
  // s: a capture that heard only zeros this long while the server says its device plays another
  // program's stream is built again; each such rebuild in a row doubles it (at most 60 s).
  std::atomic<double> silent_for{1.5};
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

}  // namespace vorlix::vorlix_engine_embeddable
