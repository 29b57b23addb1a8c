#include "dialogs/presence/discord_presence.h"

#include "common/print_line.h"

#include <cstdio>
#include <mutex>

#ifndef VORLIX_DISCORD_CLIENT_ID
#error "VORLIX_DISCORD_CLIENT_ID (the application id) comes from the build"
#endif

namespace vorlix::discord_presence {

using platform::discord_ipc::Client;

const char CLIENT_ID[] = VORLIX_DISCORD_CLIENT_ID;
std::atomic<bool> PRESENCE_CLIENT_AVAILABLE{true};

// The stop token of one start: a thread that outlives its stop sees its own token set and
// leaves the fields to the run that followed.
struct DiscordPresenceManager::Run {
  common::Event stop;
};

struct DiscordPresenceManager::State {
  explicit State(Options o) : options(std::move(o)) {}

  const Options options;
  // One lock around the fields; the client serialises its own operations, so that no call
  // on it holds this lock and the GUI thread never waits on a connection attempt.
  mutable std::mutex mu;
  std::shared_ptr<Client> _rpc;
  std::shared_ptr<common::ThreadHandle> _thread;
  std::shared_ptr<Run> _stop_flag = std::make_shared<Run>();
  bool _connected = false;
  std::string _details_text = "Vorlix";
  std::int64_t _start_time = 0;

  std::int64_t now() const {
    if (options.now) return options.now();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  }
};

namespace {

using common::print_line;

}  // namespace

DiscordPresenceManager::DiscordPresenceManager() : DiscordPresenceManager(Options{}) {}

DiscordPresenceManager::DiscordPresenceManager(Options options)
    : state_(std::make_shared<State>(std::move(options))) {
  state_->_start_time = state_->now();
}

DiscordPresenceManager::~DiscordPresenceManager() { stop(); }

void DiscordPresenceManager::start(const std::string& details_text) {
  if (!PRESENCE_CLIENT_AVAILABLE.load()) {
    print_line(std::string("[DISCORD_PRESENCE] ") + CLIENT_LIBRARY_NAME + " not installed - skipping");
    return;
  }
  State& st = *state_;
  std::lock_guard<std::mutex> lk(st.mu);
  st._details_text = details_text;
  st._start_time = st.now();
  // A thread that runs and has not been asked to end sends the new values itself.
  if (st._thread && st._thread->is_alive() && !st._stop_flag->stop.is_set()) return;
  auto run = std::make_shared<Run>();
  st._stop_flag = run;
  st._thread = common::start_thread("presence", [state = state_, run] { _run(state, run); });
}

void DiscordPresenceManager::stop() {
  State& st = *state_;
  std::shared_ptr<Client> client;
  {
    std::lock_guard<std::mutex> lk(st.mu);
    st._stop_flag->stop.set();
    client = std::move(st._rpc);
    st._rpc = nullptr;
    st._connected = false;
  }
  // Outside the lock: closing cuts short an attempt or update the thread is making, and
  // the thread then finds its run stopped.
  if (client) client->close();
}

void DiscordPresenceManager::update_text(const std::string& details_text) {
  State& st = *state_;
  std::shared_ptr<Client> client;
  std::string details;
  std::int64_t start = 0;
  {
    std::lock_guard<std::mutex> lk(st.mu);
    st._details_text = details_text;
    if (!st._connected || !st._rpc) return;
    client = st._rpc;
    details = st._details_text;
    start = st._start_time;
  }
  try {
    client->update(details, LARGE_IMAGE_KEY, start);
  } catch (...) {
    // The thread connects afresh at its next pass and sends the new text then.
    std::lock_guard<std::mutex> lk(st.mu);
    if (st._rpc == client) st._connected = false;
  }
}

void DiscordPresenceManager::_run(const std::shared_ptr<State>& state, const std::shared_ptr<Run>& run) {
  State& st = *state;
  const double step_s = std::chrono::duration<double>(st.options.step).count();
  for (;;) {
    std::shared_ptr<Client> client;
    bool connecting = false;
    try {
      std::string details;
      std::int64_t start = 0;
      {
        std::lock_guard<std::mutex> lk(st.mu);
        if (run->stop.is_set()) return;
        connecting = !st._connected || !st._rpc;
        if (connecting) {
          // A client left by a failed update_text is discarded here; its socket goes with it.
          client = std::make_shared<Client>(CLIENT_ID, st.options.client);
          st._rpc = client;
        } else {
          client = st._rpc;
          details = st._details_text;
          start = st._start_time;
        }
      }
      if (connecting) {
        client->connect();
        {
          std::lock_guard<std::mutex> lk(st.mu);
          if (run->stop.is_set()) return;  // stop() has closed this client
          st._connected = true;
          details = st._details_text;
          start = st._start_time;
        }
      }
      client->update(details, LARGE_IMAGE_KEY, start);
      if (connecting) print_line("[DISCORD_PRESENCE] Connected");
    } catch (...) {
      std::lock_guard<std::mutex> lk(st.mu);
      if (!run->stop.is_set() && (!client || st._rpc == client)) {
        st._connected = false;
        st._rpc = nullptr;
      }
    }
    for (int i = 0; i < st.options.steps; ++i) {
      if (run->stop.wait(step_s)) return;
    }
  }
}

std::shared_ptr<common::ThreadHandle> DiscordPresenceManager::thread_for_testing() const {
  std::lock_guard<std::mutex> lk(state_->mu);
  return state_->_thread;
}

bool DiscordPresenceManager::connected_for_testing() const {
  std::lock_guard<std::mutex> lk(state_->mu);
  return state_->_connected;
}

}  // namespace vorlix::discord_presence
