// The remix lab's mix assembly, its position lookup and the reach into the engine's live play.
#include "editor/mix_listen.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/playback/playback.h"
#include "engine/slots/slots.h"

namespace vorlix::trim_editor {

std::size_t mix_fade_frames(int sample_rate) {
  const double f = static_cast<double>(sample_rate) * 0.004;
  return f > 0.0 ? static_cast<std::size_t>(f) : 0;
}

namespace {

// n values rising evenly from 0.0 to 1.0, both ends included; {0.0} for n = 1.
std::vector<double> fade_ramp(std::size_t n) {
  std::vector<double> r(n, 0.0);
  if (n < 2) return r;
  const double step = 1.0 / static_cast<double>(n - 1);
  for (std::size_t k = 0; k < n; ++k) r[k] = static_cast<double>(k) * step;
  r[n - 1] = 1.0;
  return r;
}

}  // namespace

std::optional<EditorClip<float>> assemble_mix(const std::vector<const EditorClip<float>*>& renderings,
                                              int sample_rate) {
  const std::size_t fade = mix_fade_frames(sample_rate);
  std::size_t total = 0;
  const EditorClip<float>* layout = nullptr;
  for (const EditorClip<float>* r : renderings) {
    if (!r || r->frames() == 0) continue;
    if (!layout) layout = r;
    total += r->data.size();
  }
  if (!layout) return std::nullopt;

  // One allocation, one pass: every piece is written straight into the mix, faded where it
  // joins a neighbour and then clipped (the fade comes first: clipping a loud sample before
  // fading it would change the fade).
  EditorClip<float> mix{std::vector<float>(total), layout->channels, layout->flat};
  const std::size_t ch = mix.channels;
  const std::size_t last = renderings.size() - 1;
  const auto clip = [](double v) { return static_cast<float>(std::clamp(v, -1.0, 1.0)); };
  float* dst = mix.data.data();
  for (std::size_t i = 0; i < renderings.size(); ++i) {
    const EditorClip<float>* r = renderings[i];
    if (!r || r->frames() == 0) continue;
    const std::size_t frames = r->frames();
    const float* src = r->data.data();
    const std::size_t n = std::min(fade, frames / 2);
    const std::vector<double> ramp = fade_ramp(n);
    const std::size_t head = i > 0 ? n : 0;              // frames faded in
    const std::size_t tail = i < last ? n : 0;           // frames faded out
    for (std::size_t k = 0; k < head; ++k)
      for (std::size_t c = 0; c < ch; ++c) dst[k * ch + c] = clip(src[k * ch + c] * ramp[k]);
    for (std::size_t k = head * ch, e = (frames - tail) * ch; k < e; ++k)
      dst[k] = std::clamp(src[k], -1.0f, 1.0f);
    for (std::size_t k = frames - tail; k < frames; ++k)
      for (std::size_t c = 0; c < ch; ++c) dst[k * ch + c] = clip(src[k * ch + c] * ramp[frames - 1 - k]);
    dst += frames * ch;
  }
  return mix;
}

int mix_bound_index(const std::vector<double>& bounds, double pos) {
  const auto it = std::upper_bound(bounds.begin(), bounds.end(), pos);
  // upper_bound finds the first bound greater than pos, which is the first k with
  // pos < bounds[k]: the bounds are a running total and never fall.
  if (it != bounds.end()) return static_cast<int>(it - bounds.begin());
  return static_cast<int>(bounds.size()) - 1;
}

QString mix_position_text(double pos, const std::vector<double>& bounds) {
  const double total = bounds.empty() ? 0.0 : bounds.back();
  return QString::number(pos, 'f', 2) + QStringLiteral("s / ") + QString::number(total, 'f', 2) + QStringLiteral("s");
}

int live_reset_ms(std::size_t frames, int sample_rate) {
  const double ms = static_cast<double>(frames) / static_cast<double>(sample_rate) * 1000.0;
  if (!std::isfinite(ms) || ms < 0.0) return 400;
  const double capped = std::min(ms, static_cast<double>(std::numeric_limits<int>::max() - 400));
  return static_cast<int>(capped) + 400;
}

namespace {

bool engine_has_slot_folder(int s) {
  try {
    vorlix::vorlix_engine_embeddable::active_slot_files(s);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

MixEngine MixEngine::engine() {
  namespace eng = vorlix::vorlix_engine_embeddable;
  return MixEngine{[](const std::vector<float>& clip, int channels, double rate, double gain) {
                     return eng::play_clip_live(clip, channels, rate, gain);
                   },
                   [] { eng::stop_clip_live(); },
                   [](int s) {
                     // An engine that never chose a slot folder holds no slots to take up.
                     if (engine_has_slot_folder(s)) eng::reload_slot(s);
                   },
                   [](int s) {
                     if (engine_has_slot_folder(s)) eng::reload_slot_volume(s);
                   }};
}

}  // namespace vorlix::trim_editor
