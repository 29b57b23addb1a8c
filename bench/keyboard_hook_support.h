// What the keyboard hook's benchmarks share: a focused window of their own that receives
// the key events typed, and a busy thread on every core (as a game's are).
//
// Include it last: Xlib's macros would clash with the benchmark headers.
#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace vorlix::bench {

// A window mapped and given the input focus, with its key events selected.
struct KeyWindow {
  Display* d = nullptr;
  Window w = 0;

  bool open(unsigned size) {
    d = XOpenDisplay(nullptr);
    if (!d) return false;
    w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, size, size, 0, 0, 0);
    XSelectInput(d, w, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapRaised(d, w);
    XEvent ev;
    do XWindowEvent(d, w, StructureNotifyMask, &ev);
    while (ev.type != MapNotify);
    XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    return true;
  }
};

// A thread on every core that never sleeps, from construction to destruction.
struct BusyCores {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  explicit BusyCores(bool on) {
    if (!on) return;
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      threads.emplace_back([this] {
        volatile unsigned long x = 0;
        while (!stop.load(std::memory_order_relaxed)) x = x + 1;
      });
  }
  ~BusyCores() {
    stop = true;
    for (std::thread& t : threads) t.join();
  }
};

}  // namespace vorlix::bench
