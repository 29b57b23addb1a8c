// The wobble dialog's live preview: the slot clip cut into 40-ms chunks, each resampled to
// the pitch offset of the wobble at the chunk's place in the clip, with the rate and depth
// the sliders show at that moment.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "dialogs/effect_settings/preview_player.h"

namespace vorlix::wobble_settings_qt {

inline constexpr int PREVIEW_SR = 48000;
inline constexpr std::size_t CHUNK_SIZE = 1920;  // 40 ms
inline constexpr std::size_t PREVIEW_QUEUE = 8;

// The slider positions, in tenths of a hertz and of a semitone: written by the dialog on the
// GUI thread, read by the producer for every chunk.
struct WobbleKnobs {
  std::atomic<int> rate_tenths{50};
  std::atomic<int> depth_tenths{45};
};

// The rate a chunk starting at sample `pos` is resampled to: sr x 2^(semitones / 12) with
// semitones = depth x sin(2 pi rate t), truncated, at least 1.
long long wobble_target_rate(std::size_t pos, double rate_hz, double depth, int sr = PREVIEW_SR);

// Cuts, wobbles and queues the clip, then the end marker. A last piece under 4 samples
// becomes a 40-ms silent block; a chunk libsoxr cannot convert is queued as it is. Ends
// without the marker once the run stops.
void produce_wobble(const std::vector<float>& audio, const WobbleKnobs& knobs, Feed& feed);

// The run's preparation: nothing to play while slot 1 of profile 1 is empty; else the clip
// read and the producer over it.
Prepare wobble_preview(std::shared_ptr<const WobbleKnobs> knobs);

// 8 chunks queued, 1920-frame blocks, the "[WOBBLE PREVIEW] Error: " line.
PreviewOptions wobble_preview_options();

}  // namespace vorlix::wobble_settings_qt
