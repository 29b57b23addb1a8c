// Capture sources and ring buffers: the two 30-second rings, the "ab" method's input stream
// with its overflow recovery, and the "wasapi" method's loopback thread.
//
// rb_lock is held only while a block is copied into a ring (or the rings are swapped in);
// every allocation, log line and blocking call happens outside it.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "engine/capture/capture_internal.h"
#include "engine/streams/stream_owner.h"
#include "platform/virtual_cables.h"
// Last: its Qt header defines words (slots) that the engine's own headers use as names.
#include "common/qt_text.h"

namespace vorlix::vorlix_engine_embeddable {

namespace {

// Generation of the rings now installed (under rb_lock). A loopback thread writes only into
// the rings it was started for.
std::uint64_t g_ring_generation = 0;

void sleep_seconds(double s) {
  if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// Recoveries that the callback asked for. The callback only sets these atomics: its line and
// the recovery thread come from a waiter thread (started with the first capture), since
// writing to standard output or starting a thread on the audio thread can cost it its block,
// just when overflows show that it is late already. The waiter sleeps on `pending` itself
// (a futex: the callback's notify takes no lock) instead of looking every few milliseconds
// for as long as the program runs.
struct RecoveryRequests {
  std::atomic<int> pending{0};
  std::atomic<std::uint64_t> run{0};
  std::atomic<bool> started{false};
  std::once_flag once;
};

RecoveryRequests& recovery_requests() {
  static auto* r = new RecoveryRequests;
  return *r;
}

void recovery_waiter() {
  RecoveryRequests& r = recovery_requests();
  while (true) {
    r.pending.wait(0);
    if (!r.pending.exchange(0)) continue;
    print_line("[AUTO-RECOVERY] Detected audio overflow - restarting capture stream...");
    const std::uint64_t run = r.run.load();
    common::start_thread("CaptureRecovery", [run] { _trigger_recovery(run); });
  }
}

void start_recovery_waiter() {
  RecoveryRequests& r = recovery_requests();
  std::call_once(r.once, [&r] {
    common::start_thread("CaptureRecoveryWait", recovery_waiter);
    r.started.store(true);
  });
}

}  // namespace

CaptureTiming& capture_timing() {
  static auto* t = new CaptureTiming;
  return *t;
}

std::uint64_t ring_generation_locked() { return g_ring_generation; }


namespace {

// Ring frames are stored with relaxed atomic stores and read back either under rb_lock or,
// by a long capture, with relaxed atomic loads outside it (see copy_newest_frames): a read
// that meets a write is then no data race, and the capture throws such frames away.
void store_frames(float* dst, const float* src, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) std::atomic_ref<float>(dst[i]).store(src[i], std::memory_order_relaxed);
}

void load_frames(float* dst, float* src, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::atomic_ref<float>(src[i]).load(std::memory_order_relaxed);
}

}  // namespace

void ring_write(std::vector<float>& ring, std::size_t& pos, const float* block, std::size_t n) {
  const std::size_t len = ring.size();
  if (len == 0 || n == 0) return;
  std::size_t advance = n;
  if (n > len) {
    // Only the newest frames fit; they land where the whole block would have put them.
    block += n - len;
    pos = (pos + (n - len)) % len;
    n = len;
    advance = len;
  }
  const std::size_t end = pos + n;
  if (end <= len) {
    store_frames(ring.data() + pos, block, n);
  } else {
    const std::size_t first = len - pos;
    store_frames(ring.data() + pos, block, first);
    store_frames(ring.data(), block + first, n - first);
  }
  pos = (pos + advance) % len;
}

void ring_read_unlocked(std::vector<float>& ring, std::size_t start, std::size_t n, float* out) {
  const std::size_t len = ring.size();
  if (n == 0 || len == 0) return;
  start %= len;
  if (start + n <= len) {
    load_frames(out, ring.data() + start, n);
  } else {
    const std::size_t first = len - start;
    load_frames(out, ring.data() + start, first);
    load_frames(out + first, ring.data(), n - first);
  }
}

void ring_read(const std::vector<float>& ring, std::size_t start, std::size_t n, float* out) {
  const std::size_t len = ring.size();
  if (n == 0 || len == 0) return;
  start %= len;
  if (start + n <= len) {
    std::memcpy(out, ring.data() + start, n * sizeof(float));
  } else {
    const std::size_t first = len - start;
    std::memcpy(out, ring.data() + start, first * sizeof(float));
    std::memcpy(out + first, ring.data(), (n - first) * sizeof(float));
  }
}

// ---------------------------------------------------------------------------------------------
// Start

bool start_capture(std::optional<int> mic_idx) {
  EngineState& st = state();
  st._stream_devs.cap.store(mic_idx);
  start_recovery_waiter();

  // New silent rings, allocated before the lock; the old ones are freed after it. Only an
  // engine start makes them: a rebuild of the capture by the monitor writes on into these.
  auto ring = std::make_shared<std::vector<float>>(RING_FRAMES, 0.0f);
  auto mic_ring = std::make_shared<std::vector<float>>(RING_FRAMES, 0.0f);
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    std::swap(st.ring_buffer, ring);
    std::swap(st.mic_ring_buffer, mic_ring);
    st.write_pos = 0;
    st.mic_write_pos = 0;
    ++g_ring_generation;
    // The previous run's captures write nothing into the new rings; this run's chooses its own.
    capture_owner().choose();
  }
  st._capture_frames.store(0);
  st._capture_sound_at.store(0);
  ring.reset();
  mic_ring.reset();

