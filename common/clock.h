// Clocks. Monotonic time for timers, debounces and "time since"; wall time only where a
// time is shown or stored. Tests can replace the monotonic clock.
#pragma once

#include <atomic>
#include <functional>

namespace vorlix::common {

// Seconds on the steady clock (or on the test clock, when one is set).
double monotonic();

// Seconds since the Unix epoch.
double wall_time();

// Replaces the monotonic clock for tests; nullptr restores the real one.
void set_monotonic_clock(std::function<double()> clock);

// A clock that tests move by hand.
class ManualClock {
 public:
  explicit ManualClock(double start = 1000.0) : now_(start) {}
  double now() const { return now_.load(); }
  void advance(double seconds) { now_.store(now_.load() + seconds); }
  void set(double t) { now_.store(t); }
  // Makes this the process's monotonic clock until it is destroyed.
  void install();
  ~ManualClock();

 private:
  std::atomic<double> now_;
  bool installed_ = false;
};

}  // namespace vorlix::common
