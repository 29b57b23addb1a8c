// The editor's clip player.
#include "editor/audio_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <string>

#include "common/clock.h"
#include "common/print_line.h"
#include "engine/playback/playback.h"

namespace vorlix::trim_editor {

namespace {

// The frame at `sec`: the integer part of sec * rate, within 0 .. frames.
std::size_t frame_at(double sec, int sample_rate, std::size_t frames) {
  const double f = sec * static_cast<double>(sample_rate);
  // The negated test sends negative times, zero and NaN to frame 0. Together with the upper check
  // it keeps the cast within range: 0.5 s at 48000 is frame 24000, or the frame count if the clip
  // is shorter.
  if (!(f > 0.0)) return 0;  // also not a number
  if (f >= static_cast<double>(frames)) return frames;
  return static_cast<std::size_t>(f);
}

template <class T>
std::vector<float> scaled_frames(const EditorClip<T>& clip, double from_sec, double to_sec, int sample_rate,
                                 double volume) {
  const std::size_t n = clip.frames(), ch = clip.channels;
  const std::size_t a = frame_at(from_sec, sample_rate, n), b = frame_at(to_sec, sample_rate, n);
  // An empty or reversed range, or one wholly past the clip's end, gives no samples.
  if (a >= b) return {};
  std::vector<float> out((b - a) * ch);
  // Samples are interleaved, so a frame index becomes a sample index by multiplying with the
  // channel count: frame 100 of a stereo clip starts at sample 200.
  const T* src = clip.data.data() + a * ch;
  // The product keeps the clip's precision: a float clip is scaled in float.
  const T gain = static_cast<T>(volume);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(src[i] * gain);
  return out;
}

using common::print_line;

}  // namespace

OneShotOutput OneShotOutput::engine() {
  namespace eng = vorlix::vorlix_engine_embeddable;
  return OneShotOutput{
      [](std::vector<float> samples, int channels, double rate, std::optional<int> device) {
        eng::play_one_shot(std::move(samples), channels, rate, device);
      },
      [] { eng::stop_one_shot_playback(); }};
}

AudioPlayer::AudioPlayer() : QObject(nullptr), timer(std::make_unique<QTimer>()) {
  connect(timer.get(), &QTimer::timeout, this, &AudioPlayer::_update_position);
  timer->setInterval(16);
}

AudioPlayer::~AudioPlayer() = default;

void AudioPlayer::load_audio(SharedClip audio_data, int rate) {
  audio = std::move(audio_data);
  const std::size_t frames = clip_frames(audio);
  sample_rate = rate;
  start_pos = 0.0;
  end_pos = static_cast<double>(frames) / static_cast<double>(rate);
}

std::vector<float> AudioPlayer::cut(double from_sec, double to_sec, int& channels) const {
  return std::visit(
      [&](const auto& clip) {
        channels = static_cast<int>(clip->channels);
        return scaled_frames(*clip, from_sec, to_sec, sample_rate, volume);
      },
      audio);
}

// Before the first play there is no start time; both terms are then the present time and the
// result is about zero.
double AudioPlayer::elapsed() const { return common::monotonic() - play_start_time.value_or(common::monotonic()); }

void AudioPlayer::play(double start_sec, double end_sec) {
  if (!has_audio()) return;
  // Stopping first also clears the paused state, so a later resume() cannot pick up a position
  // from the earlier range.
  stop();
  start_pos = start_sec;
  end_pos = end_sec;
  playing = true;
  int channels = 1;
  std::vector<float> buffer = cut(start_sec, end_sec, channels);
  // The clock is read after the cut, so the time spent copying and scaling samples does not count
  // as played.
  play_start_time = common::monotonic();
  _play_segment(std::move(buffer), channels);
  timer->start();
}

void AudioPlayer::pause() {
  if (!playing) return;
  // Taken before the output is stopped, so a slow stop does not move the position on. A range
  // begun at 2.0 s and paused after 1.5 s gives 3.5.
  paused_pos = start_pos + elapsed();
  timer->stop();
  try {
    output.stop();
  } catch (...) {
    // A stream that fails to stop has been released all the same.
  }
  playing = false;
  paused = true;
}

void AudioPlayer::resume() {
  if (!paused || !has_audio()) return;
  playing = true;
  paused = false;
  int channels = 1;
  std::vector<float> buffer = cut(paused_pos, end_pos, channels);
  play_start_time = common::monotonic();
  // The clock restarts from zero, so the base has to move to the pause point: 0.4 s after resuming
  // at 3.5 the position is 3.9, not 2.4.
  start_pos = paused_pos;
  _play_segment(std::move(buffer), channels);
  timer->start();
}

void AudioPlayer::stop() {
  try {
    output.stop();
  } catch (...) {
    // A stream that fails to stop has been released all the same.
  }
  playing = false;
  paused = false;
  timer->stop();
}

// The gain is applied while the range is cut, so a buffer already handed over keeps its old one.
void AudioPlayer::set_volume(double volume_percent) { volume = volume_percent / 100.0; }

void AudioPlayer::_play_segment(std::vector<float> segment, int channels) {
  const double rate = static_cast<double>(sample_rate);
  try {
    // Passes a copy, because the samples are needed again if this device fails; the second attempt
    // can give them away. An exception from that one reaches the caller.
    output.play(segment, channels, rate, device);
    return;
  } catch (const std::exception& e) {
    print_line(std::string("[TRIM] Selected output failed (") + e.what() + "), using the default output");
  } catch (...) {
    print_line("[TRIM] Selected output failed (unknown error), using the default output");
  }
  output.play(std::move(segment), channels, rate, std::nullopt);
}

void AudioPlayer::_update_position() {
  if (!playing) return;
  const double current = start_pos + elapsed();
  if (current >= end_pos) {
    // Stops before the signals go out, so a slot that starts a new play from playback_finished is
    // not cut off by this stop.
    stop();
    emit position_changed(start_pos);
    emit playback_finished();
  } else {
    emit position_changed(current);
  }
}

}  // namespace vorlix::trim_editor
