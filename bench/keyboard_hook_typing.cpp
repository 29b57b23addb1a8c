// Typing fidelity under the X11 keyboard hook's hold-back: a text of 2,000 keys rich in
// keys that begin suppressing combinations (completing none of them) is typed into a window
// that records every key event, and what it received is compared with what was typed:
// keys lost, doubled and reordered (0 is the target), at 30, 10 and 5 ms per key, one key
// after another or overlapping (the next key down before the last is up), idle or with a
// busy thread on every core, and typed two ways:
// - through XTEST on the display the hook watches;
// - on a keyboard device of its own, as a physical keyboard is: the display is a nested
//   Xephyr server in the test environment's display, and the keys are typed into its
//   window from outside.
// Beside each run: the same text with none of its keys grabbed (the reference, which must
// be exact too, or the run says nothing about the hook).
//
//   source /tmp/<env>/env.sh; bench_keyboard_hook_typing --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/keyboard_hook.h"
#include "platform/keyboard_hook_backend.h"

// Last: Xlib's macros would clash with the benchmark headers.
#include "bench/keyboard_hook_support.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace kh = vorlix::platform::keyboard_hook;

namespace {

// The nested server for the keyboard device of its own; nullptr display name without it.
struct Nested {
  pid_t pid = -1;
  std::string name;  // ":N"
  std::string host;  // the display it runs in
};
Nested g_nested;

bool start_nested() {
  const char* host = std::getenv("DISPLAY");
  if (!host) return false;
  int fds[2];
  if (::pipe(fds) != 0) return false;
  std::string fd = std::to_string(fds[1]);
  std::vector<std::string> args = {"Xephyr", "-displayfd", fd, "-screen", "640x480", "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid, "Xephyr", &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return false;
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (::poll(&p, 1, 10000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
  }
  g_nested = {pid, ":" + number, host};
  // The keys typed from outside go to the window that has the focus out there.
  std::string focus = "DISPLAY=" + g_nested.host + " xdotool search --sync --class Xephyr windowfocus --sync >/dev/null 2>&1";
  return std::system(focus.c_str()) == 0;
}

void stop_nested() {
  if (g_nested.pid <= 0) return;
  ::kill(g_nested.pid, SIGTERM);
  ::waitpid(g_nested.pid, nullptr, 0);
}

// A focused window that records the key events it receives, by keycode.
struct Recorder : vorlix::bench::KeyWindow {
  std::vector<int> events;  // +code for a press, -code for a release

  bool open() { return KeyWindow::open(200); }
  // Takes what comes until nothing has for `quiet` seconds.
  void collect(double quiet) {
    auto last = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - last < std::chrono::duration<double>(quiet)) {
      while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type != KeyPress && ev.type != KeyRelease) continue;
        events.push_back(ev.type == KeyPress ? static_cast<int>(ev.xkey.keycode) : -static_cast<int>(ev.xkey.keycode));
        last = std::chrono::steady_clock::now();
      }
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      ::poll(&p, 1, 5);
    }
  }
};
Recorder& recorder() {
  static auto* r = new Recorder;
  return *r;
}

// The keys the text is made of: the first keys of the suppressing combinations (e, s, space,
// the keypad plus) come often; no key that would complete one (F10, F11, 3) comes at all.
std::vector<KeySym> text_keys() {
  static const std::vector<KeySym> text = [] {
    const std::vector<KeySym> frequent = {XK_e, XK_s, XK_space, XK_KP_Add};
    const std::vector<KeySym> others = {XK_t, XK_h, XK_n, XK_d, XK_l, XK_a, XK_o, XK_r, XK_i, XK_g};
    std::mt19937 rng(1234);
    std::vector<KeySym> out;
    while (out.size() < 2000) {
      const bool first = rng() % 2 == 0;
      const std::vector<KeySym>& from = first ? frequent : others;
      out.push_back(from[rng() % from.size()]);
    }
    return out;
  }();
  return text;
}

// Types key events (press: +code, release: -code) with `gap_ms` after each key.
std::vector<int> plan(const std::vector<int>& codes, bool overlap) {
  std::vector<int> out;
  int held = 0;
  for (int c : codes) {
    if (held == c) {  // a key cannot go down again before it is up
      out.push_back(-held);
      held = 0;
    }
    out.push_back(c);
    if (held) out.push_back(-held);
    held = c;
    if (!overlap) {
      out.push_back(-held);
      held = 0;
    }
  }
  if (held) out.push_back(-held);
  return out;
}

// Lost, doubled and reordered events of `got` against `typed`.
struct Fidelity {
  long lost = 0, doubled = 0, reordered = 0;
};
Fidelity compare(const std::vector<int>& typed, const std::vector<int>& got) {
  Fidelity f;
  std::vector<int> count(512, 0);
  for (int e : typed) ++count[static_cast<size_t>(e + 256)];
  for (int e : got) --count[static_cast<size_t>(e + 256)];
  for (int c : count) (c > 0 ? f.lost : f.doubled) += c > 0 ? c : -c;
  // The longest common subsequence: the events in their order; the rest of the events that
  // arrived once are out of order.
  const size_t n = typed.size(), m = got.size();
  std::vector<int> prev(m + 1, 0), cur(m + 1, 0);
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j)
      cur[j] = typed[i - 1] == got[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
    std::swap(prev, cur);
  }
  f.reordered = static_cast<long>(n) - f.lost - prev[m];
  return f;
}

