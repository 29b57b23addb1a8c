// The hold-back of the X11 keyboard hook on a real display (the test environment's):
// - the first key of a suppressing combination pressed and released alone: from its
//   release to the focused window receiving the key, typed again by the hook;
// - a key that completes no combination while that first key is held: from its press to
//   the window receiving it;
// beside a bare XTEST round trip: a key sent to the display until the window receives it.
// p50/p99 in microseconds; the delay the hold-back adds is ours minus the reference. Each
// idle and with a busy thread on every core (busy:1), the hook's thread then competing for
// a core as beside a game.
//
//   source /tmp/<env>/env.sh; bench_keyboard_hook_x11 --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/keyboard_hook.h"
#include "platform/keyboard_hook_backend.h"

// Last: Xlib's macros would clash with the benchmark headers.
#include "bench/keyboard_hook_support.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kh = vorlix::platform::keyboard_hook;
using vorlix::bench::Clock;

namespace {

// A focused window of the benchmark's own, and the connection that types into it.
struct FocusedWindow : vorlix::bench::KeyWindow {
  FocusedWindow() { open(100); }

  void type(KeySym sym, bool down) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down ? True : False, CurrentTime);
    XFlush(d);
  }

  // Waits up to a second for the window to receive a press of that key; the time it came.
  bool wait_press(KeySym sym, Clock::time_point* at) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    const auto end = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < end) {
      while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == KeyPress && ev.xkey.keycode == code) {
          *at = Clock::now();
          return true;
        }
      }
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      ::poll(&p, 1, 5);
    }
    return false;
  }

  // Lets every event still on its way arrive and drops it.
  void drain() {
    XSync(d, False);
    const auto end = Clock::now() + std::chrono::milliseconds(3);
    while (Clock::now() < end) {
      while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
      }
    }
  }
};

FocusedWindow& display() {
  static auto* d = new FocusedWindow;
  return *d;
}

// The hook with a suppressing combination whose first key is the keypad plus.
void hold_back_keypad_plus() {
  static bool done = [] {
    kh::add_hotkey("num add+3", [] {}, true);
    return kh::detail::settle_listener();
  }();
  (void)done;
}

constexpr int kSamples = 300;

// A busy thread on every core, running before the first sample.
struct Load {
  vorlix::bench::BusyCores cores;
  explicit Load(bool on) : cores(on) {
    if (on) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
};

void report(benchmark::State& state, std::vector<double>& us, int lost) {
  if (us.empty()) {
    state.SkipWithError("no key reached the window (is the test environment's display set?)");
    return;
  }
  vorlix::bench::report_p50_p99(state, us, "us");
  state.counters["samples"] = static_cast<double>(us.size());
  state.counters["lost"] = lost;
}

// Reference: a key the hook does not hold, from the XTEST request to the window.
void BM_XtestRoundTrip_Reference(benchmark::State& state) {
  FocusedWindow& x = display();
  if (!x.d) return state.SkipWithError("no X display");
  hold_back_keypad_plus();
  std::vector<double> us;
  int lost = 0;
  for (auto _ : state) {
    Load load(state.range(0) != 0);
    for (int i = 0; i < kSamples; ++i) {
      x.drain();
      const auto t0 = Clock::now();
      x.type(XK_F12, true);
      Clock::time_point at;
      if (x.wait_press(XK_F12, &at)) us.push_back(std::chrono::duration<double, std::micro>(at - t0).count());
      else ++lost;
      x.type(XK_F12, false);
    }
  }
  report(state, us, lost);
}
BENCHMARK(BM_XtestRoundTrip_Reference)->ArgName("busy")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMicrosecond);

// The first key alone: held back while down, typed again for the window on its release.
void BM_HeldKeyReleasedAlone_ReleaseToWindow(benchmark::State& state) {
  FocusedWindow& x = display();
  if (!x.d) return state.SkipWithError("no X display");
  hold_back_keypad_plus();
  std::vector<double> us;
  int lost = 0;
  for (auto _ : state) {
    Load load(state.range(0) != 0);
    for (int i = 0; i < kSamples; ++i) {
      x.type(XK_KP_Add, true);
      x.drain();
      const auto t0 = Clock::now();
      x.type(XK_KP_Add, false);
      Clock::time_point at;
      if (x.wait_press(XK_KP_Add, &at)) us.push_back(std::chrono::duration<double, std::micro>(at - t0).count());
      else ++lost;
    }
  }
  report(state, us, lost);
}
BENCHMARK(BM_HeldKeyReleasedAlone_ReleaseToWindow)->ArgName("busy")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMicrosecond);

// A key that completes no combination while the first key is held: typed again for the
// window after the first key.
void BM_NonCompletingKey_PressToWindow(benchmark::State& state) {
  FocusedWindow& x = display();
  if (!x.d) return state.SkipWithError("no X display");
  hold_back_keypad_plus();
  std::vector<double> us;
  int lost = 0;
  for (auto _ : state) {
    Load load(state.range(0) != 0);
    for (int i = 0; i < kSamples; ++i) {
      x.type(XK_KP_Add, true);
      x.drain();
      const auto t0 = Clock::now();
      x.type(XK_a, true);
      Clock::time_point at;
      if (x.wait_press(XK_a, &at)) us.push_back(std::chrono::duration<double, std::micro>(at - t0).count());
      else ++lost;
      x.type(XK_a, false);
      x.type(XK_KP_Add, false);
    }
  }
  report(state, us, lost);
}
BENCHMARK(BM_NonCompletingKey_PressToWindow)->ArgName("busy")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return vorlix::bench::run_benchmarks_quietly(argc, argv); }
