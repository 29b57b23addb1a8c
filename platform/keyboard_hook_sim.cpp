// The simulated keyboard: injected key events, handled on a listening thread of their own.
#include "platform/keyboard_hook_sim.h"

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
  detail::Matcher names{standard_keys()};
};

State& state() {
  static auto* s = new State;
  return *s;
}

void listen(const std::shared_ptr<Listener>& l, const std::function<bool(int, bool)>& deliver) {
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
    bool held_back = deliver(c.code, c.down);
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
  std::vector<PhysicalKey> keys() override { return standard_keys(); }
  bool can_suppress() const override { return true; }
  std::shared_ptr<common::ThreadHandle> start(std::function<bool(int, bool)> deliver) override {
    auto l = std::make_shared<Listener>();
    l->thread = common::start_thread("KbdHook", [l, deliver] { listen(l, deliver); });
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
  return done.get();
}

int code_of(std::string_view name) {
  const std::vector<int>* codes = state().names.keys_of(name);
  if (!codes || codes->empty()) throw KeyNameError("unknown key name \"" + std::string(name) + "\"");
  return codes->front();
}

}  // namespace

void install() { set_backend(std::make_unique<SimulatedBackend>()); }

bool key_down(std::string_view name) { return send({code_of(name), true, false, nullptr}); }
bool key_up(std::string_view name) { return send({code_of(name), false, false, nullptr}); }

bool tap(std::string_view combination) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t plus = combination.find('+', start);
    parts.emplace_back(combination.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  bool last = false;
  for (const std::string& p : parts) last = key_down(p);
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) key_up(*it);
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
  send({0, false, true, nullptr});
  l->thread->join(5.0);
}

void wait_idle() { detail::wait_queue_idle(); }

}  // namespace vorlix::platform::keyboard_hook::simulated
