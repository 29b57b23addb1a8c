// Sound splitting (the separate sounds of a clip, long ones cut at their dips) and the
// scramble effect built on it.
#include "engine/effects/effects.h"
#include "engine/effects/effects_internal.h"

#include <algorithm>
#include <cmath>

namespace vorlix::vorlix_engine_embeddable {

namespace {

using Span = std::pair<long long, long long>;  // [start, end) in 10-ms frames

// Half to even, as the level analysis rounds.
long long round_even(double v) { return static_cast<long long>(std::nearbyint(v)); }

// Sounds of one try: runs of active frames separated by at least gap_f inactive frames,
// each at least 5 frames long.
std::vector<Span> find_sounds(const std::vector<char>& active, long long gap_f) {
  std::vector<Span> sounds;
  long long start = -1, last = -1;
  const auto m = static_cast<long long>(active.size());
  for (long long i = 0; i < m; ++i) {
    if (active[static_cast<std::size_t>(i)]) {
      if (start < 0) start = i;
      last = i;
    } else if (start >= 0 && i - last >= gap_f) {
      sounds.emplace_back(start, last + 1);
      start = -1;
    }
  }
  if (start >= 0) sounds.emplace_back(start, last + 1);
  std::erase_if(sounds, [](const Span& s) { return s.second - s.first < 5; });
  return sounds;
}

}  // namespace

std::vector<Piece> _scramble_split(const float* x, std::size_t n_frames, std::size_t channels, int sr, double piece,
                                   long long lim_many, long long lim_few, long long max_parts) {
  std::vector<Piece> result;
  if (channels == 0) return result;
  const auto fr = static_cast<std::size_t>(std::max(static_cast<long long>(static_cast<double>(sr) * 0.01), 1LL));
  const std::size_t n = n_frames;
  const std::size_t m = n / fr;
  if (m < 40) return result;

  // Level per 10-ms frame: mean of the louder channel's absolute value.
  std::vector<double> env(m);
  double peak = 0.0;
  for (std::size_t f = 0; f < m; ++f) {
    double sum = 0.0;
    const float* p = x + f * fr * channels;
    for (std::size_t i = 0; i < fr; ++i) {
      float a = 0.0f;
      for (std::size_t c = 0; c < channels; ++c) a = std::max(a, std::fabs(p[i * channels + c]));
      sum += a;
    }
    env[f] = sum / static_cast<double>(fr);
    peak = std::max(peak, env[f]);
  }
  if (peak < 0.000001) return result;

  std::vector<double> sm(m);
  for (std::size_t f = 0; f < m; ++f) {
    const double prev = f > 0 ? env[f - 1] : 0.0;
    const double next = f + 1 < m ? env[f + 1] : 0.0;
    sm[f] = (prev + env[f] + next) / 3.0;
  }
  std::vector<char> active(m);
  for (std::size_t f = 0; f < m; ++f) active[f] = env[f] > 0.06 * peak;

  // Shortest silence that separates two sounds: 150, 80 and 40 ms, until 3 sounds are found.
  std::vector<Span> best;
  for (long long gap_f : {15LL, 8LL, 4LL}) {
    std::vector<Span> found = find_sounds(active, gap_f);
    if (found.size() > best.size()) best = std::move(found);
    if (best.size() >= 3) break;
  }
  if (best.empty()) return result;

  // Widen each sound by up to 3 frames, at most half the silence to its (unwidened) neighbour.
  const auto mm = static_cast<long long>(m);
  std::vector<Span> snd;
  snd.reserve(best.size());
  for (std::size_t i = 0; i < best.size(); ++i) {
    const auto [s, e] = best[i];
    const long long p = i > 0 ? best[i - 1].second : 0;
    const long long q = i + 1 < best.size() ? best[i + 1].first : mm;
    snd.emplace_back(s - std::min(3LL, (s - p) / 2), e + std::min(3LL, (q - e) / 2));
  }

  const long long limit = snd.size() >= 3 ? lim_many : lim_few;
  const auto to_sample = [fr](long long f) { return static_cast<std::size_t>(f) * fr; };
  for (std::size_t si = 0; si < snd.size(); ++si) {
    const auto [s0, e0] = snd[si];
    const std::size_t a_s = to_sample(s0);
    const std::size_t b_s = (si + 1 == snd.size() && e0 >= mm - 3) ? n : to_sample(e0);
    const long long length = e0 - s0;
    if (length <= limit) {
      result.emplace_back(a_s, b_s);
      continue;
    }
    const long long parts =
        std::min(max_parts, std::max(2LL, round_even(static_cast<double>(length) / piece)));
    std::vector<long long> cuts;
    for (long long j = 1; j < parts; ++j) {
      const long long target = s0 + round_even(static_cast<double>(length * j) / static_cast<double>(parts));
      const long long half = std::max(
          static_cast<long long>(static_cast<double>(length) / static_cast<double>(parts) * 0.35), 2LL);
      const long long lo = std::max(target - half, s0 + 20);
      const long long hi = std::min(target + half, e0 - 20);
      if (hi <= lo) continue;
      long long cut = lo;
      for (long long f = lo + 1; f <= hi; ++f)
        if (sm[static_cast<std::size_t>(f)] < sm[static_cast<std::size_t>(cut)]) cut = f;
      cuts.push_back(cut);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<long long> edges;
    edges.push_back(s0);
    edges.insert(edges.end(), cuts.begin(), cuts.end());
    edges.push_back(e0);
    // An edge stays only when it lies at least 20 frames after the edge before it in the
    // unfiltered list; the sound always ends at e0.
    std::vector<long long> kept{edges[0]};
    for (std::size_t k = 1; k < edges.size(); ++k)
      if (edges[k] - edges[k - 1] >= 20) kept.push_back(edges[k]);
    if (kept.back() != e0) {
      if (kept.size() == 1)
        kept.push_back(e0);
      else
        kept.back() = e0;
    }
    for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
      const std::size_t a = k == 0 ? a_s : to_sample(kept[k]);
      const std::size_t b = k + 2 == kept.size() ? b_s : to_sample(kept[k + 1]);
      result.emplace_back(a, b);
    }
  }
  return result;
}

std::vector<Piece> _scramble_split(const Clip& x, int sr, double piece, long long lim_many, long long lim_few,
                                   long long max_parts) {
  return _scramble_split(x.data(), x.size(), 1, sr, piece, lim_many, lim_few, max_parts);
}

std::vector<float> _scramble_core_frames(const std::vector<float>& x, std::size_t channels, int sr,
                                         RandomSource& rng) {
  if (channels == 0) return x;
  const std::size_t n = x.size() / channels;
  const std::vector<Piece> pieces = _scramble_split(x.data(), n, channels, sr);
  if (pieces.size() < 2) return x;

  // Faded copies of the pieces (6 ms at both ends of a piece longer than two fades).
  const auto fd = static_cast<std::size_t>(std::max(static_cast<long long>(static_cast<double>(sr) * 0.006), 1LL));
  const std::vector<float> ramp = detail::linear_ramp(fd);
  std::vector<std::vector<float>> segs;
  segs.reserve(pieces.size());
  for (const auto& [a, b] : pieces) {
    std::vector<float> seg(x.begin() + static_cast<std::ptrdiff_t>(a * channels),
                           x.begin() + static_cast<std::ptrdiff_t>(b * channels));
    const std::size_t len = b - a;
    if (len > 2 * fd) {
      for (std::size_t k = 0; k < fd; ++k) {
        for (std::size_t c = 0; c < channels; ++c) {
          seg[k * channels + c] *= ramp[k];
          seg[(len - fd + k) * channels + c] *= ramp[fd - 1 - k];
        }
      }
    }
    segs.push_back(std::move(seg));
  }
  const std::size_t cnt = segs.size();

  // A new order: up to 8 shuffles until one differs from the clip's own order.
  std::vector<std::size_t> order;
  for (int attempt = 0; attempt < 8; ++attempt) {
    order = rng.permutation(cnt);
    bool identity = true;
    for (std::size_t i = 0; i < cnt; ++i) identity = identity && order[i] == i;
    if (!identity) break;
  }

  // Repeats: 1 .. max(2, int(0.7 cnt)) pieces inserted at random places, avoiding (up to
  // six new draws) a piece standing next to itself.
  const long long max_rep = std::max(2LL, static_cast<long long>(0.7 * static_cast<double>(cnt)));
  const long long r = rng.randint(1, max_rep + 1);
  const auto cntll = static_cast<long long>(cnt);
  for (long long rep = 0; rep < r; ++rep) {
    const auto pos = static_cast<std::size_t>(rng.randint(0, static_cast<long long>(order.size()) + 1));
    auto pick = static_cast<std::size_t>(rng.randint(0, cntll));
    for (int redraw = 0; redraw < 6; ++redraw) {
      const bool next_to_itself = (pos > 0 && order[pos - 1] == pick) || (pos < order.size() && order[pos] == pick);
      if (!next_to_itself) break;
      pick = static_cast<std::size_t>(rng.randint(0, cntll));
    }
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(pos), pick);
  }

