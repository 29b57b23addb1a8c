// Output streams, playback queues and the dual playback.
//
// The two stream callbacks run on PortAudio's audio threads. They allocate nothing, free
// nothing and take no lock but their queue's lock (and rb_lock for the own-voice ring): a
// used-up entry is retired (see playback_queue.h), never destroyed there, and the events are
// read through their lock-free test.
#include <algorithm>
#include <cmath>
#include <exception>

#include "common/pyformat.h"
#include "engine/capture/capture_internal.h"
#include "engine/effects/effects.h"
#include "engine/playback/playback.h"
#include "engine/playback/playback_internal.h"
#include "engine/streams/stream_owner.h"

namespace vorlix::vorlix_engine_embeddable {

PlaybackTiming& playback_timing() {
  static auto* t = new PlaybackTiming;
  return *t;
}

namespace {

constexpr unsigned long kOutputBlock = 128;
constexpr float kCableClipGain = 0.9f;
constexpr float kCableLimit = 0.95f;
constexpr std::size_t kCableQueueLimit = 5;
constexpr std::size_t kShortRemainder = 10;

std::string index_text(std::optional<int> idx) { return idx ? std::to_string(*idx) : std::string("None"); }

pa::Callback stream_callback_local() {
  return [](const float*, float* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
            PaStreamCallbackFlags) {
    local_out_callback(out, frames);
    return static_cast<int>(paContinue);
  };
}

// The cable's output stream: the microphone's frames from the feed ring, then the mix.
pa::Callback stream_callback_cable() {
  return [](const float*, float* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
            PaStreamCallbackFlags) {
    cable_callback(out, frames);
    return static_cast<int>(paContinue);
  };
}

// The microphone's input stream only hands its frames to the feed ring.
pa::Callback stream_callback_microphone() {
  return [](const float* in, float*, unsigned long frames, const PaStreamCallbackTimeInfo*,
            PaStreamCallbackFlags) {
    state().mic_feed.push(in, frames);
    return static_cast<int>(paContinue);
  };
}

// One channel one way at the engine's rate, in blocks of 128 at the device's low latency.
pa::StreamParams one_way_params(bool input, std::optional<int> device, const char* thread_name,
                                const char* identity) {
  pa::StreamParams p;
  (input ? p.input_channels : p.output_channels) = 1;
  (input ? p.input_device : p.output_device) = device;
  p.sample_rate = SAMPLE_RATE;
  p.frames_per_buffer = kOutputBlock;
  p.latency = pa::Latency::Low;
  p.thread_name = thread_name;
  p.identity = identity;
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Streams

bool start_local_output(std::optional<int> head_idx) {
  EngineState& st = state();
  StreamPtr stream;
  try {
    stream = pa::open_stream(one_way_params(false, head_idx, "pa-headphones", "headphones"),
                             owned_callback(local_owner(), 1, stream_callback_local()));
    st._local_out_stream.store(stream);
    stream->start();
    _elog("[OK] Local output stream started");
    return true;
  } catch (...) {
    _elog("[ERROR] Local output stream failed: " + common::current_exception_message());
    if (stream) {
      try {
        stream->close();
      } catch (...) {
      }
    }
    st._local_out_stream.store(nullptr);
    return false;
  }
}

// The pass-through is two streams, each of one direction: a duplex stream's wait for both
// directions at once spins without end after a single output underflow on the sound
// server's ALSA plugin (its capture side always reports ready), and its clips would wait for
// the microphone. The cable's output stream (_passthrough_stream) runs on its own and mixes
// the clips; the microphone's input stream (_mic_stream) feeds it through MicFeed.
bool start_passthrough(std::optional<int> mic_idx, std::optional<int> vmic_idx) {
  EngineState& st = state();
  st._stream_devs.mic.store(mic_idx);
  st._stream_devs.vmic.store(vmic_idx);
  if (!st.mic_passthrough.load()) {
    _elog("[INFO] Passthrough disabled");
    return false;
  }
  try {
    pa::StreamParams params = one_way_params(false, vmic_idx, "pa-passthrough", "cable");
    // The chat's feed plays on the cable and nowhere else.
    params.stays_on_device = true;
    // A cable whose sink has gone would have the chat's feed played on the default device.
    if (!cable_devices_there(params)) throw pa::Error("the virtual cable is not on the sound server", paDeviceUnavailable);
    st._passthrough_stream.store(pa::open_stream(params, owned_callback(cable_owner(), 1, stream_callback_cable())));
    _elog("[OK] Passthrough enabled");
  } catch (...) {
    _elog("[ERROR] Passthrough failed: " + common::current_exception_message());
    st._passthrough_stream.store(nullptr);
    return false;
  }
  // A rebuild of the cable's stream leaves the microphone's stream of the run as it is.
  if (!st._mic_stream.load()) steps().start_microphone(mic_idx);
  return true;
}

bool start_microphone(std::optional<int> mic_idx) {
  EngineState& st = state();
  try {
    st._mic_stream.store(
        pa::open_stream(one_way_params(true, mic_idx, "pa-microphone", "microphone"),
                        owned_callback(mic_owner(), 0, stream_callback_microphone())));
    return true;
  } catch (...) {
    // The cable goes on without it: clips still reach the chat, and the stream monitor opens
    // the microphone once it is there.
    _elog("[ERROR] Microphone stream failed: " + common::current_exception_message());
    st._mic_stream.store(nullptr);
    return false;
  }
}

void start_microphone_stream() {
  StreamPtr mic = state()._mic_stream.load();
  if (!mic) return;
  try {
    mic->start();
  } catch (...) {
    _elog("[ERROR] Microphone stream failed: " + common::current_exception_message());
  }
}

// ---------------------------------------------------------------------------------------------
// Callbacks

void local_out_callback(float* outdata, std::size_t frames) {
  EngineState& st = state();
  std::fill(outdata, outdata + frames, 0.0f);
  try {
    std::lock_guard<std::mutex> lk(st.local_playback_lock);
    PlaybackQueue& q = st.local_playback_queue;
    if (st.stop_playback_flag.is_set()) {
      while (!q.empty()) q.retire_front();
    } else if (!q.empty() && !st.pause_playback_flag.is_set()) {
      Entry& e = *q.front();
      const Clip& clip = *e.clip_data;
      const std::size_t len = clip.size();
      const std::size_t remaining = len > e.read_pos ? len - e.read_pos : 0;
      if (remaining >= frames) {
        std::copy_n(clip.data() + e.read_pos, frames, outdata);
        e.read_pos += frames;
      } else {
        if (remaining > 0) std::copy_n(clip.data() + e.read_pos, remaining, outdata);
        q.retire_front();
      }
    }
  } catch (...) {
    _engine_log_crash("local_out_callback", std::current_exception());
  }
}

void cable_callback(float* outdata, std::size_t frames) {
  // The microphone's frames in pieces of a bounded size on the stack: no allocation here.
  constexpr std::size_t kPiece = 512;
  float mic[kPiece];
  MicFeed& feed = state().mic_feed;
  for (std::size_t at = 0; at < frames; at += kPiece) {
    const std::size_t n = std::min(kPiece, frames - at);
    feed.pull(mic, n);
    passthrough_callback(mic, outdata + at, n);
  }
}

void passthrough_callback(const float* indata, float* outdata, std::size_t frames) {
  EngineState& st = state();
  try {
    // The microphone (one input channel), scaled by the live pass-through gain.
    const float vol = static_cast<float>(st.mic_volume.load(std::memory_order_relaxed));
    if (indata) {
      for (std::size_t i = 0; i < frames; ++i) outdata[i] = indata[i] * vol;
    } else {
      std::fill(outdata, outdata + frames, 0.0f);
    }

    // The user's own voice, for captures that include it: the same signal as sent.
    if (st.capture_self_audio.load(std::memory_order_relaxed)) {
      std::lock_guard<std::mutex> lk(st.rb_lock);
      if (st.mic_ring_buffer) ring_write(*st.mic_ring_buffer, st.mic_write_pos, outdata, frames);
    }

    std::lock_guard<std::mutex> lk(st.playback_lock);
    PlaybackQueue& q = st.playback_queue;
    try {
      while (q.size() > kCableQueueLimit) q.retire_front();
      if (!q.empty() && !st.pause_playback_flag.is_set()) {
        Entry& e = *q.front();
        const Clip& clip = *e.clip_data;
        const std::size_t len = clip.size();
        const std::size_t remaining = len > e.read_pos ? len - e.read_pos : 0;
        const float* chunk = clip.data() + e.read_pos;
        const std::size_t mix = std::min(remaining, frames);
        for (std::size_t i = 0; i < mix; ++i) {
          outdata[i] = std::clamp(outdata[i] + chunk[i] * kCableClipGain, -kCableLimit, kCableLimit);
        }
        if (remaining >= frames) {
          e.read_pos += frames;
        } else {
          q.retire_front();
        }
        if (!q.empty()) {
          const Entry& head = *q.front();
          const std::size_t hl = head.clip_data->size();
          if (hl < head.read_pos + kShortRemainder) q.retire_front();
        }
      }
    } catch (...) {
      q.retire_front();
      _engine_log_crash("passthrough_callback_clip", std::current_exception());
    }
  } catch (...) {
    _engine_log_crash("passthrough_callback", std::current_exception());
  }
}

// ---------------------------------------------------------------------------------------------
// Queuing

std::uint64_t claim_play_generation() { return state()._play_gen.fetch_add(1) + 1; }

namespace {

bool current(std::optional<std::uint64_t> generation) {
  return !generation || *generation == state()._play_gen.load();
}

// Appends `clip` to `queue` (after emptying it and clearing the stop event when `replace`)
// while `generation` is current. What the queue gives up is freed after the lock is released.
bool queue_entry(PlaybackQueue& queue, std::mutex& lock, const ClipPtr& clip, std::optional<std::uint64_t> generation,
                 bool live, bool replace) {
  EngineState& st = state();
  auto entry = std::make_shared<Entry>(Entry{clip, 0});
  PlaybackQueue::Released released;
  std::lock_guard<std::mutex> lk(lock);
  if (!current(generation)) return false;
  if (replace) {
    st.stop_playback_flag.clear();
    queue.clear(released);
  }
  queue.push_back(std::move(entry), released);
  if (live) st._live_clip_playing.store(true);
  return true;
}

}  // namespace

bool queue_cable_clip(const ClipPtr& clip, std::optional<std::uint64_t> generation, bool live) {
  EngineState& st = state();
  return queue_entry(st.playback_queue, st.playback_lock, clip, generation, live, false);
}

bool replace_headphone_clip(const ClipPtr& clip, std::optional<std::uint64_t> generation, bool live) {
  EngineState& st = state();
  return queue_entry(st.local_playback_queue, st.local_playback_lock, clip, generation, live, true);
}

namespace {

void queue_for_device(const ClipPtr& data, std::optional<int> device_idx, std::optional<std::uint64_t> generation,
                      bool live) {
  if (!data || data->empty()) return;
  EngineState& st = state();
  // Entries hold clips that nobody changes in place, so the prepared clip itself is the
  // private copy each output plays from.
  if (device_idx == st.vmic_out_idx.load() && st._passthrough_stream.load()) {
    queue_cable_clip(data, generation, live);
    return;
  }
  try {
    replace_headphone_clip(data, generation, live);
  } catch (...) {
    print_line("[ERROR] Playback failed on device " + index_text(device_idx) + ": " +
               common::current_exception_message());
  }
}

}  // namespace

void play_audio_safe(const ClipPtr& data, std::optional<int> device_idx, std::optional<std::uint64_t> generation) {
  queue_for_device(data, device_idx, generation, false);
}

// ---------------------------------------------------------------------------------------------
// Dual playback

namespace {

void play_both(ClipPtr clip, std::optional<int> out_virtual_idx, std::optional<int> out_headset_idx, double gain,
               std::uint64_t generation, bool live) {
  EngineState& st = state();
  try {
    ClipPtr data = apply_speed(clip, st.speed_multiplier.load());
    const double volume_multiplier = static_cast<double>(st.replay_volume.load()) / 100.0 * gain;
    const float v = static_cast<float>(volume_multiplier);
    if (v != 1.0f) {  // times 1.0 leaves every sample as it is: no copy needed
      auto scaled = std::make_shared<Clip>(data->size());
      std::transform(data->begin(), data->end(), scaled->begin(), [v](float x) { return x * v; });
      data = std::move(scaled);
    }
    data = apply_fade(data);

    auto vmic = common::start_thread("PlayVMic", [data, out_virtual_idx, generation, live] {
      queue_for_device(data, out_virtual_idx, generation, live);
    });
    auto head = common::start_thread("PlayHeadset", [data, out_headset_idx, generation, live] {
      queue_for_device(data, out_headset_idx, generation, live);
    });
    vmic->join();
    head->join();
  } catch (...) {
    print_line("[ERROR] Playback thread error: " + common::current_exception_message());
    try {
      steps().stop_one_shot_playback();
    } catch (...) {
    }
  }
}

}  // namespace

void start_dual_play(const ClipPtr& clip, std::optional<int> out_virtual_idx, std::optional<int> out_headset_idx,
                     double gain) {
  start_dual_play(clip, out_virtual_idx, out_headset_idx, gain, DualPlayFrom{});
}

void start_dual_play(const ClipPtr& clip, std::optional<int> out_virtual_idx, std::optional<int> out_headset_idx,
                     double gain, DualPlayFrom from) {
  if (!clip || clip->empty()) return;
  EngineState& st = state();
  PlaybackTiming& t = playback_timing();

  // A stop or a newer play during this play's preparation has won already.
  if (!current(from.claimed)) return;
  st.stop_playback_flag.set();
  const std::uint64_t generation = from.claimed ? *from.claimed : claim_play_generation();
  {
    PlaybackQueue::Released released;  // freed after the lock is released
    std::lock_guard<std::mutex> lk(st.playback_lock);
    st.playback_queue.clear(released);
  }
  try {
    steps().stop_one_shot_playback();
  } catch (...) {
    print_line("[WARNING] Error stopping audio: " + common::current_exception_message());
  }

  if (ThreadPtr prev = st.current_playback_thread.load(); prev && prev->is_alive()) {
    prev->join(t.previous_play_wait.load());
    if (prev->is_alive()) {
      print_line("[WARNING] Previous playback thread did not terminate cleanly - forcing termination");
      try {
        steps().stop_one_shot_playback();
      } catch (...) {
      }
      prev->join(t.previous_play_grace.load());
      if (prev->is_alive()) {
        print_line("[ERROR] Could not terminate previous playback - aborting new playback");
        return;
      }
    }
  }

  st.stop_playback_flag.clear();
  st.pause_playback_flag.clear();
  st._playback_paused.store(false);
  st.current_playback_thread.store(common::start_thread(
      "DualPlayback", [clip, out_virtual_idx, out_headset_idx, gain, generation, live = from.live] {
        play_both(clip, out_virtual_idx, out_headset_idx, gain, generation, live);
      }));
}

std::string pitch_words(long long semitones) {
  if (semitones < 0) return "Pitch Down (" + std::to_string(semitones) + " st)";
  return "Pitch Up (+" + std::to_string(semitones) + " st)";
}

}  // namespace vorlix::vorlix_engine_embeddable
