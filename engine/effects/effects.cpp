// Fades, speed change and pitch shift, the random source, and the soxr one-shot
// conversion shared with the wobble.
#include "engine/effects/effects.h"
#include "engine/effects/effects_internal.h"
#include "engine/log.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace vorlix::vorlix_engine_embeddable {

// ---- random source ---------------------------------------------------------------------

double RandomSource::normal() {
  // Marsaglia's polar method over random(): two normal values per accepted pair.
  if (has_spare_) {
    has_spare_ = false;
    return spare_;
  }
  for (int tries = 0; tries < 64; ++tries) {
    const double u = 2.0 * random() - 1.0;
    const double v = 2.0 * random() - 1.0;
    const double s = u * u + v * v;
    if (s > 0.0 && s < 1.0) {
      const double f = std::sqrt(-2.0 * std::log(s) / s);
      spare_ = v * f;
      has_spare_ = true;
      return u * f;
    }
  }
  return 0.0;  // a scripted source that never leaves the unit square's corners
}

long long RandomSource::randint(long long lo, long long hi) {
  if (hi <= lo + 1) return lo;
  const double span = static_cast<double>(hi - lo);
  auto k = static_cast<long long>(random() * span);
  if (k < 0) k = 0;
  if (k > hi - lo - 1) k = hi - lo - 1;
  return lo + k;
}

std::vector<std::size_t> RandomSource::permutation(std::size_t n) {
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  for (std::size_t i = n; i > 1; --i) {
    const auto j = static_cast<std::size_t>(randint(0, static_cast<long long>(i)));
    std::swap(order[i - 1], order[j]);
  }
  return order;
}

namespace {
std::uint64_t os_seed() {
  std::random_device rd;
  return (static_cast<std::uint64_t>(rd()) << 32) ^ static_cast<std::uint64_t>(rd());
}
}  // namespace

SystemRandom::SystemRandom() : engine_(os_seed()) {}
SystemRandom::SystemRandom(std::uint64_t seed) : engine_(seed) {}

double SystemRandom::random() {
  // 53 random bits, uniform in [0, 1).
  return static_cast<double>(engine_() >> 11) * (1.0 / 9007199254740992.0);
}

double SystemRandom::normal() { return normal_(engine_); }

// ---- shared helpers -----------------------------------------------------------------

namespace detail {

namespace {

// Designing an HQ filter costs far more than running it over a short piece, and the same
// few rate pairs come back again and again (the wobble's handful of pitch steps, the pitch
// settings). Idle resamplers are kept for reuse, newest first, at most kIdleMax of them
// (about 140 KB each). A cleared resampler converts exactly as a fresh one does.
//
// A resampler keeps the buffers it grew for its last conversion (a whole clip's input and
// output, megabytes for a long slot) until it is cleared, so it is cleared as it is given
// back: an idle resampler holds only its filter.
class ResamplerPool {
 public:
  static ResamplerPool& instance() {
    static ResamplerPool* pool = new ResamplerPool;  // never destroyed: threads may outlive exit
    return *pool;
  }

  soxr_t take(double in_rate, double out_rate) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        if (it->in == in_rate && it->out == out_rate) {
          soxr_t s = it->s;
          idle_.erase(it);
          return s;
        }
      }
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t err = nullptr;
    soxr_t s = soxr_create(in_rate, out_rate, 1, &err, &io, &q, nullptr);
    if (err || !s) {
      if (s) soxr_delete(s);
      throw std::runtime_error(err ? err : "resampler could not be created");
    }
    return s;
  }

  // Takes back a resampler after its conversion, cleared.
  void give(double in_rate, double out_rate, soxr_t s) {
    soxr_clear(s);
    soxr_t drop = nullptr;
    {
      std::lock_guard<std::mutex> lock(mu_);
      idle_.insert(idle_.begin(), Idle{in_rate, out_rate, s});
      if (idle_.size() > kIdleMax) {
        drop = idle_.back().s;
        idle_.pop_back();
      }
    }
    if (drop) soxr_delete(drop);
  }

 private:
  static constexpr std::size_t kIdleMax = 32;
  struct Idle {
    double in, out;
    soxr_t s;
  };
  std::mutex mu_;
  std::vector<Idle> idle_;
};

}  // namespace

Clip soxr_oneshot_hq(const float* in, std::size_t n, double in_rate, double out_rate) {
  if (!(in_rate >= 1.0) || !(out_rate >= 1.0) || !std::isfinite(in_rate) || !std::isfinite(out_rate)) {
    throw std::runtime_error("invalid sample rate");
  }
  if (n == 0) return {};
  const double expect = static_cast<double>(n) * out_rate / in_rate;
  // 2^31 samples is over 12 hours at 48000 Hz: anything larger is a runaway length.
  if (!(expect < 2147483648.0)) throw std::runtime_error("resampled clip would be too long");
  Clip out(static_cast<std::size_t>(std::ceil(expect)) + 64);
  ResamplerPool& pool = ResamplerPool::instance();
  soxr_t s = pool.take(in_rate, out_rate);  // fresh, or cleared when it was given back
  std::size_t idone = 0, odone = 0, total = 0;
  soxr_error_t err = soxr_process(s, in, n, &idone, out.data(), out.size(), &odone);
  total = odone;
  while (!err) {  // flush: no more input
    if (total == out.size()) out.resize(out.size() * 2);
    err = soxr_process(s, nullptr, 0, nullptr, out.data() + total, out.size() - total, &odone);
    total += odone;
    if (odone == 0) break;
  }
  if (err) {
    soxr_delete(s);
    throw std::runtime_error(err);
  }
  pool.give(in_rate, out_rate, s);
  out.resize(total);
  return out;
}