using vorlix::bench::BusyCores;

bool g_hooked = false;
std::vector<kh::Handle> g_hotkeys;
void hold_back(bool on) {
  if (on == g_hooked) return;
  if (on) {
    for (const char* combination : {"e+f10", "s+f10", "space+f11", "num add+3"})
      g_hotkeys.push_back(kh::add_hotkey(combination, [] {}, true));
  } else {
    for (const kh::Handle& h : g_hotkeys) kh::remove_hotkey(h);
    g_hotkeys.clear();
  }
  kh::detail::settle_listener();
  g_hooked = on;
}

enum class Source { xtest, device };

void BM_Typing(benchmark::State& state, Source source, bool grabbed) {
  const int gap_ms = static_cast<int>(state.range(0));
  const bool overlap = state.range(1) != 0;
  const bool busy = state.range(2) != 0;
  Recorder& r = recorder();
  if (!r.d) return state.SkipWithError("no display (is the test environment's display set?)");
  if (source == Source::device && g_nested.pid <= 0) return state.SkipWithError("no Xephyr");
  Display* typist = XOpenDisplay(source == Source::device ? g_nested.host.c_str() : nullptr);
  if (!typist) return state.SkipWithError("cannot type");
  hold_back(grabbed);
  std::vector<int> codes;
  for (KeySym s : text_keys()) codes.push_back(XKeysymToKeycode(r.d, s));
  const std::vector<int> events = plan(codes, overlap);
  Fidelity f;
  double typed_ms = 0;
  for (auto _ : state) {
    r.collect(0.2);
    r.events.clear();
    {
      BusyCores cores(busy);
      // The busy threads run before the first key, as a game's do.
      if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      // Per key: its press, half the gap, the release (of it or, overlapping, the key
      // before), half the gap; never less after an event sent late (a typist that caught up
      // with its schedule would send events back to back, faster than the speed measured).
      const auto half = std::chrono::microseconds(gap_ms * 500);
      const auto began = std::chrono::steady_clock::now();
      auto next = began;
      for (int e : events) {
        XTestFakeKeyEvent(typist, static_cast<unsigned int>(e > 0 ? e : -e), e > 0, CurrentTime);
        XFlush(typist);
        next = std::max(next, std::chrono::steady_clock::now()) + half;
        std::this_thread::sleep_until(next);
      }
      typed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
      r.collect(0.5);
    }
    f = compare(events, r.events);
    if (std::getenv("VORLIX_BENCH_DEBUG") && (f.lost || f.doubled || f.reordered)) {
      size_t i = 0;
      while (i < events.size() && i < r.events.size() && events[i] == r.events[i]) ++i;
      std::fprintf(stderr, "first difference at %zu\n typed:", i);
      for (size_t j = i >= 6 ? i - 6 : 0; j < std::min(events.size(), i + 12); ++j) std::fprintf(stderr, " %d", events[j]);
      std::fprintf(stderr, "\n got:  ");
      for (size_t j = i >= 6 ? i - 6 : 0; j < std::min(r.events.size(), i + 12); ++j) std::fprintf(stderr, " %d", r.events[j]);
      std::fprintf(stderr, "\n");
      std::vector<int> count(512, 0);
      for (int e : events) ++count[static_cast<size_t>(e + 256)];
      for (int e : r.events) --count[static_cast<size_t>(e + 256)];
      for (int c = 0; c < 512; ++c)
        if (count[static_cast<size_t>(c)]) std::fprintf(stderr, " event %d: %+d\n", c - 256, count[static_cast<size_t>(c)]);
    }
  }
  XCloseDisplay(typist);
  state.counters["keys"] = static_cast<double>(codes.size());
  // The pace the keys went out at (a typist thread woken late sends its next event no sooner).
  state.counters["ms_per_key_typed"] = typed_ms / static_cast<double>(codes.size());
  state.counters["lost"] = static_cast<double>(f.lost);
  state.counters["doubled"] = static_cast<double>(f.doubled);
  state.counters["reordered"] = static_cast<double>(f.reordered);
}

void register_all() {
  for (Source source : {Source::xtest, Source::device})
    for (bool grabbed : {false, true}) {
      std::string name = std::string(source == Source::xtest ? "BM_TypingThroughXtest" : "BM_TypingOnAKeyboardDevice") +
                         (grabbed ? "_HeldBack" : "_Reference");
      benchmark::RegisterBenchmark(name.c_str(), [source, grabbed](benchmark::State& s) { BM_Typing(s, source, grabbed); })
          ->ArgNames({"ms_per_key", "overlap", "busy"})
          ->ArgsProduct({{30, 10, 5}, {0, 1}, {0, 1}})
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
  // The hook, the window and the XTEST typing are all on the nested server when there is
  // one, so that both ways of typing reach the same hook.
  const bool nested = start_nested();
  if (nested) ::setenv("DISPLAY", g_nested.name.c_str(), 1);
  recorder().open();
  register_all();
  const int rc = vorlix::bench::run_benchmarks_quietly(argc, argv);
  stop_nested();
  return rc;
}
