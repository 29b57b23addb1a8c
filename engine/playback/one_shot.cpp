// The one-shot playback: one array played once on an output device through a stream of its
// own, at most one at a time in the process. The main window plays its short sounds this
// way; the engine only stops it (every dual play, every stop, the shutdown).
#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/engine_state.h"
#include "engine/playback/playback.h"

namespace vorlix::vorlix_engine_embeddable {

namespace {

struct OneShot {
  std::vector<float> samples;  // interleaved
  std::size_t channels = 1;
  std::size_t pos = 0;  // next frame; touched only by the stream's callback once started
};

struct Player {
  std::mutex mu;
  StreamPtr stream;
  std::shared_ptr<OneShot> sound;  // kept until the stream is closed
};

Player& player() {
  static auto* p = new Player;
  return *p;
}

// Caller holds the player's mutex. Stops and closes the current stream; the sound is freed
// once the stream can no longer call back into it.
void end_current(Player& p) {
  StreamPtr s = std::move(p.stream);
  p.stream.reset();
  std::exception_ptr error;
  if (s) {
    try {
      s->stop();
    } catch (...) {
      error = std::current_exception();
    }
    try {
      s->close();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  p.sound.reset();
  if (error) std::rethrow_exception(error);
}

}  // namespace

void play_one_shot(std::vector<float> samples, int channels, double sample_rate, std::optional<int> device) {
  if (channels < 1) throw pa::Error("invalid channel count");
  Player& p = player();
  std::lock_guard<std::mutex> lk(p.mu);
  try {
    end_current(p);
  } catch (...) {
  }
  auto sound = std::make_shared<OneShot>();
  sound->samples = std::move(samples);
  sound->channels = static_cast<std::size_t>(channels);
  OneShot* raw = sound.get();
  pa::StreamParams params;
  params.output_channels = channels;
  params.output_device = device;
  params.sample_rate = sample_rate;
  params.latency = pa::Latency::High;
  params.identity = "sound";
  StreamPtr stream = pa::open_stream(params, [raw](const float*, float* out, unsigned long frames,
                                                   const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags) {
    const std::size_t total = raw->samples.size() / raw->channels;
    const std::size_t n = std::min<std::size_t>(frames, total - std::min(total, raw->pos));
    std::copy_n(raw->samples.data() + raw->pos * raw->channels, n * raw->channels, out);
    std::fill(out + n * raw->channels, out + frames * raw->channels, 0.0f);
    raw->pos += n;
    return static_cast<int>(raw->pos >= total ? paComplete : paContinue);
  });
  p.sound = std::move(sound);
  p.stream = stream;
  try {
    stream->start();
  } catch (...) {
    try {
      end_current(p);
    } catch (...) {
    }
    throw;
  }
}

bool one_shot_playing() {
  Player& p = player();
  std::lock_guard<std::mutex> lk(p.mu);
  return p.stream && p.stream->active();
}

void stop_one_shot_playback() {
  Player& p = player();
  std::lock_guard<std::mutex> lk(p.mu);
  end_current(p);
}

}  // namespace vorlix::vorlix_engine_embeddable
