#include "platform/system_audio.h"

#include <pulse/pulseaudio.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>
#include <utility>

#include "common/threads.h"
#include "platform/pulse_connection.h"
#include "platform/system_audio_watch.h"
#include "platform/virtual_cables.h"

namespace vorlix::platform {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
using pulse::pa_text;
using pulse::PulseConnection;
using pulse::text_or_empty;

// The server's default sink name (`source` false) or default source name (true).
std::string default_device_name(PulseConnection& c, bool source = false) {
  std::pair<std::string, bool> out{std::string(), source};
  auto cb = [](pa_context*, const pa_server_info* info, void* ud) {
    auto* o = static_cast<std::pair<std::string, bool>*>(ud);
    const char* n = info ? (o->second ? info->default_source_name : info->default_sink_name) : nullptr;
    if (n) o->first = n;
  };
  c.wait(pa_context_get_server_info(c.ctx(), cb, &out), "read the sound server's settings");
  return out.first;
}

std::vector<AudioEndpoint> list_sinks(PulseConnection& c) {
  std::vector<AudioEndpoint> out;
  auto cb = [](pa_context*, const pa_sink_info* info, int eol, void* ud) {
    if (eol || !info) return;
    static_cast<std::vector<AudioEndpoint>*>(ud)->push_back(
        AudioEndpoint{text_or_empty(info->name), text_or_empty(info->description), false, info->sample_spec.channels,
                      text_or_empty(info->monitor_source_name)});
  };
  c.wait(pa_context_get_sink_info_list(c.ctx(), cb, &out), "list the playback devices");
  return out;
}

std::vector<AudioEndpoint> list_sources(PulseConnection& c) {
  std::vector<AudioEndpoint> out;
  auto cb = [](pa_context*, const pa_source_info* info, int eol, void* ud) {
    if (eol || !info) return;
    static_cast<std::vector<AudioEndpoint>*>(ud)->push_back(
        AudioEndpoint{text_or_empty(info->name), text_or_empty(info->description),
                      info->monitor_of_sink != PA_INVALID_INDEX, info->sample_spec.channels});
  };
  c.wait(pa_context_get_source_info_list(c.ctx(), cb, &out), "list the capture endpoints");
  return out;
}

// A stream whose target is `target` is where it asked to be on the device `name` (index
// `index`): the device itself, by name or index, or, for a recording of a sink, its monitor.
bool names_target(const std::string& name, uint32_t index, const std::string& target) {
  return name == target || name == target + ".monitor" || std::to_string(index) == target;
}

// This process's streams of one kind and the devices' names, as one listing reads them.
struct PlacementListing {
  struct Ours {
    uint32_t index;      // the stream's own
    uint32_t device;     // where it is linked (PA_INVALID_INDEX: not yet)
    std::string target;  // the device it asked for, where the server tells it
  };
  std::string pid;
  std::map<uint32_t, std::string> names;
  std::vector<Ours> ours;
  std::vector<uint32_t> older;  // ours that are not asked about

