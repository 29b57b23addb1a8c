/*
 * Turns the source clip into wobbling chunks for the preview player. wobble_preview() loads the
 * clip on the preview thread and hands back a producer, which runs produce_wobble() on the
 * producer thread with the current knob values.
 */
#include "dialogs/effect_settings/wobble_preview.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace vorlix::wobble_settings_qt {

long long wobble_target_rate(std::size_t pos, double rate_hz, double depth, int sr) {
  const double t = static_cast<double>(pos) / sr;
  const double semitones = depth * std::sin(2.0 * M_PI * rate_hz * t);
  const double factor = std::pow(2.0, semitones / 12.0);
  return std::max(1LL, static_cast<long long>(std::trunc(sr * factor)));
}

void produce_wobble(const std::vector<float>& audio, const WobbleKnobs& knobs, Feed& feed) {
  const std::size_t n = audio.size();
  std::size_t pos = 0;
  while (pos < n && !feed.stopped()) {
    const std::size_t end = std::min(pos + CHUNK_SIZE, n);
    if (end - pos < 4) {
      if (!feed.push(std::vector<float>(CHUNK_SIZE, 0.0f))) return;
      pos = end;
      continue;
    }
    // A changed slider is heard after the chunks already queued have played, about a third of a
    // second when 8 are waiting.
    const double rate_hz = knobs.rate_tenths.load(std::memory_order_relaxed) / 10.0;
    const double depth = knobs.depth_tenths.load(std::memory_order_relaxed) / 10.0;
    const long long target = wobble_target_rate(pos, rate_hz, depth);
    std::vector<float> pitched;
    try {
      pitched = resample_mono(audio.data() + pos, end - pos, PREVIEW_SR, static_cast<double>(target), SOXR_MQ);
    } catch (const std::exception&) {
      pitched.assign(audio.begin() + static_cast<std::ptrdiff_t>(pos), audio.begin() + static_cast<std::ptrdiff_t>(end));
    }
    if (!feed.push(std::move(pitched))) return;
    pos = end;
  }
  // A stop part-way leaves `pos` below `n`; an empty clip gets its marker at once.
  if (pos >= n) feed.push_end();
}

Prepare wobble_preview(std::shared_ptr<const WobbleKnobs> knobs) {
  return [knobs]() -> std::optional<Producer> {
    std::optional<std::vector<float>> clip = read_preview_source();
    if (!clip) return std::nullopt;
    // The producer is copied into its thread, so the clip is shared: copies refer to one array,
    // which lives as long as the last of them.
    auto audio = std::make_shared<const std::vector<float>>(std::move(*clip));
    return Producer([audio, knobs](Feed& feed) { produce_wobble(*audio, *knobs, feed); });
  };
}

PreviewOptions wobble_preview_options() {
  PreviewOptions o;
  o.capacity = PREVIEW_QUEUE;
  o.frames_per_buffer = CHUNK_SIZE;
  o.log_prefix = "[WOBBLE PREVIEW] Error: ";
  o.thread_name = "WobblePrev";
  return o;
}

}  // namespace vorlix::wobble_settings_qt
