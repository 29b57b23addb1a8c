// The keyboard hook's registrations, listener and callback threads. Key events come from a
// backend (X11, or the simulated keyboard of the tests) on the listener's thread.
#include "platform/keyboard_hook.h"

#include <condition_variable>
#include <cstdio>
#include <algorithm>
#include <deque>
#include <mutex>

#include "common/pyformat.h"
#include "platform/keyboard_hook_backend.h"
#include "common/print_line.h"

namespace vorlix::platform::keyboard_hook {

namespace {

using detail::Registration;

void say(const std::string& line) {
  common::print_line(line);
}

struct Hook {
  std::uint64_t id = 0;
  KeyEventCallback callback;
  std::atomic<bool> active{true};
};

std::string error_text() {
  return common::current_exception_type_name() + ": " + common::current_exception_message();
}

class Core {
 public:
  explicit Core(std::unique_ptr<Backend> backend) : backend_(std::move(backend)), matcher_(backend_->keys()) {}

  bool can_suppress() const { return backend_->can_suppress(); }

  // The keyboard layout changed: the names are read again and every registration is
  // matched anew.
  void reload_layout() {
    std::vector<PhysicalKey> keys = backend_->keys();
    std::lock_guard lock(mu_);
    matcher_.set_keys(keys);
    push_grabs();
  }

  Handle add(std::string_view combination, Callback callback, bool suppress) {
    auto reg = std::make_shared<Registration>();
    // The names resolve through the layout's keys, which a layout change replaces.
    std::lock_guard lock(mu_);
    reg->sets = matcher_.expand(combination, &reg->text);
    reg->callback = std::move(callback);
    reg->suppress = suppress;
    reg->id = next_id_++;
    Handle h(reg->id);
    matcher_.add(std::move(reg));
    push_grabs();
    if (suppress && !backend_->can_suppress() && !warned_suppress_) {
      warned_suppress_ = true;
      say("[HOOK] Keys of hotkeys still reach other programs: this keyboard hook can only observe keys");
    }
    ensure_listener();
    return h;
  }

  void remove_text(std::string_view combination) {
    std::string text;
    for (size_t start = 0;;) {
      size_t plus = combination.find('+', start);
      std::string part = common::ascii_lower(common::strip(combination.substr(start, plus == std::string_view::npos ? plus : plus - start)));
      text += (start == 0 ? "" : "+") + part;
      if (plus == std::string_view::npos) break;
      start = plus + 1;
    }
    std::lock_guard lock(mu_);
    std::uint64_t id = matcher_.latest_with_text(text);
    if (!id || !matcher_.remove(id)) throw NotRegisteredError("hotkey not registered: \"" + std::string(combination) + "\"");
    push_grabs();
  }

  bool remove_id(std::uint64_t id) {
    std::lock_guard lock(mu_);
    bool removed = matcher_.remove(id) != nullptr;
    push_grabs();
    return removed;
  }

  Handle hook(KeyEventCallback callback) {
    auto h = std::make_shared<Hook>();
    h->callback = std::move(callback);
    std::lock_guard lock(mu_);
    h->id = next_id_++;
    hooks_.push_back(h);
    ensure_listener();
    return Handle(h->id);
  }

  bool unhook_id(std::uint64_t id) {
    std::lock_guard lock(mu_);
    for (auto it = hooks_.begin(); it != hooks_.end(); ++it) {
      if ((*it)->id != id) continue;
      (*it)->active.store(false);
      hooks_.erase(it);
      return true;
    }
    return false;
  }

  bool pressed(std::string_view name) {
    std::lock_guard lock(mu_);
    if (!matcher_.keys_of(name)) throw KeyNameError("unknown key name \"" + std::string(name) + "\"");
    return matcher_.name_held(name);
  }

  bool matches(int code, std::string_view name) {
    std::lock_guard lock(mu_);
    const std::vector<int>* codes = matcher_.keys_of(name);
    return codes && std::find(codes->begin(), codes->end(), code) != codes->end();
  }

  std::optional<KeyEvent> key_of_code(int code) {
    bool following = false;
    {
      std::lock_guard lock(mu_);
      following = listener_ && listener_->is_alive();
    }
    if (!following) reload_layout();
    std::lock_guard lock(mu_);
    const PhysicalKey* k = matcher_.key(code);
    if (!k) return std::nullopt;
    return event_of(*k);
  }