  if (st.use_wasapi_loopback.load()) {
    _elog("[ENGINE] use_wasapi_loopback=True - starting loopback capture");
    return _start_loopback_capture();
  }
  return build_capture_stream(mic_idx);
}

bool build_capture_stream(std::optional<int> mic_idx) {
  EngineState& st = state();
  st._stream_devs.cap.store(mic_idx);
  try {
    pa::StreamParams p;
    p.input_channels = 1;
    p.input_device = mic_idx;
    p.sample_rate = SAMPLE_RATE;
    p.frames_per_buffer = BLOCKSIZE_CAPTURE;
    p.latency = pa::Latency::High;
    p.thread_name = "pa-capture";
    p.identity = "capture";
    // Chosen before the open: the stream it replaces writes nothing from here on.
    const std::uint64_t writer = capture_owner().choose();
    StreamPtr stream = pa::open_stream(p, [writer](const float* in, float* out, unsigned long frames,
                                                   const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags status) {
      return audio_callback(writer, in, out, frames, time, status);
    });
    st._capture_stream.store(stream);
    print_line("[OK] Capture stream created");
    return true;
  } catch (...) {
    print_line("[ERROR] Capture creation failed: " + common::current_exception_message());
    st._capture_stream.store(nullptr);
    return false;
  }
}

void note_capture_block(const float* block, std::size_t n) {
  EngineState& st = state();
  std::size_t last = n;
  while (last > 0 && block[last - 1] == 0.0f) --last;
  const std::uint64_t start = st._capture_frames.fetch_add(n);
  if (last > 0) st._capture_sound_at.store(start + last);
}

// ---------------------------------------------------------------------------------------------
// The "ab" method's input stream

bool write_capture_block(std::uint64_t writer, const float* block, std::size_t n) {
  EngineState& st = state();
  {
    std::lock_guard<std::mutex> lk(st.rb_lock);
    // Looked at under the lock: a successor chosen before this block finds it unwritten.
    if (!capture_owner().is_current(writer)) return false;
    if (st.ring_buffer) ring_write(*st.ring_buffer, st.write_pos, block, n);
  }
  note_capture_block(block, n);
  return true;
}

int audio_callback(const float* indata, float* outdata, unsigned long frames, const PaStreamCallbackTimeInfo* cb_time,
                   PaStreamCallbackFlags status) {
  return audio_callback(capture_owner().current(), indata, outdata, frames, cb_time, status);
}