  void note(uint32_t index, uint32_t device, pa_proplist* props) {
    const char* p = props ? pa_proplist_gets(props, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
    if (!p || pid != p) return;
    if (std::find(older.begin(), older.end(), index) != older.end()) return;
    ours.push_back({index, device, text_or_empty(pa_proplist_gets(props, "target.object"))});
  }
};

// A record stream on one source. The stream's data is pulled in while read() drives the
// mainloop; when the source sends nothing for longer than four periods, read() makes up
// the missing time with zeros at the wall clock's pace.
class PulseRecorder final : public LoopbackRecorder {
 public:
  PulseRecorder(const AudioEndpoint& endpoint, int sample_rate, int channels, int block_frames, double timeout_s)
      : conn_(timeout_s, "Vorlix loopback"), rate_(sample_rate), channels_(channels), block_frames_(block_frames) {
    if (sample_rate <= 0 || channels <= 0 || channels > static_cast<int>(PA_CHANNELS_MAX) || block_frames <= 0) {
      throw SystemAudioError("Could not open the recorder: invalid format");
    }
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = static_cast<uint32_t>(sample_rate);
    spec.channels = static_cast<uint8_t>(channels);
    pa_channel_map map;
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    stream_ = pa_stream_new(conn_.ctx(), "Loopback", &spec, &map);
    if (!stream_) throw SystemAudioError("Could not open the recorder: " + pa_text(pa_context_errno(conn_.ctx())));
    pa_stream_set_read_callback(stream_, &PulseRecorder::on_read, this);

    const uint32_t block_bytes = static_cast<uint32_t>(block_frames) * static_cast<uint32_t>(channels) * 4u;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = block_bytes;
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    // A recorder of one device stays on it: if the device goes, reading fails instead of
    // quietly recording some other source (a microphone, say).
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, endpoint.id.c_str(), &attr, flags) < 0) {
      std::string why = pa_text(pa_context_errno(conn_.ctx()));
      pa_stream_unref(stream_);
      stream_ = nullptr;
      throw SystemAudioError("Could not open the recorder on '" + endpoint.friendly_name + "': " + why);
    }
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(Seconds(timeout_s));
    pa_stream_state_t st = PA_STREAM_UNCONNECTED;
    while (true) {
      st = pa_stream_get_state(stream_);
      if (st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st)) break;
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(conn_.ctx()))) break;
      if (!conn_.iterate(deadline)) break;
    }
    if (st != PA_STREAM_READY) {
      std::string why = PA_STREAM_IS_GOOD(st) ? std::string("timed out") : pa_text(pa_context_errno(conn_.ctx()));
      close();
      throw SystemAudioError("Could not open the recorder on '" + endpoint.friendly_name + "': " + why);
    }
    // Asked for by name and never moved, it should be there; a server that links a stream to
    // some other source instead (one not yet linkable) would have us record the wrong sound.
    const char* on = pa_stream_get_device_name(stream_);
    if (on && *on && endpoint.id != on) {
      const std::string where = on;
      close();
      throw SystemAudioError("Could not open the recorder on '" + endpoint.friendly_name +
                             "': the sound server connected it to '" + where + "'");
    }
    const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_);
    double period_s = static_cast<double>(block_frames) / sample_rate;
    if (got && got->fragsize != static_cast<uint32_t>(-1)) {
      period_s = std::max(period_s, static_cast<double>(got->fragsize) / (4.0 * channels * sample_rate));
    }
    gap_ = std::chrono::duration_cast<Clock::duration>(Seconds(4.0 * period_s));
    block_duration_ = std::chrono::duration_cast<Clock::duration>(Seconds(static_cast<double>(block_frames) / sample_rate));
    last_data_ = Clock::now();
  }

  ~PulseRecorder() override { close(); }

  int channels() const override { return channels_; }
  int sample_rate() const override { return rate_; }
  int block_frames() const override { return block_frames_; }

  std::vector<float> read() override {
    if (!stream_) throw SystemAudioError("The recorder is closed");
    const size_t need = static_cast<size_t>(block_frames_) * static_cast<size_t>(channels_);
    while (true) {
      if (!error_.empty()) throw SystemAudioError(error_);
      if (pending_.size() >= need) {
        std::vector<float> block(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(need));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(need));
        return block;
      }
      check_stream();
      auto now = Clock::now();
      if (silent_ || now >= last_data_ + gap_) {
        // Zeros may be due: what the server has sent meanwhile is taken in first. A reader
        // that a busy machine kept from running for a while finds the sound waiting for it,
        // which is no silence, and zeros made up in its place would put a gap into the
        // recording and run it ahead of the wall clock by as much.
        conn_.dispatch_ready();
        if (!error_.empty() || pending_.size() >= need) continue;
        now = Clock::now();
      }
      if (!silent_ && now >= last_data_ + gap_) {
        // Nothing for four periods: the device is idle or suspended. Count the time from
        // the last data on, so that the zeros cover all of it.
        silent_ = true;
        silence_base_ = last_data_;
        silent_blocks_ = 0;
      }
      Clock::time_point deadline = last_data_ + gap_;
      if (silent_) {
        auto due = silence_base_ + block_duration_ * (silent_blocks_ + 1);
        if (now >= due) {
          ++silent_blocks_;
          std::vector<float> block(need, 0.0f);
          std::copy(pending_.begin(), pending_.end(), block.begin());
          pending_.clear();
          return block;
        }
        deadline = due;
      }
      conn_.iterate(deadline);
    }
  }

  void close() override {
    if (stream_) {
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
  }

 private:
  static void on_read(pa_stream* s, size_t, void* ud) {
    auto* self = static_cast<PulseRecorder*>(ud);
    while (pa_stream_readable_size(s) > 0) {
      const void* data = nullptr;
      size_t n = 0;
      if (pa_stream_peek(s, &data, &n) < 0) {
        self->error_ = "Recording failed: " + pa_text(pa_context_errno(pa_stream_get_context(s)));
        return;
      }
      if (n == 0) break;  // nothing buffered after all
      size_t floats = n / sizeof(float);
      if (data) {
        const float* f = static_cast<const float*>(data);
        self->pending_.insert(self->pending_.end(), f, f + floats);
      } else {
        // A hole in the stream: time in which the device delivered nothing counts as silence.
        self->pending_.insert(self->pending_.end(), floats, 0.0f);
      }
      pa_stream_drop(s);
      self->last_data_ = Clock::now();
      self->silent_ = false;
    }
  }

  void check_stream() {
    conn_.check_context();
    pa_stream_state_t st = pa_stream_get_state(stream_);
    if (!PA_STREAM_IS_GOOD(st)) {
      int err = pa_context_errno(conn_.ctx());
      throw SystemAudioError("Recording stopped: " +
                             (err ? pa_text(err) : std::string("the device is no longer available")));
    }
  }

  PulseConnection conn_;
  pa_stream* stream_ = nullptr;
  int rate_;
  int channels_;
  int block_frames_;
  std::vector<float> pending_;
  std::string error_;
  Clock::duration gap_{};
  Clock::duration block_duration_{};
  Clock::time_point last_data_{};
  bool silent_ = false;
  Clock::time_point silence_base_{};
  long long silent_blocks_ = 0;
};

// The stream guard: one connection of its own, on its own thread, subscribed to the server's
// playback and recording streams. It remembers where each stream of this process was first
// seen (its home device). When such a stream turns up on another device and its home device
// is gone, the server has moved it there: the guard kills it at once. The usual order of the
// server's events (the stream's change, then the removal of its device, sent together) lets
// the guard decide on one round trip; otherwise it asks the server whether the home is there.
// A stream moved while its home is there is moved back when its home is a cable (the chat's
// feed never leaves it), or a pinned device and the move took it to the server's new default
// right after the default changed (the server carrying the default's streams along); any other
// such move is the user's, and the stream's new device becomes its home.
class StreamGuard {
 public:
  static StreamGuard& instance() {
    static auto* g = new StreamGuard;  // never destroyed: its thread runs until the process ends
    return *g;
  }

  void set_pinned(std::vector<std::string> devices) {
    std::lock_guard<std::mutex> lock(mu_);
    pinned_ = std::move(devices);
  }

  void set_handler(StreamDeviceLossHandler handler) {
    std::lock_guard<std::mutex> lock(mu_);
    handler_ = std::move(handler);
    if (started_) return;
    started_ = true;
    try {
      common::start_thread("StreamGuard", [this] { run(); });
    } catch (...) {
      started_ = false;
    }
  }

