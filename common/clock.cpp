/*
 * Serves time from the steady clock unless a replacement is set; an atomic flag spares ordinary
 * readings the mutex that guards the replacement.
 */
#include "common/clock.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace vorlix::common {

namespace {
std::mutex& clock_mutex() {
  // Never destroyed, so threads still running at exit can lock it.
  static auto* m = new std::mutex;
  return *m;
}
std::function<double()>& clock_slot() {
  static auto* f = new std::function<double()>;
  return *f;
}
std::atomic<bool> g_has_override{false};
}  // namespace

double monotonic() {
  if (g_has_override.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lk(clock_mutex());
    // The replacement may be cleared between the flag check and the lock; it runs under the lock,
    // so it must not call back into monotonic().
    if (clock_slot()) return clock_slot()();
  }
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double wall_time() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void set_monotonic_clock(std::function<double()> clock) {
  std::lock_guard<std::mutex> lk(clock_mutex());
  g_has_override.store(static_cast<bool>(clock), std::memory_order_release);
  clock_slot() = std::move(clock);
}

void ManualClock::install() {
  set_monotonic_clock([this] { return now_.load(); });
  installed_ = true;
}

ManualClock::~ManualClock() {
  // Waits for a reading in progress, which still uses now_.
  if (installed_) set_monotonic_clock(nullptr);
}

}  // namespace vorlix::common