  ListenerStatus status() {
    std::lock_guard lock(mu_);
    return {true, listener_ != nullptr, listener_ && listener_->is_alive()};
  }

  bool settle(double timeout_s) { return backend_->settle(timeout_s); }

  void wait_fired() {
    std::unique_lock lock(fmu_);
    fired_cv_.wait(lock, [&] { return fire_.empty() && !firing_; });
  }

  void wait_idle() {
    wait_fired();
    std::unique_lock lock(qmu_);
    idle_cv_.wait(lock, [&] { return queue_.empty() && !busy_; });
  }

 private:
  // On the listener's thread, for every key event: whether it is held back.
  Verdict deliver(int code, bool down) {
    std::vector<std::shared_ptr<Registration>> fired;
    std::vector<std::shared_ptr<Hook>> hooks;
    KeyEvent event;
    bool suppress = false;
    bool may_complete = false;
    {
      std::lock_guard lock(mu_);
      if (code < 0 || code > 255) return Verdict::pass;
      auto slot = static_cast<size_t>(code);
      if (!down) {
        matcher_.key_up(code);
        suppress = held_back_[slot];
        held_back_[slot] = false;
        return suppress ? Verdict::keep : Verdict::pass;
      }
      // A key already held is auto-repeat: nothing fires again, held back as its first press.
      if (!matcher_.key_down(code, fired)) return held_back_[slot] ? Verdict::keep : Verdict::pass;
      for (const auto& r : fired) suppress = suppress || r->suppress;
      held_back_[slot] = suppress;
      may_complete = !suppress && matcher_.may_complete();
      hooks = hooks_;
      if (const PhysicalKey* k = matcher_.key(code)) event = event_of(*k);
      event.code = code;
    }
    // Nothing runs here: this thread decides where the keys go, and a callback that takes
    // its time (a capture writes its file) must never hold a key back meanwhile.
    std::vector<std::shared_ptr<Registration>> now;
    bool queued = false;
    for (const auto& r : fired) {
      if (r->suppress) {
        now.push_back(r);
        continue;
      }
      std::lock_guard lock(qmu_);
      queue_.push_back(r);
      queued = true;
    }
    if (queued) queue_cv_.notify_one();
    if (!now.empty() || !hooks.empty()) {
      {
        std::lock_guard lock(fmu_);
        fire_.push_back({std::move(now), std::move(hooks), std::move(event)});
      }
      fire_cv_.notify_one();
    }
    return suppress ? Verdict::keep : may_complete ? Verdict::wait : Verdict::pass;
  }

  static KeyEvent event_of(const PhysicalKey& k) { return KeyEvent{k.name, k.keypad, k.code, k.modifier}; }

  static void run(const Registration& r) {
    try {
      r.callback();
    } catch (...) {
      say("[HOOK] Hotkey callback failed (" + r.text + "): " + error_text());
    }
  }

  // The callbacks of suppressing combinations and the key-down hooks, in the order of their
  // key events, on a thread of their own.
  void process_fired() {
    for (;;) {
      Fired f;
      {
        std::unique_lock lock(fmu_);
        fire_cv_.wait(lock, [&] { return !fire_.empty(); });
        f = std::move(fire_.front());
        fire_.pop_front();
        firing_ = true;
      }
      for (const auto& r : f.registrations)
        if (r->active.load()) run(*r);
      for (const auto& h : f.hooks) {
        if (!h->active.load()) continue;
        try {
          h->callback(f.event);
        } catch (...) {
          say("[HOOK] Key-down hook failed: " + error_text());
        }
      }
      {
        std::lock_guard lock(fmu_);
        firing_ = false;
      }
      fired_cv_.notify_all();
    }
  }

  void process_queue() {
    for (;;) {
      std::shared_ptr<Registration> r;
      {
        std::unique_lock lock(qmu_);
        queue_cv_.wait(lock, [&] { return !queue_.empty(); });
        r = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
      }
      if (r->active.load()) run(*r);
      {
        std::lock_guard lock(qmu_);
        busy_ = false;
      }
      idle_cv_.notify_all();
    }
  }

  // With mu_ held: tells the backend which keys to hold back when that set changed.
  void push_grabs() {
    if (matcher_.grabs_version() == pushed_grabs_) return;
    pushed_grabs_ = matcher_.grabs_version();
    backend_->set_grabs(matcher_.grab_keys());
  }