 private:
  // One kind of stream: playback streams on sinks, or recording streams on sources.
  struct Kind {
    explicit Kind(bool is_playback) : playback(is_playback) {}
    bool playback;
    std::map<uint32_t, uint32_t> home;      // our stream's index to its home device's index
    std::map<uint32_t, std::string> names;  // device index to device name, while it exists
    std::map<uint32_t, std::string> known;  // device index to the last name it had
    std::set<uint32_t> unplaced;            // our streams not yet on any device
    // Our streams ended here, and when: their last events tell nothing new until the server
    // removes them (a moment; the entry is let go after kEndedEvents all the same, since
    // PipeWire gives a removed stream's index to a later one).
    std::map<uint32_t, Clock::time_point> ended;
    std::string default_name;               // the server's default device of this kind
    Clock::time_point default_changed{};    // when the guard saw it change (never: epoch)
    std::map<uint32_t, std::vector<Clock::time_point>> moved_back;  // our stream to its recent moves back
    // Our streams moved back off the new default along with a change of the default, by the
    // time of that change.
    std::map<uint32_t, Clock::time_point> carried;
    // Our streams whose move is being judged or undone: the server tells one move in several
    // events (PipeWire's pulse server does), and each is one move, undone once.
    std::set<uint32_t> judging;
    // Our streams moved back lately: from which device, when the move began, and when the
    // stream was first seen home again. A server that answers a move before it has made it
    // (PipeWire's pulse server relinks the stream a moment later) still shows the stream where
    // it was for a while, and the same server can show its old place once more a moment after
    // its new one: both are the same move.
    struct Undo {
      uint32_t from;
      Clock::time_point at;
      Clock::time_point home_at{};  // not seen home yet
    };
    std::map<uint32_t, Undo> undoing;
  };

  struct Query {
    StreamGuard* self;
    bool playback;
    uint32_t stream;
    uint32_t home;
    uint32_t now;  // the device it is on now
    bool found = false;
  };

  void run() {
    pid_ = std::to_string(static_cast<long long>(::getpid()));
    ServerAbsence absence;
    while (true) {
      const bool reached = session();
      // Soon again: streams built while the server comes back are judged on its first listing.
      std::this_thread::sleep_for(absence.pause(reached));
    }
  }

  // One connection, until it fails; whether the server answered.
  bool session() {
    sinks_ = Kind{true};
    sources_ = Kind{false};
    defaults_read_ = false;
    return run_pulse_session("Vorlix stream guard", ctx_, &StreamGuard::on_state, this);
  }

  static void done(pa_operation* op) {
    if (op) pa_operation_unref(op);
  }

