// The editor's clip player: plays a time range of the clip being edited through the
// process-wide one-shot playback and reports the play position from the clock while it plays.
// Each play cuts the range out of the clip, scales it by the volume and hands that buffer
// over; the position is the time elapsed on the monotonic clock since the play began, added
// to the range start, published by a 16-ms timer that also detects the end of the range.
// GUI thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/trim_editor_effects.h"

namespace vorlix::trim_editor {

// The one-shot playback as the player sees it: play one buffer (interleaved frames of
// `channels` channels) on a device (nullopt: the default output), throwing when the output
// cannot be opened; and stop whatever plays. A new play ends the one in progress.
struct OneShotOutput {
  std::function<void(std::vector<float> samples, int channels, double sample_rate, std::optional<int> device)> play;
  std::function<void()> stop;
  // The engine's one-shot playback.
  static OneShotOutput engine();
};

class AudioPlayer : public QObject {
  Q_OBJECT

 signals:
  // A play position in seconds from the start of the clip.
  void position_changed(double pos);
  // The range has been played to its end (not on stop or pause).
  void playback_finished();

 public:
  AudioPlayer();
  ~AudioPlayer() override;

  // Makes `audio_data` the clip, at `sample_rate`; the range becomes the whole clip. What
  // plays, the states and the timer stay as they are.
  void load_audio(SharedClip audio_data, int sample_rate);
  // Plays `start_sec` to `end_sec` (seconds). Nothing without a clip. Throws when neither the
  // device nor the default output can play.
  void play(double start_sec, double end_sec);
  // When playing: remembers the position, stops the sound and the timer.
  void pause();
  // When paused with a clip: plays on from the paused position to the range end. Throws as
  // play does.
  void resume();
  // Stops the sound (whoever started it), the playing and paused states and the timer.
  void stop();
  // The gain of the next play or resume, in percent (100 unchanged); not limited.
  void set_volume(double volume_percent);

  // Hands a prepared buffer to the one-shot playback; on a failure of `device`, once more to
  // the default output.
  void _play_segment(std::vector<float> segment, int channels);
  // The timer's tick.
  void _update_position();

  bool has_audio() const { return has_clip(audio); }

  SharedClip audio;
  int sample_rate = 48000;
  bool playing = false;
  bool paused = false;
  double start_pos = 0.0;
  double end_pos = 0.0;
  double paused_pos = 0.0;
  double volume = 1.0;
  std::optional<int> device;
  std::optional<double> play_start_time;
  std::unique_ptr<QTimer> timer;
  OneShotOutput output = OneShotOutput::engine();

 private:
  // The clip's frames of [from_sec, to_sec) times the volume, and their channel count.
  std::vector<float> cut(double from_sec, double to_sec, int& channels) const;
  double elapsed() const;
};

}  // namespace vorlix::trim_editor