float peak_abs(const float* x, std::size_t n) {
  float p = 0.0f;
  for (std::size_t i = 0; i < n; ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

void scale_to_peak(Clip& x, double target) {
  const float p = peak_abs(x.data(), x.size());
  if (p > 0.0f) {
    const float g = static_cast<float>(target / static_cast<double>(p));
    for (float& v : x) v *= g;
  }
}

void limit_peak(Clip& x, double limit) {
  const float p = peak_abs(x.data(), x.size());
  if (static_cast<double>(p) > limit) {
    const float g = static_cast<float>(limit / static_cast<double>(p));
    for (float& v : x) v *= g;
  }
}

std::vector<float> linear_ramp(std::size_t n) {
  std::vector<float> r(n);
  if (n == 1) {
    r[0] = 0.0f;
  } else {
    for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<float>(static_cast<double>(i) / static_cast<double>(n - 1));
  }
  return r;
}

}  // namespace detail

// ---- fades, speed, pitch --------------------------------------------------------------

ClipPtr apply_fade(const ClipPtr& data, double ms, int sr) {
  if (!data || data->empty()) return data;
  const double kd = static_cast<double>(sr) * ms / 1000.0;
  if (!(kd > 1.0) || !(kd < 9.0e15)) return data;
  const auto k = static_cast<std::size_t>(kd);
  if (k <= 1 || 2 * k >= data->size()) return data;
  return std::make_shared<const Clip>(apply_fade_frames(*data, 1, ms, sr));
}

ClipPtr apply_speed(const ClipPtr& data, double multiplier) {
  if (!data || data->empty() || multiplier == 1.0) return data;
  if (!std::isfinite(multiplier) || !(multiplier > 0.0)) {
    throw std::invalid_argument("speed multiplier must be a number above 0");
  }
  const Clip& in = *data;
  const std::size_t old_len = in.size();
  const double want = static_cast<double>(old_len) / multiplier;
  std::size_t new_len = 1;
  if (want >= 2.0) {
    if (!(want < 2147483648.0)) throw std::invalid_argument("speed multiplier too small for this clip");
    new_len = static_cast<std::size_t>(want);
  }
  auto out = std::make_shared<Clip>(new_len);
  Clip& o = *out;
  const double last = static_cast<double>(old_len - 1);
  const double step = new_len > 1 ? last / static_cast<double>(new_len - 1) : 0.0;
  for (std::size_t i = 0; i < new_len; ++i) {
    const double pos = (i + 1 == new_len && new_len > 1) ? last : static_cast<double>(i) * step;
    auto j = static_cast<std::size_t>(pos);
    if (j >= old_len - 1) {
      o[i] = in[old_len - 1];
      continue;
    }
    const double f = pos - static_cast<double>(j);
    o[i] = static_cast<float>(static_cast<double>(in[j]) + f * (static_cast<double>(in[j + 1]) - in[j]));
  }
  return out;
}

namespace {
Clip pitch_shift(const Clip& in, int semitones) {
  const double factor = std::pow(2.0, -static_cast<double>(semitones) / 12.0);
  const double target = std::trunc(static_cast<double>(SAMPLE_RATE) * factor);
  Clip out = detail::soxr_oneshot_hq(in.data(), in.size(), SAMPLE_RATE, target);
  detail::scale_to_peak(out, 0.95);
  return out;
}
}  // namespace

ClipPtr resample_pitch(const ClipPtr& data, int semitones) {
  if (!data || data->empty() || semitones == 0) return data;
  try {
    return std::make_shared<const Clip>(pitch_shift(*data, semitones));
  } catch (const std::exception& e) {
    print_line(std::string("[ERROR] Pitch shift failed: ") + e.what());
  } catch (...) {
    print_line("[ERROR] Pitch shift failed: unknown error");
  }
  return data;
}

Clip resample_pitch(const Clip& data, int semitones) {
  if (data.empty() || semitones == 0) return data;
  try {
    return pitch_shift(data, semitones);
  } catch (const std::exception& e) {
    print_line(std::string("[ERROR] Pitch shift failed: ") + e.what());
  } catch (...) {
    print_line("[ERROR] Pitch shift failed: unknown error");
  }
  return data;
}

}  // namespace vorlix::vorlix_engine_embeddable
