#include "engine/streams/mic_feed.h"

#include <algorithm>
#include <cstring>

namespace vorlix::vorlix_engine_embeddable {

void MicFeed::push(const float* in, std::size_t n) {
  pushed_.fetch_add(n, std::memory_order_relaxed);
  if (producing_.exchange(true, std::memory_order_acquire)) {
    dropped_.fetch_add(n, std::memory_order_relaxed);
    return;
  }
  const std::uint64_t w = write_.load(std::memory_order_relaxed);
  const std::uint64_t r = read_.load(std::memory_order_acquire);
  const std::size_t space = kCapacity - static_cast<std::size_t>(w - r);
  const std::size_t k = std::min(n, space);
  for (std::size_t i = 0; i < k; ++i) buf_[(w + i) & (kCapacity - 1)] = in ? in[i] : 0.0f;
  write_.store(w + k, std::memory_order_release);
  if (k < n) dropped_.fetch_add(n - k, std::memory_order_relaxed);
  producing_.store(false, std::memory_order_release);
}

void MicFeed::pull(float* out, std::size_t n) {
  if (n == 0) return;
  if (consuming_.exchange(true, std::memory_order_acquire)) {
    std::fill(out, out + n, 0.0f);
    return;
  }
  pull_claimed(out, n);
  consuming_.store(false, std::memory_order_release);
}

void MicFeed::pull_claimed(float* out, std::size_t n) {
  const std::uint64_t w = write_.load(std::memory_order_acquire);
  const std::uint64_t r = read_.load(std::memory_order_relaxed);
  const std::size_t f = static_cast<std::size_t>(w - r);

  // What arrived since the last block: the size of the microphone's bursts. More than a jump's
  // worth is no burst but a consumer that stood still (a stall, or a cable stream built anew),
  // which the jump below skips; counted as a burst it would set the waiting threshold beyond
  // what the ring can hold, and the microphone would never be taken again.
  const std::size_t arrived = f > left_ ? f - left_ : 0;
  if (arrived <= kJump) {
    window_burst_ = std::max(window_burst_, arrived);
    burst_ = std::max(burst_, arrived);
  }

  if (!primed_) {
    // Taking again as soon as a burst lands would run dry before the next one: wait until a
    // burst and the band's target are there beyond this block.
    if (f < std::max(kPrime, burst_ + kTarget) + n) {
      std::fill(out, out + n, 0.0f);
      left_ = f;
      return;
    }
    primed_ = true;
    adjust_ = 0;
    jump_ = 0;
    window_played_ = 0;
    window_min_ = kCapacity;
  }
  // A ring nearly full means the consumer stood still for a long time: skip to the newest.
  // Where the microphone's bursts stand against the cable's blocks is unknown then, so what
  // this leaves above the band is skipped too, at the end of the first window after it,
  // instead of being trimmed for seconds.
  if (f + n >= kCapacity && jump_ == 0) {
    jump_ = f - std::max(kPrime, burst_ + kTarget) - n;
    adjust_ = 0;
    settling_ = true;
    window_played_ = 0;
    window_min_ = kCapacity;
  }
  pull_claimed_from(out, n, w, r);
}

void MicFeed::pull_claimed_from(float* out, std::size_t n, std::uint64_t w, std::uint64_t r) {
  const std::size_t f = static_cast<std::size_t>(w - r);

  if (jump_ > 0) {
    const std::size_t skip = f > n + kFade ? std::min(jump_, f - n) : 0;
    jump_ = 0;
    if (skip > 0) {
      for (std::size_t i = 0; i < n; ++i) out[i] = at(r + skip + i);
      const std::size_t fade = std::min(kFade, n);
      for (std::size_t i = 0; i < fade; ++i) {
        const float g = static_cast<float>(i + 1) / static_cast<float>(fade + 1);
        out[i] = at(r + i) * (1.0f - g) + out[i] * g;
      }
      trimmed_.fetch_add(skip, std::memory_order_relaxed);
      phase_ = 0.0;
      finish(out, n, r + skip + n, f - skip - n);
      return;
    }
  }

  // While an adjustment runs, the frames are read at a rate off by kRate (fractions of a
  // frame carried from block to block), so that the pitch moves by a fraction of a percent
  // instead of a block being squeezed.
  const double ratio = adjust_ > 0 ? 1.0 + kRate : adjust_ < 0 ? 1.0 - kRate : 1.0;
  const double advance = phase_ + static_cast<double>(n) * ratio;
  const std::size_t take = static_cast<std::size_t>(advance);
  if (f < take || f < n) {
    shortfall(out, n, std::min(f, n), r);
    return;
  }
  if (ratio == 1.0 && phase_ == 0.0) {
    for (std::size_t i = 0; i < n; ++i) out[i] = at(r + i);
  } else {
    // Linear interpolation; the frame after the last one taken (when it is there) keeps the
    // block's end smooth.
    for (std::size_t i = 0; i < n; ++i) {
      const double p = phase_ + static_cast<double>(i) * ratio;
      const std::size_t k = static_cast<std::size_t>(p);
      const float frac = static_cast<float>(p - static_cast<double>(k));
      const float a = at(r + k);
      const float b = k + 1 < f ? at(r + k + 1) : a;
      out[i] = a + (b - a) * frac;
    }
  }
  phase_ = advance - static_cast<double>(take);
  const long long step = static_cast<long long>(take) - static_cast<long long>(n);
  if (step > 0) {
    trimmed_.fetch_add(static_cast<std::uint64_t>(step), std::memory_order_relaxed);
  } else if (step < 0) {
    padded_.fetch_add(static_cast<std::uint64_t>(-step), std::memory_order_relaxed);
  }
  if (adjust_ != 0) {
    const long long before = adjust_;
    adjust_ -= step;
    if ((before > 0 && adjust_ <= 0) || (before < 0 && adjust_ >= 0)) {
      adjust_ = 0;
      // The window so far saw the level before the adjustment.
      window_played_ = 0;
      window_min_ = kCapacity;
    }
  }
  finish(out, n, r + take, f - take);
}

void MicFeed::finish(const float* out, std::size_t n, std::uint64_t new_read, std::size_t headroom) {
  read_.store(new_read, std::memory_order_release);
  left_ = headroom;
  last_ = out[n - 1];
  window_min_ = std::min(window_min_, headroom);
  window_played_ += n;
  if (window_played_ >= kWindow) look_at_headroom();
}

void MicFeed::look_at_headroom() {
  // Each window's lowest headroom decides afresh, also while an adjustment runs: a clock
  // difference goes on meanwhile, and an adjustment is never carried beyond the band's target.
  const long long target = static_cast<long long>(kTarget);
  const long long low = static_cast<long long>(window_min_);
  if (jump_ == 0) {
    if (window_min_ > kHigh) {
      const std::size_t surplus = window_min_ - kTarget;
      if (surplus > kJump || settling_) {
        jump_ = surplus;
        adjust_ = 0;
      } else {
        adjust_ = static_cast<long long>(surplus);
      }
    } else if (window_min_ < kLow) {
      adjust_ = low - target;
    } else if (adjust_ > 0) {
      adjust_ = std::min(adjust_, std::max(0LL, low - target));
    } else if (adjust_ < 0) {
      adjust_ = std::max(adjust_, std::min(0LL, low - target));
    }
  }
  settling_ = false;
  window_played_ = 0;
  window_min_ = kCapacity;
  // The bursts' size as the last window saw it, so that one large burst long ago does not
  // keep the wait after a shortfall long for good.
  burst_ = window_burst_;
  window_burst_ = 0;
}

void MicFeed::shortfall(float* out, std::size_t n, std::size_t have, std::uint64_t r) {
  for (std::size_t i = 0; i < have; ++i) out[i] = at(r + i);
  // The rest fades from the last frame to silence instead of stopping with a click.
  const float from = have > 0 ? out[have - 1] : last_;
  const std::size_t rest = n - have;
  const std::size_t fade = std::min(kFade, rest);
  for (std::size_t i = 0; i < rest; ++i) {
    out[have + i] = i < fade ? from * (1.0f - static_cast<float>(i + 1) / static_cast<float>(fade + 1)) : 0.0f;
  }
  read_.store(r + have, std::memory_order_release);
  left_ = 0;
  padded_.fetch_add(rest, std::memory_order_relaxed);
  shortfalls_.fetch_add(1, std::memory_order_relaxed);
  primed_ = false;
  adjust_ = 0;
  jump_ = 0;
  phase_ = 0.0;
  last_ = 0.0f;
}

std::size_t MicFeed::fill() const {
  return static_cast<std::size_t>(write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

MicFeed::Stats MicFeed::stats() const {
  Stats s;
  s.pushed = pushed_.load(std::memory_order_relaxed);
  s.dropped = dropped_.load(std::memory_order_relaxed);
  s.trimmed = trimmed_.load(std::memory_order_relaxed);
  s.padded = padded_.load(std::memory_order_relaxed);
  s.shortfalls = shortfalls_.load(std::memory_order_relaxed);
  return s;
}

}  // namespace vorlix::vorlix_engine_embeddable