  static void on_state(pa_context* c, void* ud) {
    auto* self = static_cast<StreamGuard*>(ud);
    if (pa_context_get_state(c) != PA_CONTEXT_READY) return;
    pa_context_set_subscribe_callback(c, &StreamGuard::on_event, self);
    auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                     PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                                     PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_SERVER);
    done(pa_context_subscribe(c, mask, nullptr, nullptr));
    done(pa_context_get_server_info(c, &StreamGuard::on_server, self));
    done(pa_context_get_sink_info_list(c, &StreamGuard::on_sink, self));
    done(pa_context_get_source_info_list(c, &StreamGuard::on_source, self));
    done(pa_context_get_sink_input_info_list(c, &StreamGuard::on_sink_input, self));
    done(pa_context_get_source_output_info_list(c, &StreamGuard::on_source_output, self));
  }

  static void on_event(pa_context* c, pa_subscription_event_type_t t, uint32_t idx, void* ud) {
    auto* self = static_cast<StreamGuard*>(ud);
    const auto facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto type = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    const bool removed = type == PA_SUBSCRIPTION_EVENT_REMOVE;
    switch (facility) {
      case PA_SUBSCRIPTION_EVENT_SERVER:
        done(pa_context_get_server_info(c, &StreamGuard::on_server, self));
        break;
      case PA_SUBSCRIPTION_EVENT_SINK:
        if (removed) self->device_gone(true, idx);
        else done(pa_context_get_sink_info_by_index(c, idx, &StreamGuard::on_sink, self));
        break;
      case PA_SUBSCRIPTION_EVENT_SOURCE:
        if (removed) self->device_gone(false, idx);
        else done(pa_context_get_source_info_by_index(c, idx, &StreamGuard::on_source, self));
        break;
      case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
        if (type == PA_SUBSCRIPTION_EVENT_NEW) self->new_playback();
        if (removed) self->forget(self->sinks_, idx);
        else if (type == PA_SUBSCRIPTION_EVENT_NEW || self->sinks_.home.count(idx) || self->sinks_.unplaced.count(idx))
          done(pa_context_get_sink_input_info(c, idx, &StreamGuard::on_sink_input, self));
        break;
      case PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT:
        if (type == PA_SUBSCRIPTION_EVENT_CHANGE) self->touched(idx);
        if (removed) self->forget(self->sources_, idx);
        else if (type == PA_SUBSCRIPTION_EVENT_NEW || self->sources_.home.count(idx) ||
                 self->sources_.unplaced.count(idx))
          done(pa_context_get_source_output_info(c, idx, &StreamGuard::on_source_output, self));
        break;
      default:
        break;
    }
  }

  // The defaults, read at the start of a session (not counted as a change) and at every event
  // of the server's settings. The server sends that event before it moves any stream to the
  // new default, and answers in order: a move that follows finds the change noted.
  static void on_server(pa_context*, const pa_server_info* info, void* ud) {
    if (!info) return;
    auto* self = static_cast<StreamGuard*>(ud);
    const auto now = Clock::now();
    for (auto [k, name] : {std::pair{&self->sinks_, info->default_sink_name},
                           std::pair{&self->sources_, info->default_source_name}}) {
      const std::string n = text_or_empty(name);
      if (n == k->default_name) continue;
      if (self->defaults_read_) k->default_changed = now;
      k->default_name = n;
    }
    self->defaults_read_ = true;
  }

  static void on_sink(pa_context*, const pa_sink_info* info, int eol, void* ud) {
    if (eol || !info) return;
    Kind& k = static_cast<StreamGuard*>(ud)->sinks_;
    k.names[info->index] = k.known[info->index] = text_or_empty(info->name);
  }
  static void on_source(pa_context*, const pa_source_info* info, int eol, void* ud) {
    if (eol || !info) return;
    Kind& k = static_cast<StreamGuard*>(ud)->sources_;
    k.names[info->index] = k.known[info->index] = text_or_empty(info->name);
  }
  static void on_sink_input(pa_context*, const pa_sink_input_info* info, int eol, void* ud) {
    if (eol || !info) return;
    static_cast<StreamGuard*>(ud)->seen(true, info->index, info->sink, info->proplist);
  }
  static void on_source_output(pa_context*, const pa_source_output_info* info, int eol, void* ud) {
    if (eol || !info) return;
    static_cast<StreamGuard*>(ud)->seen(false, info->index, info->source, info->proplist);
  }

  // A device went away. The server has moved our streams that were on it to another device
  // (its removal event comes right after their change events): end them now, without waiting
  // for their new place, since every moment there is heard on the other device.
  void device_gone(bool playback, uint32_t device) {
    Kind& k = playback ? sinks_ : sources_;
    k.names.erase(device);
    std::vector<uint32_t> ours;
    for (const auto& [stream, home] : k.home)
      if (home == device) ours.push_back(stream);
    for (uint32_t stream : ours) lost(playback, stream, device);
  }

  // A recording stream of ours changed: told (with its home device) unless it is on its way
  // elsewhere, which seen() judges.
  void touched(uint32_t stream) {
    auto it = sources_.home.find(stream);
    if (it == sources_.home.end()) return;
    auto name = sources_.names.find(it->second);
    StreamDeviceLoss loss;
    loss.playback = false;
    loss.device = name != sources_.names.end() ? name->second : "#" + std::to_string(it->second);
    loss.touched = true;
    tell(loss);
  }

  // Some program (this one too) began to play: a recorder that went deaf to its device while it
  // was idle is found out by what it hears now.
  void new_playback() {
    StreamDeviceLoss loss;
    loss.playback = true;
    loss.touched = true;
    tell(loss);
  }

  // One of the server's streams is on device `device` now.
  void seen(bool playback, uint32_t stream, uint32_t device, pa_proplist* props) {
    const char* pid = props ? pa_proplist_gets(props, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
    if (!pid || pid_ != pid) return;
    Kind& k = playback ? sinks_ : sources_;
    if (ended_lately(k, stream)) return;
    if (device == PA_INVALID_INDEX) {
      // Not linked yet: its change events are followed until it is.
      if (!k.home.count(stream)) k.unplaced.insert(stream);
      return;
    }
    k.unplaced.erase(stream);
    auto it = k.home.find(stream);
    if (it == k.home.end()) {
      // A server that links a stream asking for a missing device to its default device
      // (PipeWire's pulse server does, where PulseAudio refuses the stream) names the device
      // asked for in the stream's target: such a stream never had its own device. Ended at
      // once, it waits for its device like a stream that lost it.
      // The same server links a stream to its default device also while the device asked for
      // exists but cannot be linked yet (its session manager still starting): such a stream
      // is not where it should be either.
      const char* target = props ? pa_proplist_gets(props, "target.object") : nullptr;
      if (target && *target && !target_there(playback, target)) {
        lost_named(playback, stream, target);
        return;
      }
      if (target && *target && k.names.count(device) && !names_target(k.names[device], device, target)) {
        lost_named(playback, stream, target, true);
        return;
      }
      k.home[stream] = device;
      return;
    }
    const uint32_t home = it->second;
    if (home == device) {
      // A move back has taken effect: a move a moment after it is another.
      auto undo = k.undoing.find(stream);
      if (undo != k.undoing.end() && undo->second.home_at == Clock::time_point{}) undo->second.home_at = Clock::now();
      return;
    }
    if (!k.names.count(home)) {
      lost(playback, stream, home);
      return;
    }
    // Judged already: the rest of the same move's events.
    if (!k.judging.insert(stream).second) return;

    // The home device is there as far as the guard knows: ask the server.
    auto* q = new Query{this, playback, stream, home, device};
    pa_operation* op =
        playback ? pa_context_get_sink_info_by_index(ctx_, home, &StreamGuard::on_home_sink, q)
                 : pa_context_get_source_info_by_index(ctx_, home, &StreamGuard::on_home_source, q);
    if (!op) {
      k.judging.erase(stream);
      delete q;
      return;
    }
    pa_operation_unref(op);
  }

  // The move of `stream` is judged and dealt with: its place is looked at once more, so that
  // a move made meanwhile is not missed.
  void judged(bool playback, uint32_t stream) {
    Kind& k = playback ? sinks_ : sources_;
    if (!k.judging.erase(stream)) return;
    done(playback ? pa_context_get_sink_input_info(ctx_, stream, &StreamGuard::on_sink_input, this)
                  : pa_context_get_source_output_info(ctx_, stream, &StreamGuard::on_source_output, this));
  }

  static void on_home_sink(pa_context*, const pa_sink_info* info, int eol, void* ud) {
    home_answer(static_cast<Query*>(ud), info != nullptr, eol);
  }
  static void on_home_source(pa_context*, const pa_source_info* info, int eol, void* ud) {
    home_answer(static_cast<Query*>(ud), info != nullptr, eol);
  }
  // The answer comes as one entry and an end marker, or as an error (eol < 0) when the device
  // does not exist.
  static void home_answer(Query* q, bool found, int eol) {
    if (found) {
      q->found = true;
      return;
    }
    Kind& k = q->playback ? q->self->sinks_ : q->self->sources_;
    auto it = k.home.find(q->stream);
    bool moving_back = false;
    if (it != k.home.end() && it->second == q->home) {
      if (!q->found) {
        q->self->lost(q->playback, q->stream, q->home);
      } else if (q->self->server_moved(k, q->home, q->now)) {
        moving_back = q->self->move_back(q->playback, q->stream, q->home, q->now);
      } else {
        // Moved while its device is there: the user moved it, and that is its place now.
        it->second = q->now;
      }
    }
    // A move back under way is judged done when the server has answered it.
    if (!moving_back) k.judging.erase(q->stream);
    (void)eol;
    delete q;
  }

  static bool is_cable(const std::string& name) {
    namespace vc = virtual_cables;
    return name == vc::SINK_CABLE || name == vc::SINK_CABLE_B || name == vc::SOURCE_CABLE || name == vc::SOURCE_CABLE_B;
  }

  // How long after a change of the server's default a move onto the new default counts as
  // the server's, made along with it.
  static constexpr auto kAlongWithDefault = std::chrono::seconds(3);
  // Moved back this often within kMoveBackWindow: it is ended instead, to be opened again on
  // its own device (a server that keeps moving it would otherwise move it to and fro). The
  // window is a moment: a user's moves in the mixer, seconds apart, are each undone.
  static constexpr std::size_t kMovesBack = 3;
  static constexpr auto kMoveBackWindow = std::chrono::milliseconds(1500);

  // Whether the move of a stream of ours from `home` (there still) to `now` is to be undone:
  // a cable's stream leaves the cable never; a stream on a pinned device is not carried off
  // to the new default along with a change of the default.
  bool server_moved(const Kind& k, uint32_t home, uint32_t now) {
    auto home_name = k.names.find(home);
    if (home_name == k.names.end()) return false;
    if (is_cable(home_name->second)) return true;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (std::find(pinned_.begin(), pinned_.end(), home_name->second) == pinned_.end()) return false;
    }
    return along_with_default(k, now);
  }

  // A move onto `now` is one onto the server's new default, a moment after the default changed.
  static bool along_with_default(const Kind& k, uint32_t now) {
    auto now_name = k.names.find(now);
    const bool onto_default = now_name != k.names.end() && now_name->second == k.default_name;
    return onto_default && k.default_changed != Clock::time_point{} &&
           Clock::now() - k.default_changed < kAlongWithDefault;
  }

  struct MoveBack {
    StreamGuard* self;
    bool playback;
    uint32_t stream;
    uint32_t home;
    std::string home_name, moved_to;
    bool tell;  // the first move back of this move
  };

  // How long after a move back the stream's sighting where it was moved from is the same move:
  // until it is seen home, and a moment after that (the old place told once more; a user's or
  // a server's next move comes later than that).
  static constexpr auto kSameMove = std::chrono::seconds(1);
  static constexpr auto kStaleSighting = std::chrono::milliseconds(50);

  // Whether a move back was asked of the server (its answer ends the judging of the move).
  bool move_back(bool playback, uint32_t stream, uint32_t home, uint32_t now) {
    Kind& k = playback ? sinks_ : sources_;
    const std::string home_name = k.names.count(home) ? k.names[home] : "#" + std::to_string(home);
    const std::string moved_to = k.names.count(now) ? k.names[now] : "#" + std::to_string(now);
    const auto t = Clock::now();
    auto undo = k.undoing.find(stream);
    const bool same = undo != k.undoing.end() && undo->second.from == now &&
                      (undo->second.home_at == Clock::time_point{} ? t - undo->second.at < kSameMove
                                                                    : t - undo->second.home_at < kStaleSighting);
    if (!same) {
      // Carried onto the new default once more after a move back along with the same change:
      // the server's session manager holds the stream as one that follows the default
      // (PipeWire's takes a stream that was on the device made the default for one), and a
      // move back would only be undone again, a second later and for as long as the default
      // stands. It is ended instead; the stream opened again on its own device stays there.
      if (along_with_default(k, now)) {
        auto was = k.carried.find(stream);
        if (was != k.carried.end() && was->second == k.default_changed) {
          k.moved_back.erase(stream);
          k.undoing.erase(stream);
          k.carried.erase(stream);
          lost_named(playback, stream, home_name, true);
          return false;
        }
        k.carried[stream] = k.default_changed;
      }
      // A move of its own: counted, and moved back once more.
      auto& recent = k.moved_back[stream];
      std::erase_if(recent, [&](Clock::time_point x) { return t - x > kMoveBackWindow; });
      if (recent.size() >= kMovesBack) {
        k.moved_back.erase(stream);
        k.undoing.erase(stream);
        lost_named(playback, stream, home_name, true);
        return false;
      }
      recent.push_back(t);
      k.undoing[stream] = {now, t};
    }
    auto* m = new MoveBack{this, playback, stream, home, home_name, moved_to, !same};
    pa_operation* op = playback ? pa_context_move_sink_input_by_index(ctx_, stream, home, &StreamGuard::moved, m)
                                : pa_context_move_source_output_by_index(ctx_, stream, home, &StreamGuard::moved, m);
    if (!op) {
      delete m;
      lost_named(playback, stream, home_name, true);
      return false;
    }
    pa_operation_unref(op);
    return true;
  }

  // The server's answer to a move back: told as moved back, or, when the server refused it,
  // the stream is ended like one that lost its device.
  static void moved(pa_context*, int success, void* ud) {
    auto* m = static_cast<MoveBack*>(ud);
    StreamGuard* self = m->self;
    Kind& k = m->playback ? self->sinks_ : self->sources_;
    if (!success) {
      // Refused: ended like a stream that lost its device, unless it was ended meanwhile.
      if (!ended_lately(k, m->stream)) self->lost_named(m->playback, m->stream, m->home_name, true);
    } else if (m->tell) {
      StreamDeviceLoss loss;
      loss.playback = m->playback;
      loss.device = m->home_name;
      loss.moved_back = true;
      loss.moved_to = m->moved_to;
      self->tell(loss);
    }
    self->judged(m->playback, m->stream);
    delete m;
  }

  static bool has_name(const Kind& k, const std::string& name) {
    for (const auto& [index, n] : k.names)
      if (n == name || std::to_string(index) == name) return true;
    return false;
  }

  // The device a stream's target names exists. A recording stream on a sink's monitor names
  // the sink itself.
  bool target_there(bool playback, const std::string& target) const {
    if (playback) return has_name(sinks_, target);
    return has_name(sources_, target) || has_name(sinks_, target);
  }

  static constexpr auto kEndedEvents = std::chrono::seconds(2);
  // Ended by us a moment ago and told then.
  static bool ended_lately(Kind& k, uint32_t stream) {
    auto it = k.ended.find(stream);
    if (it == k.ended.end()) return false;
    if (Clock::now() - it->second < kEndedEvents) return true;
    k.ended.erase(it);
    return false;
  }

  static void forget(Kind& k, uint32_t stream) {
    k.home.erase(stream);
    k.unplaced.erase(stream);
    k.moved_back.erase(stream);
    k.carried.erase(stream);
    k.judging.erase(stream);
    k.undoing.erase(stream);
    k.ended.erase(stream);
  }

  // Our stream was moved off its home device, which is gone: end it there.
  void lost(bool playback, uint32_t stream, uint32_t home) {
    const Kind& k = playback ? sinks_ : sources_;
    auto name = k.known.find(home);
    lost_named(playback, stream, name != k.known.end() ? name->second : "#" + std::to_string(home));
  }

  void lost_named(bool playback, uint32_t stream, const std::string& device, bool misplaced = false) {
    Kind& k = playback ? sinks_ : sources_;
    k.home.erase(stream);
    k.ended[stream] = Clock::now();
    done(playback ? pa_context_kill_sink_input(ctx_, stream, nullptr, nullptr)
                  : pa_context_kill_source_output(ctx_, stream, nullptr, nullptr));
    StreamDeviceLoss loss;
    loss.playback = playback;
    loss.device = device;
    loss.misplaced = misplaced;
    tell(loss);
  }

  void tell(const StreamDeviceLoss& loss) {
    StreamDeviceLossHandler handler;
    {
      std::lock_guard<std::mutex> lock(mu_);
      handler = handler_;
    }
    if (handler) {
      try {
        handler(loss);
      } catch (...) {
      }
    }
  }

  std::mutex mu_;  // handler_, started_ and pinned_
  StreamDeviceLossHandler handler_;
  bool started_ = false;
  std::vector<std::string> pinned_;
  // The rest belongs to the guard's thread.
  std::string pid_;
  pa_context* ctx_ = nullptr;
  Kind sinks_{true};
  Kind sources_{false};
  bool defaults_read_ = false;  // in this session
};

