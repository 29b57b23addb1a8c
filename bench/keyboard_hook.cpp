// The keyboard hook with the engine's full set of 861 combinations (every action key set):
// - matching cost per key event, beside a plain scan over every registration;
// - injected key-down to callback latency through the simulated keyboard (p50/p99, in
//   microseconds), for a suppressing combination (called on the hook's thread) and a
//   queued one, beside a bare hand-off of one event between two threads.
//
//   bench_keyboard_hook --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/keyboard_hook.h"
#include "platform/keyboard_hook_backend.h"
#include "platform/keyboard_hook_sim.h"

namespace kh = vorlix::platform::keyboard_hook;
namespace sim = vorlix::platform::keyboard_hook::simulated;
using kh::detail::KeySet;
using kh::detail::Matcher;
using kh::detail::Registration;

namespace {

// One combination as it is passed on: the key names joined by "+", and whether a match suppresses
// the key or leaves it to the focused window and queues the callback. The matching benchmarks read
// only the text; the latency ones pass both to add_hotkey.
struct Combo {
  std::string text;
  bool suppress;
};

// The combinations the engine registers with every key assigned: 180 in the slot loops,
// stop, 80 wobble and 600 other effect combinations.
std::vector<Combo> engine_combinations() {
  const std::string cap = "num add", play = "enter", pd = "num divide", pu = "num multiply", rev = "num subtract",
                    loc = "num decimal", fav = "#", stop = "f10", wob = "f7";
  const std::vector<std::pair<std::string, std::string>> effects = {
      {"wobble", wob}, {"echo", "f1"}, {"robot", "f2"}, {"stutter", "f3"}, {"scramble", "f4"}, {"rap", "f5"}};
  std::vector<Combo> out;
  // Joins the key names and puts the slot digit last, so {loc, pd} with slot 7 gives "num
  // decimal+num divide+7".
  auto with = [](std::initializer_list<std::string> parts, int slot) {
    std::string s;
    for (const auto& p : parts) s += p + "+";
    return s + std::to_string(slot);
  };
  // Nine combinations per slot, 90 in all. Only the plain local one is not suppressing; adding a
  // pitch or reverse key to it makes it so.
  for (int s = 0; s < 10; ++s) {
    for (const auto& k : {cap, play, pd, pu, rev}) out.push_back({with({k}, s), true});
    out.push_back({with({loc}, s), false});
    out.push_back({with({loc, pd}, s), true});
    out.push_back({with({loc, pu}, s), true});
    out.push_back({with({loc, rev}, s), true});
  }
  for (int s = 0; s < 10; ++s) out.push_back({with({fav}, s), true});
  for (int s = 0; s < 10; ++s) {
    out.push_back({with({rev, pd}, s), true});
    out.push_back({with({rev, pu}, s), true});
    out.push_back({with({loc, rev, pd}, s), true});
    out.push_back({with({loc, rev, pu}, s), true});
  }
  out.push_back({stop, false});
  // These 40 complete the 180 of the slot loops: 90 above, 10 with the fav key, 40 with reverse
  // and pitch, and these. They are the wobble key without a pitch key.
  for (int s = 0; s < 10; ++s) {
    out.push_back({with({wob}, s), true});
    out.push_back({with({wob, loc}, s), false});
    out.push_back({with({wob, rev}, s), true});
    out.push_back({with({wob, loc, rev}, s), false});
  }
  // Six effects, 10 slots, local on or off, reverse on or off and three pitch choices give 720;
  // the 40 skipped below leave 680, and with the 180 and stop that makes 861.
  for (const auto& [name, key] : effects)
    for (int s = 0; s < 10; ++s)
      for (bool local : {false, true})
        for (bool reverse : {false, true})
          for (int sign : {0, -1, 1}) {
            // Wobble without a pitch key is already in the list from the loop above; adding it
            // here would register those 40 twice.
            if (name == "wobble" && sign == 0) continue;
            std::string t = key;
            if (local) t += "+" + loc;
            if (reverse) t += "+" + rev;
            if (sign) t += "+" + (sign < 0 ? pd : pu);
            // Only local without a pitch key is left unsuppressed: "f1+num decimal+7" is queued,
            // "f1+num decimal+num divide+7" suppresses. This agrees with the flags set by hand in
            // the wobble loop.
            out.push_back({t + "+" + std::to_string(s), !(local && sign == 0)});
          }
  return out;
}

// A press of local + pitch down + 7 and its release, then a letter typed: 8 events.
std::vector<std::pair<int, bool>> event_sequence(const Matcher& m) {
  // A name may stand for several key codes; the first is enough here. Each press in the sequence
  // has its release, so every pass starts with no key held.
  auto code = [&](const char* n) { return m.keys_of(n)->front(); };
  return {{code("num decimal"), true}, {code("num divide"), true}, {code("7"), true}, {code("7"), false},
          {code("num divide"), false}, {code("num decimal"), false}, {code("a"), true}, {code("a"), false}};
}

void BM_MatchPerEvent(benchmark::State& state) {
  Matcher m(kh::standard_keys());
  std::uint64_t id = 1;
  for (const Combo& c : engine_combinations()) {
    auto r = std::make_shared<Registration>();
    r->id = id++;
    r->sets = m.expand(c.text, &r->text);
    m.add(std::move(r));
  }
  const auto events = event_sequence(m);
  // Reused from press to press so its storage is kept, and cleared before each one so that hits
  // adds up that press alone.
  std::vector<std::shared_ptr<Registration>> fired;
  size_t hits = 0;
  for (auto _ : state) {
    for (const auto& [code, down] : events) {
      if (down) {
        fired.clear();
        m.key_down(code, fired);
        hits += fired.size();
      } else {
        m.key_up(code);
      }
    }
    // Without this the compiler could drop the count, and with it some of the work being timed.
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * events.size()));
  state.counters["combinations"] = static_cast<double>(m.size());
  // The rate is events per second of measured time, and inverting it gives the time per event, not
  // per pass of 8 events.
  state.counters["ns_per_event"] = benchmark::Counter(static_cast<double>(state.iterations() * events.size()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MatchPerEvent);

// Reference: the plain way, every registration's key sets compared with the held keys.
void BM_MatchPerEvent_PlainScan(benchmark::State& state) {
  Matcher m(kh::standard_keys());
  std::vector<std::vector<KeySet>> regs;
  for (const Combo& c : engine_combinations()) {
    std::string text;
    regs.push_back(m.expand(c.text, &text));
  }
  const auto events = event_sequence(m);
  KeySet held;
  size_t hits = 0;
  for (auto _ : state) {
    for (const auto& [code, down] : events) {
      char c = static_cast<char>(code);
      if (down) {
        // The held keys stay sorted because the scan compares whole sets position by position. The
        // order is by unsigned value: where char is signed, code 200 is stored as -56 and would
        // otherwise sort before 30. Nothing here checks for a key already held, so a sequence must
        // not press one twice without a release.
        held.insert(std::lower_bound(held.begin(), held.end(), c,
                                     [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); }),
                    c);
        for (const auto& sets : regs)
          for (const KeySet& s : sets)
            if (s == held) ++hits;
      } else {
        held.erase(std::remove(held.begin(), held.end(), c), held.end());
      }
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * events.size()));
  state.counters["combinations"] = static_cast<double>(regs.size());
  state.counters["ns_per_event"] = benchmark::Counter(static_cast<double>(state.iterations() * events.size()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MatchPerEvent_PlainScan);

using vorlix::bench::Clock;

void report_percentiles(benchmark::State& state, std::vector<double>& us) {
  vorlix::bench::report_p50_p99(state, us, "us");
  state.counters["samples"] = static_cast<double>(us.size());
}

// Key-down of the digit (the action key already held) to the start of the callback.
void latency(benchmark::State& state, const char* action_key, bool suppress) {
  // Registered once per process, on the first latency run, and shared by both latency benchmarks.
  static bool registered = [] {
    for (const Combo& c : engine_combinations()) kh::add_hotkey(c.text, [] {}, c.suppress);
    return true;
  }();
  (void)registered;
  std::atomic<Clock::rep> called{0};
  std::string combo = std::string(action_key) + "+7";
  // The empty callback registered for this combination makes way for the one that stamps the time;
  // the rest of the set stays.
  kh::remove_hotkey(combo);
  kh::Handle h = kh::add_hotkey(combo, [&] { vorlix::bench::stamp_now(called); }, suppress);
  std::vector<double> us = vorlix::bench::key_down_latencies_us(state, action_key, called);
  // The callback refers to the local variable called, so its registration must not outlive this
  // function.
  kh::remove_hotkey(h);
  // Puts the empty callback back, so the next run again measures against the full set.
  kh::add_hotkey(combo, [] {}, suppress);
  report_percentiles(state, us);
}

void BM_KeyDownToCallback_Suppressing(benchmark::State& state) { latency(state, "num add", true); }
BENCHMARK(BM_KeyDownToCallback_Suppressing)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_KeyDownToCallback_Queued(benchmark::State& state) { latency(state, "num decimal", false); }
BENCHMARK(BM_KeyDownToCallback_Queued)->Iterations(1)->Unit(benchmark::kMicrosecond);

// Reference: one event handed to a waiting thread and answered (promise/future round trip).
void BM_ThreadHandOff_Reference(benchmark::State& state) {
  std::vector<double> us;
  for (auto _ : state) {
    for (int i = 0; i < 2000; ++i) {
      std::promise<Clock::time_point> p;
      auto f = p.get_future();
      std::promise<void> go;
      auto g = go.get_future();
      std::thread t([&] {
        g.wait();
        p.set_value(Clock::now());
      });
      // Taken after the thread's constructor has returned, which keeps the cost of creating it out
      // of the sample.
      auto t0 = Clock::now();
      go.set_value();
      // The end point is the clock read by the thread itself once woken, so the sample covers the
      // way there and not the wake-up of this thread by the answer.
      us.push_back(std::chrono::duration<double, std::micro>(f.get() - t0).count());
      // The thread uses p and g by reference, so it has to finish before they go out of scope at
      // the end of the pass.
      t.join();
    }
  }
  report_percentiles(state, us);
}
BENCHMARK(BM_ThreadHandOff_Reference)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the benchmarks run, since the first latency run adds its hotkeys to the hook
  // and types through the simulated keyboard.
  sim::install();
  return vorlix::bench::run_benchmarks(argc, argv);
}
