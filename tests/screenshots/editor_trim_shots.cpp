// The trim editor's waveform (a loaded clip, trimmed with the playhead, empty and short
// clips, no clip) and its page chooser (at rest on either page, hovered, mid-slide).
#include <cmath>
#include <memory>
#include <vector>

#include "editor/tab_switch.h"
#include "editor/waveform_widget.h"
#include "screenshots/shots.h"

namespace te = vorlix::trim_editor;
using namespace vorlix::screenshots;

namespace {

constexpr int kRate = 8000;

// A stereo clip of `frames` frames: a speech-like swell, the right channel a little quieter.
te::SharedClip stereo(std::size_t frames) {
  std::vector<float> data(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double env = 0.25 + 0.7 * std::fabs(std::sin(t * 3.1)) * (0.6 + 0.4 * std::sin(t * 11.0));
    const double s = env * std::sin(t * 2 * M_PI * 180.0);
    data[2 * i] = static_cast<float>(s);
    data[2 * i + 1] = static_cast<float>(0.8 * s);
  }
  return std::make_shared<const te::EditorClip<float>>(te::EditorClip<float>{std::move(data), 2, false});
}

// The waveform at the editor's size, `clip` loaded unless it is empty (no clip at all).
QImage wave(const te::SharedClip& clip, const std::function<void(te::WaveformWidget&)>& state = {}) {
  te::WaveformWidget w(nullptr, 120);
  w.resize(860, 120);
  if (te::has_clip(clip)) w.load_audio(clip, kRate);
  if (state) state(w);
  return on_plate(&w);
}

QImage tabs(const std::function<void(te::TabSwitch&)>& state) {
  te::TabSwitch t({QStringLiteral("TRIM"), QStringLiteral("REMIX LAB")}, {110, 150});
  t.resize(268, 40);
  state(t);
  return on_plate(&t);
}

const Register editor_trim_shots([](const Register::Add& add) {
  add("editor_wave_loaded", [] { return wave(stereo(2 * kRate)); });
  add("editor_wave_trimmed_playhead", [] {
    return wave(stereo(2 * kRate), [](te::WaveformWidget& w) {
      w.set_trim_range(0.4, 1.6);
      w.show_playback_line = true;
      w.set_playback_position(0.9);
    });
  });
  add("editor_wave_no_frames", [] {
    return wave(std::make_shared<const te::EditorClip<float>>(te::EditorClip<float>{{}, 2, false}));
  });
  add("editor_wave_few_frames", [] { return wave(stereo(300)); });
  add("editor_wave_no_clip", [] { return wave(te::SharedClip{}); });

  add("editor_tabs_trim", [] { return tabs([](te::TabSwitch&) {}); });
  add("editor_tabs_hover_remix", [] { return tabs([](te::TabSwitch& t) { t._hover = 1; }); });
  add("editor_tabs_mid_slide", [] {
    return tabs([](te::TabSwitch& t) {
      t._idx = 1;
      t._pos = 0.55;
    });
  });
  add("editor_tabs_remix", [] { return tabs([](te::TabSwitch& t) { t.set_index(1, false); }); });
});

}  // namespace