class PulseSystemAudio final : public SystemAudio {
 public:
  explicit PulseSystemAudio(double timeout_s) : timeout_(timeout_s) {}

  AudioEndpoint default_playback_device() override {
    PulseConnection c(timeout_, "Vorlix");
    std::string name = default_device_name(c);
    if (name.empty()) throw SystemAudioError("There is no default playback device");
    for (auto& sink : list_sinks(c)) {
      if (sink.id == name) return sink;
    }
    throw SystemAudioError("The default playback device '" + name + "' is not available");
  }

  AudioEndpoint default_capture_device() override {
    PulseConnection c(timeout_, "Vorlix");
    std::string name = default_device_name(c, true);
    if (name.empty()) throw SystemAudioError("There is no default recording device");
    for (auto& source : list_sources(c)) {
      if (source.id == name) return source;
    }
    throw SystemAudioError("The default recording device '" + name + "' is not available");
  }

  std::vector<AudioEndpoint> playback_devices() override {
    PulseConnection c(timeout_, "Vorlix");
    return list_sinks(c);
  }

  DeviceLists device_lists() override {
    PulseConnection c(timeout_, "Vorlix");
    DeviceLists out;
    out.playback = list_sinks(c);
    out.capture = list_sources(c);
    out.default_playback = default_device_name(c);
    out.default_capture = default_device_name(c, true);
    return out;
  }