int audio_callback(std::uint64_t writer, const float* indata, float* /*outdata*/, unsigned long frames,
                   const PaStreamCallbackTimeInfo* /*cb_time*/, PaStreamCallbackFlags status) {
  EngineState& st = state();
  // A stream given up is no longer the capture: its blocks, its time and its overflows are
  // nobody's.
  if (!capture_owner().is_current(writer)) return paContinue;
  try {
    st._cb_last_time.store(common::monotonic());
  } catch (...) {
  }
  if (status & paInputOverflow) {
    try {
      overflow_run();
    } catch (...) {
      // A recovery that cannot be started must not cost the block.
    }
  }
  if (!indata) return paContinue;
  write_capture_block(writer, indata, frames);
  return paContinue;
}

void overflow_run() {
  EngineState& st = state();
  const double now = common::monotonic();
  // The window runs from the previous overflow: a steady stream of overflows is one run.
  if (now - st.overflow_timestamp.load() < OVERFLOW_WINDOW) {
    st.overflow_count.fetch_add(1);
  } else {
    st.overflow_count.store(1);
  }
  st.overflow_timestamp.store(now);
  if (st.overflow_count.load() >= OVERFLOW_THRESHOLD) {
    st.overflow_count.store(0);
    RecoveryRequests& r = recovery_requests();
    r.run.store(st.run_number.load());
    r.pending.store(1);
    r.pending.notify_one();
    // Started by start_capture; only a callback driven without it starts it here.
    if (!r.started.load(std::memory_order_relaxed)) start_recovery_waiter();
  }
}

void _trigger_recovery(std::uint64_t run) {
  EngineState& st = state();
  sleep_seconds(capture_timing().recovery_delay.load());
  try {
    StreamPtr stream;
    {
      // After a shutdown the stream is gone; after a restart it belongs to a run that had no
      // overflow. The lock is held only to look: the stop and the start run without it, so a
      // start that never returns holds up neither the monitor nor the shutdown.
      std::lock_guard<common::TimedLock> lk(st._streams_lock);
      stream = st._capture_stream.load();
      if (!stream || st.run_number.load() != run) return;
    }
    stream->stop();
    sleep_seconds(capture_timing().recovery_pause.load());
    if (st.run_number.load() != run) return;  // shut down meanwhile: the stream is closed
    stream->start();
    print_line("[AUTO-RECOVERY] Capture stream restarted successfully");
  } catch (...) {
    print_line("[AUTO-RECOVERY] Failed to restart stream: " + common::current_exception_message());
  }
}

// ---------------------------------------------------------------------------------------------
// The "wasapi" method's loopback thread

bool is_cable_device(const platform::AudioEndpoint& e) {
  for (const std::string& sink : {platform::virtual_cables::SINK_CABLE, platform::virtual_cables::SINK_CABLE_B})
    if (e.id == sink || e.id == sink + ".monitor") return true;
  std::string up = e.friendly_name;
  std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return up.find("CABLE") != std::string::npos;
}

std::optional<platform::AudioEndpoint> choose_loopback_endpoint(const std::vector<platform::AudioEndpoint>& endpoints,
                                                                const platform::AudioEndpoint& output, bool* fallback) {
  if (fallback) *fallback = false;
  if (is_cable_device(output)) return std::nullopt;
  auto first = [&](auto&& matches) -> std::optional<platform::AudioEndpoint> {
    for (const auto& e : endpoints)
      if (e.is_loopback && !is_cable_device(e) && matches(e)) return e;
    return std::nullopt;
  };
  if (!output.monitor.empty())
    if (auto e = first([&](const auto& x) { return x.id == output.monitor; })) return e;
  const std::string exact = "Monitor of " + output.friendly_name;
  if (auto e = first([&](const auto& x) { return x.friendly_name == exact; })) return e;
  if (!output.friendly_name.empty())
    if (auto e = first([&](const auto& x) { return x.friendly_name.find(output.friendly_name) != std::string::npos; }))
      return e;
  auto any = first([](const auto&) { return true; });
  if (any && fallback) *fallback = true;
  return any;
}

