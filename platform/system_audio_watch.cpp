#include "platform/system_audio_watch.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "common/threads.h"
#include "platform/pulse_connection.h"

namespace vorlix::platform {

namespace {

class ListedWatch final : public DeviceWatch {
 public:
  ListedWatch(std::shared_ptr<DeviceWatchList> list, std::uint64_t id) : list_(std::move(list)), id_(id) {}
  ~ListedWatch() override { list_->remove(id_); }

 private:
  std::shared_ptr<DeviceWatchList> list_;
  std::uint64_t id_;
};

using pulse::text_or_empty;

// Subscribed to the server's sinks, sources and settings. Every event has it read the lists
// and the default devices again; only when what the user can see of them (names,
// descriptions, the defaults) differs from the last reading are the watches called, so the
// many change events of a device that starts or stops playing stay quiet.
class PulseDeviceWatcher {
 public:
  static PulseDeviceWatcher& instance() {
    static auto* w = new PulseDeviceWatcher;  // never destroyed: its thread runs until the process ends
    return *w;
  }

  std::unique_ptr<DeviceWatch> add(DeviceChangeHandler handler) {
    auto watch = list_->add(std::move(handler));
    std::lock_guard<std::mutex> lock(mu_);
    if (!started_) {
      try {
        common::start_thread("DeviceWatch", [this] { run(); });
        started_ = true;
      } catch (...) {
        // No thread: the lists refresh at the next scan only.
      }
    }
    return watch;
  }

 private:
  void run() {
    ServerAbsence absence;
    while (true) {
      const bool reached = session();
      // The server went away (or never answered): what the lists show has changed if they
      // showed its devices.
      if (!last_.empty()) {
        last_.clear();
        list_->notify();
      }
      // A server that restarts is back within seconds: its return is news to be told soon.
      std::this_thread::sleep_for(absence.pause(reached));
    }
  }

  bool session() {
    pending_ = 0;
    again_ = false;
    return run_pulse_session("Vorlix device watch", ctx_, &PulseDeviceWatcher::on_state, this);
  }

  static void done(pa_operation* op) {
    if (op) pa_operation_unref(op);
  }

  static void on_state(pa_context* c, void* ud) {
    auto* self = static_cast<PulseDeviceWatcher*>(ud);
    if (pa_context_get_state(c) != PA_CONTEXT_READY) return;
    pa_context_set_subscribe_callback(c, &PulseDeviceWatcher::on_event, self);
    auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                     PA_SUBSCRIPTION_MASK_SERVER);
    done(pa_context_subscribe(c, mask, nullptr, nullptr));
    self->read();
  }

  static void on_event(pa_context*, pa_subscription_event_type_t, uint32_t, void* ud) {
    static_cast<PulseDeviceWatcher*>(ud)->read();
  }

  // Reads the lists and the defaults, unless a reading runs: then one more follows it.
  void read() {
    if (pending_ > 0) {
      again_ = true;
      return;
    }
    reading_.clear();
    defaults_.clear();
    pending_ = 3;
    auto start = [this](pa_operation* op) {
      if (op) pa_operation_unref(op);
      else --pending_;
    };
    start(pa_context_get_sink_info_list(ctx_, &PulseDeviceWatcher::on_sink, this));
    start(pa_context_get_source_info_list(ctx_, &PulseDeviceWatcher::on_source, this));
    start(pa_context_get_server_info(ctx_, &PulseDeviceWatcher::on_server, this));
    if (pending_ == 0) finish();
  }

  static void on_sink(pa_context*, const pa_sink_info* info, int eol, void* ud) {
    auto* self = static_cast<PulseDeviceWatcher*>(ud);
    if (eol || !info) return self->part_done();
    self->reading_ += "sink\t" + text_or_empty(info->name) + "\t" + text_or_empty(info->description) + "\n";
  }
  static void on_source(pa_context*, const pa_source_info* info, int eol, void* ud) {
    auto* self = static_cast<PulseDeviceWatcher*>(ud);
    if (eol || !info) return self->part_done();
    self->reading_ += "source\t" + text_or_empty(info->name) + "\t" + text_or_empty(info->description) + "\n";
  }
  static void on_server(pa_context*, const pa_server_info* info, void* ud) {
    auto* self = static_cast<PulseDeviceWatcher*>(ud);
    if (info) {
      self->defaults_ = "defaults\t" + text_or_empty(info->default_sink_name) + "\t" +
                        text_or_empty(info->default_source_name) + "\n";
    }
    self->part_done();
  }

  void part_done() {
    if (--pending_ == 0) finish();
  }

  void finish() {
    std::string now = reading_ + defaults_;
    const bool first = !seen_;
    seen_ = true;
    if (now != last_) {
      last_ = std::move(now);
      if (!first) list_->notify();
    }
    if (again_) {
      again_ = false;
      read();
    }
  }

  std::shared_ptr<DeviceWatchList> list_ = std::make_shared<DeviceWatchList>();
  std::mutex mu_;  // started_
  bool started_ = false;
  // The rest belongs to the watcher's thread.
  pa_context* ctx_ = nullptr;
  int pending_ = 0;
  bool again_ = false;
  bool seen_ = false;  // a reading has been made before (in this or an earlier session)
  std::string reading_, defaults_, last_;
};

}  // namespace

std::unique_ptr<DeviceWatch> DeviceWatchList::add(DeviceChangeHandler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::uint64_t id = next_++;
  handlers_[id] = std::move(handler);
  return std::make_unique<ListedWatch>(shared_from_this(), id);
}

void DeviceWatchList::notify() {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& [id, handler] : handlers_) {
    try {
      if (handler) handler();
    } catch (...) {
    }
  }
}

int DeviceWatchList::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(handlers_.size());
}

void DeviceWatchList::remove(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  handlers_.erase(id);
}

bool run_pulse_session(const char* client_name, pa_context*& ctx, pa_context_notify_cb_t on_state, void* userdata) {
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return false;
  bool reached = false;
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Vorlix");
  ctx = pa_context_new_with_proplist(pa_mainloop_get_api(loop), client_name, props);
  pa_proplist_free(props);
  if (ctx && pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    pa_context_set_state_callback(ctx, on_state, userdata);
    int ret = 0;
    while (PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx)) && pa_mainloop_iterate(loop, 1, &ret) >= 0) {
      reached = reached || pa_context_get_state(ctx) == PA_CONTEXT_READY;
    }
  }
  if (ctx) {
    pa_context_disconnect(ctx);
    pa_context_unref(ctx);
    ctx = nullptr;
  }
  pa_mainloop_free(loop);
  return reached;
}

std::unique_ptr<DeviceWatch> watch_pulse_devices(DeviceChangeHandler on_change) {
  return PulseDeviceWatcher::instance().add(std::move(on_change));
}

}  // namespace vorlix::platform