  std::vector<AudioEndpoint> capture_endpoints() override {
    PulseConnection c(timeout_, "Vorlix");
    return list_sources(c);
  }

  void set_default_playback_device(const std::string& id) override {
    PulseConnection c(timeout_, "Vorlix");
    auto sinks = list_sinks(c);
    if (std::none_of(sinks.begin(), sinks.end(), [&](const AudioEndpoint& e) { return e.id == id; })) {
      throw SystemAudioError("No playback device '" + id + "'");
    }
    int ok = 0;
    auto cb = [](pa_context*, int success, void* ud) { *static_cast<int*>(ud) = success; };
    c.wait(pa_context_set_default_sink(c.ctx(), id.c_str(), cb, &ok), "set the default playback device");
    if (!ok) {
      throw SystemAudioError("Could not set the default playback device: " + pa_text(pa_context_errno(c.ctx())));
    }
  }

  std::unique_ptr<LoopbackRecorder> open_loopback_recorder(const AudioEndpoint& endpoint, int sample_rate,
                                                           int channels, int block_frames) override {
    return std::make_unique<PulseRecorder>(endpoint, sample_rate, channels, block_frames, timeout_);
  }

  void guard_stream_devices(StreamDeviceLossHandler handler) override {
    StreamGuard::instance().set_handler(std::move(handler));
  }

  std::vector<std::uint32_t> own_streams(bool playback) override {
    PulseConnection c(timeout_, "Vorlix");
    PlacementListing l;
    l.pid = std::to_string(static_cast<long long>(::getpid()));
    if (playback) {
      auto on_input = [](pa_context*, const pa_sink_input_info* i, int eol, void* ud) {
        if (!eol && i) static_cast<PlacementListing*>(ud)->note(i->index, i->sink, i->proplist);
      };
      c.wait(pa_context_get_sink_input_info_list(c.ctx(), on_input, &l), "list the playback streams");
    } else {
      auto on_output = [](pa_context*, const pa_source_output_info* i, int eol, void* ud) {
        if (!eol && i) static_cast<PlacementListing*>(ud)->note(i->index, i->source, i->proplist);
      };
      c.wait(pa_context_get_source_output_info_list(c.ctx(), on_output, &l), "list the recording streams");
    }
    std::vector<std::uint32_t> out;
    for (const PlacementListing::Ours& o : l.ours) out.push_back(o.index);
    return out;
  }

  void pin_stream_devices(std::vector<std::string> devices) override {
    StreamGuard::instance().set_pinned(std::move(devices));
  }