  // With mu_ held: a listener that never started or has died is started (anew).
  void ensure_listener() {
    if (!listener_ || !listener_->is_alive()) {
      matcher_.release_all();
      held_back_.fill(false);
      listener_ = backend_->start([this](int code, bool down) { return deliver(code, down); },
                                  [this] { reload_layout(); });
    }
    if (!processor_ || !processor_->is_alive())
      processor_ = common::start_thread("KbdQueue", [this] { process_queue(); });
    if (!firer_ || !firer_->is_alive()) firer_ = common::start_thread("KbdFire", [this] { process_fired(); });
  }

  std::unique_ptr<Backend> backend_;
  std::mutex mu_;
  detail::Matcher matcher_;
  std::vector<std::shared_ptr<Hook>> hooks_;
  std::uint64_t next_id_ = 1;
  std::array<bool, 256> held_back_{};
  bool warned_suppress_ = false;
  std::uint64_t pushed_grabs_ = 0;
  std::shared_ptr<common::ThreadHandle> listener_;
  std::shared_ptr<common::ThreadHandle> processor_;
  std::shared_ptr<common::ThreadHandle> firer_;

  struct Fired {
    std::vector<std::shared_ptr<Registration>> registrations;
    std::vector<std::shared_ptr<Hook>> hooks;
    KeyEvent event;
  };
  std::mutex fmu_;
  std::condition_variable fire_cv_, fired_cv_;
  std::deque<Fired> fire_;
  bool firing_ = false;

  std::mutex qmu_;
  std::condition_variable queue_cv_, idle_cv_;
  std::deque<std::shared_ptr<Registration>> queue_;
  bool busy_ = false;
};

std::mutex g_setup_mu;
std::unique_ptr<Backend>& pending_backend() {
  static auto* b = new std::unique_ptr<Backend>;
  return *b;
}
std::atomic<Core*> g_core{nullptr};

// Created on first use and never destroyed, so a thread still running at exit never
// meets a destroyed hook.
Core& core() {
  if (Core* c = g_core.load(std::memory_order_acquire)) return *c;
  std::lock_guard lock(g_setup_mu);
  if (Core* c = g_core.load(std::memory_order_acquire)) return *c;
  std::unique_ptr<Backend> backend = std::move(pending_backend());
  if (!backend) backend = make_x11_backend();
  auto* c = new Core(std::move(backend));
  g_core.store(c, std::memory_order_release);
  return *c;
}

}  // namespace

void set_backend(std::unique_ptr<Backend> backend) {
  std::lock_guard lock(g_setup_mu);
  if (g_core.load()) throw std::logic_error("the keyboard hook is already in use");
  pending_backend() = std::move(backend);
}

namespace detail {
void wait_queue_idle() { core().wait_idle(); }
void wait_fired() { core().wait_fired(); }
void reload_layout() { core().reload_layout(); }
bool settle_listener(double timeout_s) { return core().settle(timeout_s); }
}  // namespace detail

void Handle::remove() const {
  if (core().remove_id(id_) || core().unhook_id(id_)) return;
  throw NotRegisteredError("not registered");
}

Handle add_hotkey(std::string_view combination, Callback callback, bool suppress) {
  return core().add(combination, std::move(callback), suppress);
}

void remove_hotkey(std::string_view combination) { core().remove_text(combination); }

void remove_hotkey(const Handle& handle) {
  if (!core().remove_id(handle.id())) throw NotRegisteredError("hotkey not registered");
}

Handle hook_key_down(KeyEventCallback callback) { return core().hook(std::move(callback)); }

void unhook(const Handle& handle) {
  if (!core().unhook_id(handle.id())) throw NotRegisteredError("key-down hook not registered");
}

bool is_pressed(std::string_view name) { return core().pressed(name); }

std::optional<KeyEvent> key_of_code(int code) {
  try {
    return core().key_of_code(code);
  } catch (...) {
    return std::nullopt;
  }
}

bool event_matches(const KeyEvent& event, std::string_view name) { return core().matches(event.code, name); }

ListenerStatus listener_status() {
  Core* c = g_core.load(std::memory_order_acquire);
  if (!c) return {};
  return c->status();
}

bool can_suppress() { return core().can_suppress(); }

}  // namespace vorlix::platform::keyboard_hook