namespace {

// How one loopback worker was started.
struct LoopbackRun {
  std::uint64_t ring_generation = 0;  // the rings it writes into
  std::uint64_t worker = 0;           // its number: a newer worker's number ends it
  std::uint64_t writer = 0;           // its writer number for the rings
  bool quiet = false;                 // a rebuild retried after a failure: its failures are told once
  bool rebuilt = false;               // started by the monitor, which waits for its open itself
};

std::atomic<std::uint64_t> g_loopback_workers{0};  // numbers handed out

constexpr std::uint64_t pack(std::uint64_t worker, LoopbackPhase phase) {
  return worker * 4 + static_cast<std::uint64_t>(phase);
}

// Sets the phase of `worker` unless a newer worker has been started since.
void set_loopback_phase(std::uint64_t worker, LoopbackPhase phase) {
  std::atomic<std::uint64_t>& status = state()._loopback_status;
  std::uint64_t now = status.load();
  while (now / 4 == worker && !status.compare_exchange_weak(now, pack(worker, phase))) {
  }
}

bool loopback_worker_is_current(std::uint64_t worker) { return state()._loopback_status.load() / 4 == worker; }

// What the recorder records in this run, and the default output it last told; a default
// output that is a cable leaves the recorder where it is.
struct Recorded {
  std::mutex mu;
  std::optional<platform::AudioEndpoint> endpoint;  // the endpoint a recorder of this run last opened
  std::string told_output;                          // the default output of the last "Default output" line
};

Recorded& recorded() {
  static auto* r = new Recorded;
  return *r;
}

std::atomic<bool> g_output_is_cable{false};

}  // namespace

std::string recorded_loopback_source() {
  Recorded& r = recorded();
  std::lock_guard<std::mutex> lk(r.mu);
  return r.endpoint ? r.endpoint->id : std::string();
}

namespace {

void note_recorded(const platform::AudioEndpoint& endpoint) {
  Recorded& r = recorded();
  std::lock_guard<std::mutex> lk(r.mu);
  r.endpoint = endpoint;
}

// The default output and the loopback endpoint to record for it; a start, a rebuild and a
// move to a new default output choose alike. While the default output is a cable, the
// endpoint is the one recorded so far, as long as the server lists it.
struct LoopbackChoice {
  std::string output;  // the default output's friendly name
  std::optional<platform::AudioEndpoint> endpoint;
  bool fallback = false;
  bool on_cable = false;  // the default output is a cable
};

LoopbackChoice choose_for_output(platform::SystemAudio& audio) {
  const platform::DeviceLists lists = audio.device_lists();
  const auto output = std::find_if(lists.playback.begin(), lists.playback.end(),
                                   [&](const auto& e) { return !lists.default_playback.empty() && e.id == lists.default_playback; });
  if (output == lists.playback.end()) throw platform::SystemAudioError("There is no default playback device");
  LoopbackChoice c;
  c.output = output->friendly_name;
  c.on_cable = is_cable_device(*output);
  c.endpoint = choose_loopback_endpoint(lists.capture, *output, &c.fallback);
  if (c.on_cable) {
    Recorded& r = recorded();
    std::lock_guard<std::mutex> lk(r.mu);
    if (r.endpoint && std::any_of(lists.capture.begin(), lists.capture.end(),
                                  [&](const auto& e) { return e.id == r.endpoint->id; }))
      c.endpoint = r.endpoint;
  }
  return c;
}

// Told when the default output turns a cable: the recorder stays where it is (or records
// nothing), and the window warns the user.
void tell_cable(const LoopbackChoice& c) {
  if (!c.on_cable) {
    g_output_is_cable.store(false);
    return;
  }
  if (g_output_is_cable.exchange(true)) return;
  _elog("[LOOPBACK] Default output is a virtual cable (" + c.output + "): " +
        (c.endpoint ? "the recorder stays on " + c.endpoint->friendly_name : std::string("nothing is recorded")));
}

// "[LOOPBACK] Default output: ..." for a start, and for a rebuild or a move whenever the
// output is another than the one told last.
void tell_output(const LoopbackChoice& c, bool always) {
  {
    Recorded& r = recorded();
    std::lock_guard<std::mutex> lk(r.mu);
    if (!always && r.told_output == c.output) return;
    r.told_output = c.output;
  }
  _elog("[LOOPBACK] Default output: " + c.output);
}

void run_loopback_worker(platform::AudioEndpoint endpoint, LoopbackRun run);

bool start_loopback_worker(bool rebuild, bool quiet) {
  EngineState& st = state();
  try {
    std::shared_ptr<platform::SystemAudio> audio = platform::system_audio();
    if (!rebuild) {
      // A new run records nothing yet: a cable as its default output leaves it nothing to stay on.
      Recorded& r = recorded();
      std::lock_guard<std::mutex> lk(r.mu);
      r.endpoint.reset();
      r.told_output.clear();
      g_output_is_cable.store(false);
    }
    const LoopbackChoice choice = choose_for_output(*audio);
    // A rebuild, retried while the devices are away, tells the default output once it has a
    // place to record it.
    if (!rebuild || choice.endpoint) tell_output(choice, !rebuild);
    tell_cable(choice);
    if (choice.endpoint && choice.fallback) print_line("[LOOPBACK] Using fallback: " + common::visible_text(choice.endpoint->friendly_name));
    if (!choice.endpoint) {
      if (!quiet) _elog("[ERROR] No WASAPI loopback device found");
      return false;
    }
    LoopbackRun run;
    {
      std::lock_guard<std::mutex> lk(st.rb_lock);
      run.ring_generation = g_ring_generation;
    }
    run.worker = ++g_loopback_workers;
    run.writer = capture_owner().choose();
    run.quiet = quiet;
    run.rebuilt = rebuild;
    if (!rebuild) st._loopback_stop.clear();
    st._loopback_recheck.store(false);
    st._loopback_reopen.store(false);
    st._loopback_status.store(pack(run.worker, LoopbackPhase::opening));
    ThreadPtr thread = common::start_thread("WASAPILoopbackCapture",
                                            [endpoint = *choice.endpoint, run] { run_loopback_worker(endpoint, run); });
    st._loopback_thread.store(thread);
    return true;
  } catch (...) {
    if (!quiet) _elog("[ERROR] Loopback capture failed to start: " + common::current_exception_message());
    return false;
  }
}

// Mixes a block of `channels` interleaved channels to mono in `mono`; a one-channel block is
// taken as it is. Returns the frames and where they are.
std::pair<const float*, std::size_t> mix_to_mono(const std::vector<float>& block, int channels,
                                                  std::vector<float>& mono) {
  if (channels < 2) return {block.data(), block.size()};
  const std::size_t frames = block.size() / static_cast<std::size_t>(channels);
  mono.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const float* f = block.data() + i * static_cast<std::size_t>(channels);
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) sum += f[c];
    mono[i] = sum / static_cast<float>(channels);
  }
  return {mono.data(), frames};
}