  StreamPlacement stream_placement(bool playback, const std::string& device, double wait_s,
                                   const std::vector<std::uint32_t>& older) override {
    PulseConnection c(timeout_, "Vorlix");
    PlacementListing l;
    l.pid = std::to_string(static_cast<long long>(::getpid()));
    l.older = older;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(Seconds(std::max(wait_s, 0.0)));
    while (true) {
      l.names.clear();
      l.ours.clear();
      if (playback) {
        auto on_sink = [](pa_context*, const pa_sink_info* i, int eol, void* ud) {
          if (!eol && i) static_cast<PlacementListing*>(ud)->names[i->index] = text_or_empty(i->name);
        };
        c.wait(pa_context_get_sink_info_list(c.ctx(), on_sink, &l), "list the playback devices");
        auto on_input = [](pa_context*, const pa_sink_input_info* i, int eol, void* ud) {
          if (!eol && i) static_cast<PlacementListing*>(ud)->note(i->index, i->sink, i->proplist);
        };
        c.wait(pa_context_get_sink_input_info_list(c.ctx(), on_input, &l), "list the playback streams");
      } else {
        auto on_source = [](pa_context*, const pa_source_info* i, int eol, void* ud) {
          if (!eol && i) static_cast<PlacementListing*>(ud)->names[i->index] = text_or_empty(i->name);
        };
        c.wait(pa_context_get_source_info_list(c.ctx(), on_source, &l), "list the capture endpoints");
        auto on_output = [](pa_context*, const pa_source_output_info* i, int eol, void* ud) {
          if (!eol && i) static_cast<PlacementListing*>(ud)->note(i->index, i->source, i->proplist);
        };
        c.wait(pa_context_get_source_output_info_list(c.ctx(), on_output, &l), "list the recording streams");
      }
      bool on = false;
      for (const PlacementListing::Ours& o : l.ours) {
        if (o.device == PA_INVALID_INDEX) continue;  // not linked yet: looked at again
        auto named = l.names.find(o.device);
        const std::string at = named != l.names.end() ? named->second : std::string();
        const bool sits = names_target(at, o.device, device);
        if (!sits && o.target == device) return {StreamPlacement::Kind::elsewhere, at};
        on = on || sits;
      }
      if (on) return {StreamPlacement::Kind::on_device, device};
      // None of ours on it yet (not linked, or not listed yet): asked again until the wait ends.
      if (Clock::now() >= deadline) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::unique_ptr<DeviceWatch> watch_devices(DeviceChangeHandler on_change) override {
    return watch_pulse_devices(std::move(on_change));
  }

  bool plays_other_streams(const std::string& device) override {
    PulseConnection c(timeout_, "Vorlix");
    struct Asked {
      std::string sink_name;
      uint32_t sink = PA_INVALID_INDEX;
      bool running = false;
      bool others = false;
      std::string pid;
    } a;
    a.pid = std::to_string(static_cast<long long>(::getpid()));
    a.sink_name = device.empty() ? default_device_name(c) : device;
    // A loopback endpoint stands for its playback device.
    auto on_source = [](pa_context*, const pa_source_info* i, int eol, void* ud) {
      auto* o = static_cast<Asked*>(ud);
      if (eol || !i || o->sink_name != text_or_empty(i->name)) return;
      o->sink = i->monitor_of_sink;
      o->sink_name.clear();
    };
    c.wait(pa_context_get_source_info_list(c.ctx(), on_source, &a), "list the capture endpoints");
    auto on_sink = [](pa_context*, const pa_sink_info* i, int eol, void* ud) {
      auto* o = static_cast<Asked*>(ud);
      if (eol || !i) return;
      if (i->index == o->sink || (!o->sink_name.empty() && o->sink_name == text_or_empty(i->name))) {
        o->sink = i->index;
        o->running = i->state == PA_SINK_RUNNING;
      }
    };
    c.wait(pa_context_get_sink_info_list(c.ctx(), on_sink, &a), "list the playback devices");
    if (!a.running || a.sink == PA_INVALID_INDEX) return false;
    auto on_input = [](pa_context*, const pa_sink_input_info* i, int eol, void* ud) {
      auto* o = static_cast<Asked*>(ud);
      if (eol || !i || i->sink != o->sink || i->corked || i->client == PA_INVALID_INDEX) return;
      const char* p = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_PROCESS_ID);
      if (!p || o->pid != p) o->others = true;
    };
    c.wait(pa_context_get_sink_input_info_list(c.ctx(), on_input, &a), "list the playback streams");
    return a.others;
  }

 private:
  double timeout_;
};

}  // namespace

AudioEndpoint SystemAudio::default_capture_device() {
  throw SystemAudioError("There is no default recording device");
}

std::unique_ptr<DeviceWatch> SystemAudio::watch_devices(DeviceChangeHandler) { return std::make_unique<DeviceWatch>(); }

StreamPlacement SystemAudio::stream_placement(bool, const std::string&, double, const std::vector<std::uint32_t>&) {
  return {};
}

void SystemAudio::pin_stream_devices(std::vector<std::string>) {}

std::vector<std::uint32_t> SystemAudio::own_streams(bool) { return {}; }

bool SystemAudio::plays_other_streams(const std::string&) { return false; }

DeviceLists SystemAudio::device_lists() {
  DeviceLists out;
  out.playback = playback_devices();
  out.capture = capture_endpoints();
  try {
    out.default_playback = default_playback_device().id;
  } catch (const SoundServerUnavailable&) {
    throw;
  } catch (const SystemAudioError&) {
  }
  try {
    out.default_capture = default_capture_device().id;
  } catch (const SoundServerUnavailable&) {
    throw;
  } catch (const SystemAudioError&) {
  }
  return out;
}

namespace {

std::mutex& backend_mutex() {
  static auto* mu = new std::mutex;
  return *mu;
}

std::shared_ptr<SystemAudio>& backend_slot() {
  static auto* slot = new std::shared_ptr<SystemAudio>;
  return *slot;
}

// A fake recorder: blocks from the test's source, or zeros at the block's pace.
class FakeRecorder final : public LoopbackRecorder {
 public:
  FakeRecorder(FakeSystemAudio::BlockSource source, int rate, int channels, int frames)
      : source_(std::move(source)), rate_(rate), channels_(channels), frames_(frames) {}
  std::vector<float> read() override {
    if (closed_) throw SystemAudioError("The recorder is closed");
    if (source_) return source_(frames_, channels_);
    std::this_thread::sleep_for(Seconds(static_cast<double>(frames_) / rate_));
    return std::vector<float>(static_cast<size_t>(frames_) * static_cast<size_t>(channels_), 0.0f);
  }
  int channels() const override { return channels_; }
  int sample_rate() const override { return rate_; }
  int block_frames() const override { return frames_; }
  void close() override { closed_ = true; }

