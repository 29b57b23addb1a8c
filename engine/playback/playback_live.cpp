// The live clip of the remix lab: an unsaved clip of any layout played like a slot.
#include <cmath>
#include <stdexcept>

#include "engine/effects/effects_internal.h"
#include "engine/playback/playback.h"
#include "engine/playback/playback_internal.h"

namespace vorlix::vorlix_engine_embeddable {

Clip linear_resample_to_engine_rate(const Clip& clip, double sample_rate) {
  const std::size_t n = clip.size();
  // The length scales with the rates and the fraction is dropped: 4 samples at 24000 Hz become 8.
  // Those 8 read the positions i * 3 / 7, from 0 to 3, so the first and last samples are kept
  // exactly.
  const double m_exact = static_cast<double>(n) * SAMPLE_RATE / sample_rate;
  // Written as negated comparisons so that NaN (0 samples at rate 0) is refused too, before the
  // cast to an integer.
  if (!(m_exact >= 0.0) || !(m_exact < 2147483648.0)) throw std::invalid_argument("resampled clip would be too long");
  const auto m = static_cast<std::size_t>(m_exact);
  Clip out(m);
  if (n == 0) return out;
  for (std::size_t i = 0; i < m; ++i) {
    // A single output sample reads position 0, since m - 1 would divide by zero.
    const double x = m == 1 ? 0.0 : static_cast<double>(i) * static_cast<double>(n - 1) / static_cast<double>(m - 1);
    const auto lo = static_cast<std::size_t>(x);
    // The last position falls on n - 1, which has no right neighbour to blend with; a clip of one
    // sample always ends up here.
    if (lo + 1 >= n) {
      out[i] = clip[n - 1];
    } else {
      const double frac = x - static_cast<double>(lo);
      out[i] = static_cast<float>(clip[lo] + (static_cast<double>(clip[lo + 1]) - clip[lo]) * frac);
    }
  }
  return out;
}

bool play_clip_live(const std::vector<float>& clip, int channels, double sample_rate, double gain) {
  EngineState& st = state();
  const std::optional<int> vmic = st.vmic_out_idx.load();
  const std::optional<int> head = st.head_out_idx.load();
  if (!vmic || !head) return false;
  // The indices outlive a shutdown: without an output stream nothing would be heard.
  if (!st._local_out_stream.load() && !st._passthrough_stream.load()) return false;
  if (channels < 1) throw std::invalid_argument("channel count must be at least 1");
  if (!(sample_rate > 0.0) || !std::isfinite(sample_rate)) throw std::invalid_argument("sample rate must be positive");

  const auto ch = static_cast<std::size_t>(channels);
  // An incomplete last frame is dropped: 7 samples in 2 channels give 3 frames.
  const std::size_t frames = clip.size() / ch;
  Clip mono(frames);
  if (ch == 1) {
    std::copy_n(clip.begin(), frames, mono.begin());
  } else {
    for (std::size_t i = 0; i < frames; ++i) {
      // The channels are averaged, not summed, so the mix stays within the range of its inputs:
      // 0.8 and 0.4 give 0.6.
      double sum = 0.0;
      for (std::size_t c = 0; c < ch; ++c) sum += clip[i * ch + c];
      mono[i] = static_cast<float>(sum / static_cast<double>(ch));
    }
  }
  if (sample_rate != SAMPLE_RATE) {
    try {
      mono = detail::soxr_oneshot_hq(mono.data(), mono.size(), sample_rate, SAMPLE_RATE);
    } catch (...) {
      mono = linear_resample_to_engine_rate(mono, sample_rate);
    }
  }
  // Marked as playing once the clip is queued, so a start that queues nothing leaves the
  // mark alone.
  start_dual_play(std::make_shared<const Clip>(std::move(mono)), vmic, head, gain, DualPlayFrom{.claimed = std::nullopt, .live = true});
  // True says only that an output existed; the play may still have been refused or overtaken by a
  // newer one.
  return true;
}

void stop_clip_live() {
  EngineState& st = state();
  st.stop_playback_flag.set();
  // Raised before the queues are emptied: a preparation still running then fails its generation
  // check and cannot queue its clip behind the clearing. Unlike stop_playback, this does not wait
  // for that preparation.
  st._play_gen.fetch_add(1);
  try {
    clear_both_queues();
  } catch (...) {
  }
}

}  // namespace vorlix::vorlix_engine_embeddable