// The default output may have changed (a headset plugged in, the user's choice): when its
// loopback endpoint is another than the one recorded, the recorder moves there. The new one is
// opened before the old one is closed, so the ring misses only the time the open takes; when
// it cannot be opened, the old recorder goes on (a removed device's read then fails, and the
// monitor builds the worker again).
void follow_default_output(std::unique_ptr<platform::LoopbackRecorder>& recorder, platform::AudioEndpoint& endpoint) {
  try {
    std::shared_ptr<platform::SystemAudio> audio = platform::system_audio();
    const LoopbackChoice choice = choose_for_output(*audio);
    tell_cable(choice);
    if (!choice.endpoint || choice.endpoint->id == endpoint.id) return;
    tell_output(choice, false);
    if (choice.fallback) print_line("[LOOPBACK] Using fallback: " + common::visible_text(choice.endpoint->friendly_name));
    std::unique_ptr<platform::LoopbackRecorder> fresh =
        audio->open_loopback_recorder(*choice.endpoint, SAMPLE_RATE, 2, BLOCKSIZE_CAPTURE);
    recorder->close();
    recorder = std::move(fresh);
    endpoint = *choice.endpoint;
    note_recorded(endpoint);
    _elog("[LOOPBACK] Recorder active on: " + endpoint.friendly_name);
  } catch (...) {
    print_line("[LOOPBACK] Could not follow the default output: " + common::current_exception_message());
  }
}