  // Join: lead-in, the pieces in the new order with the clip's gaps between them (a random
  // gap where the clip has none left), tail.
  const auto span = [&](std::size_t a, std::size_t b) {
    return std::pair{x.begin() + static_cast<std::ptrdiff_t>(a * channels),
                     x.begin() + static_cast<std::ptrdiff_t>(b * channels)};
  };
  std::vector<float> out;
  out.reserve(x.size() * 2);
  auto [lead_a, lead_b] = span(0, pieces.front().first);
  out.insert(out.end(), lead_a, lead_b);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const auto& seg = segs[order[k]];
    out.insert(out.end(), seg.begin(), seg.end());
    if (k + 1 == order.size()) break;
    const std::size_t g = k < cnt - 1 ? k : static_cast<std::size_t>(rng.randint(0, cntll - 1));
    auto [ga, gb] = span(pieces[g].second, pieces[g + 1].first);
    out.insert(out.end(), ga, gb);
  }
  auto [tail_a, tail_b] = span(pieces.back().second, n);
  out.insert(out.end(), tail_a, tail_b);
  return out;
}

Clip _scramble_core(const Clip& x, int sr, RandomSource& rng) { return _scramble_core_frames(x, 1, sr, rng); }

Clip _apply_scramble(const Clip& audio, int sr, RandomSource& rng) {
  if (audio.size() < 2) return audio;
  return _scramble_core(audio, sr, rng);
}

Clip _apply_scramble(const Clip& audio, int sr) {
  SystemRandom rng;
  return _apply_scramble(audio, sr, rng);
}

}  // namespace vorlix::vorlix_engine_embeddable