 private:
  FakeSystemAudio::BlockSource source_;
  int rate_, channels_, frames_;
  bool closed_ = false;
};

}  // namespace

std::shared_ptr<SystemAudio> make_pulse_system_audio(double timeout_s) {
  return std::make_shared<PulseSystemAudio>(timeout_s);
}

std::shared_ptr<SystemAudio> system_audio() {
  std::lock_guard<std::mutex> lock(backend_mutex());
  auto& slot = backend_slot();
  if (!slot) slot = make_pulse_system_audio();
  return slot;
}

void set_system_audio_for_tests(std::shared_ptr<SystemAudio> backend) {
  std::lock_guard<std::mutex> lock(backend_mutex());
  backend_slot() = std::move(backend);
}

void FakeSystemAudio::set_playback_devices(std::vector<AudioEndpoint> devices) {
  std::lock_guard<std::mutex> lock(mu_);
  playback_ = std::move(devices);
}

void FakeSystemAudio::set_capture_endpoints(std::vector<AudioEndpoint> endpoints) {
  std::lock_guard<std::mutex> lock(mu_);
  capture_ = std::move(endpoints);
}

void FakeSystemAudio::set_default_id(std::string id) {
  std::lock_guard<std::mutex> lock(mu_);
  default_id_ = std::move(id);
}

std::string FakeSystemAudio::default_id() const {
  std::lock_guard<std::mutex> lock(mu_);
  return default_id_;
}

void FakeSystemAudio::set_failure(std::optional<std::string> text, bool unreachable) {
  std::lock_guard<std::mutex> lock(mu_);
  failure_ = std::move(text);
  unreachable_ = unreachable;
}

void FakeSystemAudio::set_open_failure(std::optional<std::string> text) {
  std::lock_guard<std::mutex> lock(mu_);
  open_failure_ = std::move(text);
}

void FakeSystemAudio::set_block_source(BlockSource source) {
  std::lock_guard<std::mutex> lock(mu_);
  source_ = std::move(source);
}

int FakeSystemAudio::open_attempts() const {
  std::lock_guard<std::mutex> lock(mu_);
  return open_attempts_;
}

std::vector<std::string> FakeSystemAudio::opened() const {
  std::lock_guard<std::mutex> lock(mu_);
  return opened_;
}

void FakeSystemAudio::throw_if_failing() const {
  if (failure_ && unreachable_) throw SoundServerUnavailable(*failure_);
  if (failure_) throw SystemAudioError(*failure_);
}

AudioEndpoint FakeSystemAudio::default_playback_device() {
  std::lock_guard<std::mutex> lock(mu_);
  throw_if_failing();
  for (auto& d : playback_) {
    if (d.id == default_id_) return d;
  }
  throw SystemAudioError("There is no default playback device");
}

std::vector<AudioEndpoint> FakeSystemAudio::playback_devices() {
  std::lock_guard<std::mutex> lock(mu_);
  throw_if_failing();
  return playback_;
}

std::vector<AudioEndpoint> FakeSystemAudio::capture_endpoints() {
  std::lock_guard<std::mutex> lock(mu_);
  throw_if_failing();
  return capture_;
}

void FakeSystemAudio::set_default_playback_device(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  throw_if_failing();
  if (std::none_of(playback_.begin(), playback_.end(), [&](const AudioEndpoint& e) { return e.id == id; })) {
    throw SystemAudioError("No playback device '" + id + "'");
  }
  default_id_ = id;
}

bool FakeSystemAudio::guarding() const {
  std::lock_guard<std::mutex> lock(mu_);
  return guarding_;
}

void FakeSystemAudio::report_loss(const StreamDeviceLoss& loss) {
  StreamDeviceLossHandler handler;
  {
    std::lock_guard<std::mutex> lock(mu_);
    handler = loss_handler_;
  }
  if (handler) handler(loss);
}

std::unique_ptr<DeviceWatch> FakeSystemAudio::watch_devices(DeviceChangeHandler on_change) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!watches_) watches_ = std::make_shared<DeviceWatchList>();
  return watches_->add(std::move(on_change));
}

void FakeSystemAudio::notify_device_change() {
  std::shared_ptr<DeviceWatchList> list;
  {
    std::lock_guard<std::mutex> lock(mu_);
    list = watches_;
  }
  if (list) list->notify();
}

void FakeSystemAudio::set_plays_other_streams(bool plays) {
  std::lock_guard<std::mutex> lock(mu_);
  plays_ = plays;
}

bool FakeSystemAudio::plays_other_streams(const std::string&) {
  std::lock_guard<std::mutex> lock(mu_);
  throw_if_failing();
  return plays_;
}

void FakeSystemAudio::set_placement(StreamPlacement placement) {
  std::lock_guard<std::mutex> lock(mu_);
  placement_ = std::move(placement);
}

StreamPlacement FakeSystemAudio::stream_placement(bool, const std::string&, double, const std::vector<std::uint32_t>&) {
  std::lock_guard<std::mutex> lock(mu_);
  return placement_;
}

void FakeSystemAudio::pin_stream_devices(std::vector<std::string> devices) {
  std::lock_guard<std::mutex> lock(mu_);
  pinned_ = std::move(devices);
}

std::vector<std::string> FakeSystemAudio::pinned() const {
  std::lock_guard<std::mutex> lock(mu_);
  return pinned_;
}

int FakeSystemAudio::watch_count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return watches_ ? watches_->size() : 0;
}

void FakeSystemAudio::guard_stream_devices(StreamDeviceLossHandler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  guarding_ = true;
  loss_handler_ = std::move(handler);
}

std::unique_ptr<LoopbackRecorder> FakeSystemAudio::open_loopback_recorder(const AudioEndpoint& endpoint,
                                                                          int sample_rate, int channels,
                                                                          int block_frames) {
  std::lock_guard<std::mutex> lock(mu_);
  throw_if_failing();
  ++open_attempts_;
  if (open_failure_) throw SystemAudioError(*open_failure_);
  opened_.push_back(endpoint.id);
  return std::make_unique<FakeRecorder>(source_, sample_rate, channels, block_frames);
}

}  // namespace vorlix::platform