// The monitor found the recorder deaf (a second recording of its endpoint heard sound while it
// heard zeros): a new recorder on the same endpoint takes its place, opened before the old one
// is closed, and the rings go on as they are; the monitor has told it. False when the new one
// cannot be opened: the worker then ends, and the monitor builds it again as after an outage.
bool reopen_recorder(std::unique_ptr<platform::LoopbackRecorder>& recorder, const platform::AudioEndpoint& endpoint) {
  try {
    std::unique_ptr<platform::LoopbackRecorder> fresh =
        platform::system_audio()->open_loopback_recorder(endpoint, SAMPLE_RATE, 2, BLOCKSIZE_CAPTURE);
    recorder->close();
    recorder = std::move(fresh);
    return true;
  } catch (...) {
    print_line("[LOOPBACK] Record error: the recorder could not be opened again: " + common::current_exception_message());
    return false;
  }
}

void run_loopback_worker(platform::AudioEndpoint endpoint, LoopbackRun run) {
  EngineState& st = state();
  bool opened = false;
  bool ended_by_owner = false;
  try {
    std::unique_ptr<platform::LoopbackRecorder> recorder =
        platform::system_audio()->open_loopback_recorder(endpoint, SAMPLE_RATE, 2, BLOCKSIZE_CAPTURE);
    opened = true;
    note_recorded(endpoint);
    _elog("[LOOPBACK] Recorder active on: " + endpoint.friendly_name);
    set_loopback_phase(run.worker, LoopbackPhase::recording);
    std::vector<float> mono;
    while (true) {
      if (st._loopback_stop.is_set() || !loopback_worker_is_current(run.worker)) {
        ended_by_owner = true;
        break;
      }
      if (st._loopback_recheck.exchange(false)) follow_default_output(recorder, endpoint);
      if (st._loopback_reopen.exchange(false) && !reopen_recorder(recorder, endpoint)) break;
      std::vector<float> block;
      try {
        block = recorder->read();
      } catch (...) {
        print_line("[LOOPBACK] Record error: " + common::current_exception_message());
        break;
      }
      const auto [samples, frames] = mix_to_mono(block, std::max(1, recorder->channels()), mono);
      bool superseded = false;
      {
        std::lock_guard<std::mutex> lk(st.rb_lock);
        superseded = g_ring_generation != run.ring_generation;
      }
      // A newer start owns the rings now, or a newer capture was chosen while this one waited
      // for its block.
      if (superseded || !write_capture_block(run.writer, samples, frames)) {
        ended_by_owner = true;
        break;
      }
    }
    recorder->close();
  } catch (...) {
    // A rebuild retried while the device or the server is away was told when it first failed.
    if (opened || !run.quiet) {
      print_line("[LOOPBACK] Worker crashed: " + common::current_exception_message());
      _engine_log_crash("_loopback_worker", std::current_exception());
    }
  }
  const bool unasked = !ended_by_owner && loopback_worker_is_current(run.worker);
  set_loopback_phase(run.worker, LoopbackPhase::ended);
  if (unasked) {
    // Nobody asked it to end: the capture is down until the monitor builds a new worker,
    // which it is told to do now rather than at its next check. A rebuilt one that never
    // opened is the monitor's own attempt, which it sees fail: no nudge for the others.
    if (st._stream_monitor_active.load()) mark_capture_down(true);
    if (opened || !run.rebuilt) monitor_nudge();
  }
  if (opened || !run.quiet) print_line("[LOOPBACK] Worker exited");
}

}  // namespace

bool _start_loopback_capture() { return start_loopback_worker(false, false); }

bool restart_loopback_capture(bool quiet) { return start_loopback_worker(true, quiet); }

bool default_output_is_cable() { return g_output_is_cable.load(); }

LoopbackStatus loopback_status() {
  const std::uint64_t v = state()._loopback_status.load();
  return {v / 4, static_cast<LoopbackPhase>(v % 4)};
}

void _loopback_worker(const platform::AudioEndpoint& loopback_mic, std::uint64_t ring_generation) {
  LoopbackRun run;
  run.ring_generation = ring_generation;
  run.worker = loopback_status().worker;  // runs as the newest worker
  run.writer = capture_owner().current();   // and writes as the capture chosen last
  run_loopback_worker(loopback_mic, run);
}

}  // namespace vorlix::vorlix_engine_embeddable
