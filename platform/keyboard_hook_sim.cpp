// The simulated keyboard: injected key events, handled on a listening thread of their own.
#include "platform/keyboard_hook_sim.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "common/pyformat.h"
#include "platform/keyboard_hook_backend.h"

namespace vorlix::platform::keyboard_hook::simulated {

namespace {

struct Command {
  int code = 0;
  bool down = false;
  bool die = false;
  bool layout_changed = false;
  std::shared_ptr<std::promise<bool>> result;
};

// One listening thread's inbox.
struct Listener {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Command> commands;
  bool ended = false;
  std::shared_ptr<common::ThreadHandle> thread;
};

struct State {
  std::mutex mu;
  std::shared_ptr<Listener> current;
  std::vector<Event> log;
  Layout layout = Layout::uk;
  detail::Matcher names{layout_keys(Layout::uk)};
};

State& state() {
  static auto* s = new State;
  return *s;
}

void listen(const std::shared_ptr<Listener>& l, const std::function<Verdict(int, bool)>& deliver,
            const std::function<void()>& layout_changed) {
  for (;;) {
    Command c;
    {
      std::unique_lock lock(l->mu);
      l->cv.wait(lock, [&] { return !l->commands.empty(); });
      c = std::move(l->commands.front());
      l->commands.pop_front();
      if (c.die) {
        l->ended = true;
        for (auto& rest : l->commands) rest.result->set_value(false);
        l->commands.clear();
        c.result->set_value(false);
        return;
      }
    }
    if (c.layout_changed) {
      layout_changed();
      c.result->set_value(false);
      continue;
    }
    bool held_back = deliver(c.code, c.down) == Verdict::keep;
    {
      std::lock_guard lock(state().mu);
      const PhysicalKey* k = state().names.key(c.code);
      state().log.push_back({k ? k->name : std::string(), c.down, held_back});
    }
    c.result->set_value(held_back);
  }
}

class SimulatedBackend : public Backend {
 public:
  std::vector<PhysicalKey> keys() override {
    std::lock_guard lock(state().mu);
    return layout_keys(state().layout);
  }
  bool can_suppress() const override { return true; }
  std::shared_ptr<common::ThreadHandle> start(std::function<Verdict(int, bool)> deliver,
                                              std::function<void()> layout_changed) override {
    auto l = std::make_shared<Listener>();
    l->thread = common::start_thread("KbdHook", [l, deliver, layout_changed] { listen(l, deliver, layout_changed); });
    std::lock_guard lock(state().mu);
    state().current = l;
    return l->thread;
  }
};

// Sends one command to the running listener; false when none runs.
bool send(Command c) {
  std::shared_ptr<Listener> l;
  {
    std::lock_guard lock(state().mu);
    l = state().current;
  }
  if (!l) return false;
  c.result = std::make_shared<std::promise<bool>>();
  std::future<bool> done = c.result->get_future();
  {
    std::lock_guard lock(l->mu);
    if (l->ended) return false;
    l->commands.push_back(std::move(c));
  }
  l->cv.notify_one();
  const bool held_back = done.get();
  detail::wait_fired();
  return held_back;
}

struct Press {
  int code = 0;
  bool shift = false;  // typed with the left Shift
};

// The first key of that name that is not among `taken`.
Press press_of(std::string_view name, const std::vector<int>& taken = {}) {
  std::lock_guard lock(state().mu);
  const std::vector<int>* codes = state().names.keys_of(name);
  if (!codes || codes->empty()) throw KeyNameError("unknown key name \"" + std::string(name) + "\"");
  auto free = std::find_if(codes->begin(), codes->end(),
                           [&](int c) { return std::find(taken.begin(), taken.end(), c) == taken.end(); });
  return {free == codes->end() ? codes->front() : *free, state().names.needs_shift(name)};
}

int left_shift() { return press_of("left shift").code; }

bool down(const Press& p) {
  if (p.shift) send({left_shift(), true, false, false, nullptr});
  return send({p.code, true, false, false, nullptr});
}

bool up(const Press& p) {
  bool held_back = send({p.code, false, false, false, nullptr});
  if (p.shift) send({left_shift(), false, false, false, nullptr});
  return held_back;
}

}  // namespace

void install(Layout layout) {
  // A second install (a test program that installs it for all its tests, then a test that
  // asks for it again) keeps the simulated keyboard and takes the layout.
  static std::atomic<bool> installed{false};
  if (installed.load()) return set_layout(layout);
  {
    std::lock_guard lock(state().mu);
    state().layout = layout;
    state().names = detail::Matcher(layout_keys(layout));
  }
  set_backend(std::make_unique<SimulatedBackend>());
  installed = true;
}

void set_layout(Layout layout) {
  {
    std::lock_guard lock(state().mu);
    state().layout = layout;
    state().names = detail::Matcher(layout_keys(layout));
  }
  // No listener yet: the hook reads the layout when it is set up. A dead one: at the next
  // registration, which starts a new listener.
  if (!send({0, false, false, true, nullptr}) && listener_status().exists) detail::reload_layout();
}

bool key_down(std::string_view name) { return down(press_of(name)); }
bool key_up(std::string_view name) { return up(press_of(name)); }

bool tap(std::string_view combination) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t plus = combination.find('+', start);
    parts.emplace_back(combination.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // Two names of one key ("#+3" on a US keyboard): the second takes another key of its name.
  std::vector<Press> presses;
  std::vector<int> taken;
  for (const std::string& p : parts) {
    presses.push_back(press_of(p, taken));
    taken.push_back(presses.back().code);
  }
  bool last = false;
  for (const Press& p : presses) last = down(p);
  for (auto it = presses.rbegin(); it != presses.rend(); ++it) up(*it);
  return last;
}

std::vector<Event> events() {
  std::lock_guard lock(state().mu);
  return state().log;
}

void clear_events() {
  std::lock_guard lock(state().mu);
  state().log.clear();
}

void kill_listener() {
  std::shared_ptr<Listener> l;
  {
    std::lock_guard lock(state().mu);
    l = state().current;
  }
  if (!l) return;
  send({0, false, true, false, nullptr});
  l->thread->join(5.0);
}

void wait_idle() { detail::wait_queue_idle(); }

}  // namespace vorlix::platform::keyboard_hook::simulated
