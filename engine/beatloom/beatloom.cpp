// The Beatloom generator: set-up, the classic drum and voice bars, the drop style's bars
// with the build-up voice, and bar assembly.
#include "engine/beatloom/beatloom.h"
#include "engine/effects/effects_internal.h"
#include "engine/engine_state.h"

#include "common/pyformat.h"
#include "common/truthy.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vorlix::vorlix_engine_embeddable::detail {

namespace {

// A settings value used as a number (booleans count as 0 and 1, as whole numbers do).
double number(const common::json& cfg, const char* key) {
  auto it = cfg.find(key);
  if (it == cfg.end()) throw std::runtime_error(std::string("setting ") + key + " is missing");
  if (it->is_boolean()) return it->get<bool>() ? 1.0 : 0.0;
  if (it->is_number()) return it->get<double>();
  throw std::runtime_error(std::string("setting ") + key + " is not a number");
}

bool flag(const common::json& cfg, const char* key) {
  auto it = cfg.find(key);
  return it != cfg.end() && common::truthy(*it);
}

std::string text(const common::json& cfg, const char* key) {
  auto it = cfg.find(key);
  return it != cfg.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// int() of a finite number, for the clamped settings.
long long to_int(double v) {
  const auto r = common::trunc_to_int(v);
  if (!r) throw std::runtime_error("setting value is not a finite number");
  return *r;
}

double percent(const common::json& cfg, const char* key) { return std::clamp(number(cfg, key), 0.0, 100.0) / 100.0; }

// x resampled to `target` samples by linear interpolation at evenly spaced positions from
// 0 to len - 1 (first and last samples kept).
Clip stretch(const Clip& x, std::size_t target) {
  Clip out(target);
  const std::size_t n = x.size();
  const double last = static_cast<double>(n - 1);
  for (std::size_t i = 0; i < target; ++i) {
    const double pos = target > 1 ? (i + 1 == target ? last : static_cast<double>(i) * last / static_cast<double>(target - 1)) : 0.0;
    const auto j = static_cast<std::size_t>(pos);
    if (j + 1 >= n) {
      out[i] = x[n - 1];
      continue;
    }
    const double f = pos - static_cast<double>(j);
    out[i] = static_cast<float>(static_cast<double>(x[j]) + f * (static_cast<double>(x[j + 1]) - x[j]));
  }
  return out;
}

void add_into(Clip& dst, std::size_t pos, const Clip& src, float gain = 1.0f) {
  if (pos >= dst.size()) return;
  const std::size_t end = std::min(dst.size(), pos + src.size());
  for (std::size_t i = pos; i < end; ++i) dst[i] += src[i - pos] * gain;
}

}  // namespace

RapGen::RapGen(const Clip& clip, int sr_, const common::json* given, std::unique_ptr<RandomSource> source)
    : cfg(DEFAULT_RAP_SETTINGS), sr(sr_), rng(source ? std::move(source) : std::make_unique<SystemRandom>()) {
  // 1. Settings: every given entry over the defaults, unchecked.
  if (given && given->is_object())
    for (const auto& [key, value] : given->items()) cfg[key] = value;

  // 2-3. Style.
  style = text(cfg, "beat_style");
  if (style == "random") {
    style = RAP_TEMPO[static_cast<std::size_t>(rng->randint(0, static_cast<long long>(RAP_TEMPO.size())))].first;
  } else if (std::none_of(RAP_TEMPO.begin(), RAP_TEMPO.end(), [&](const auto& r) { return r.first == style; })) {
    style = "classic";
  }

  // 4. Tempo and grid.
  const auto range = std::find_if(RAP_TEMPO.begin(), RAP_TEMPO.end(), [&](const auto& r) { return r.first == style; })->second;
  if (flag(cfg, "tempo_auto")) {
    bpm = rng->randint(range.first, static_cast<long long>(range.second) + 1);
  } else {
    bpm = to_int(std::min(std::max(number(cfg, "tempo_bpm"), 60.0), 180.0));
  }
  step = static_cast<long long>(static_cast<double>(sr) * 60.0 / static_cast<double>(bpm) / 4.0);
  bar_len = 16 * step;

  // 5.
  bar = 0;
  carry.assign(static_cast<std::size_t>(static_cast<double>(sr) * 0.7), 0.0f);
  beat_vol = percent(cfg, "beat_volume");
  static constexpr double roots[4] = {49.0, 55.0, 58.27, 65.41};
  bass_root = roots[rng->randint(0, 4)];

  // 6. The clip, flat, with its peak at 0.85 unless it is silent.
  full = clip;
  const float p = peak_abs(full.data(), full.size());
  if (p > 0.000001f)
    for (float& v : full) v = v / p * 0.85f;

  // 7. Chops.
  const std::string size = text(cfg, "chop_size");
  auto row = std::find_if(RAP_CHOP.begin(), RAP_CHOP.end(), [&](const auto& r) { return r.first == size; });
  if (row == RAP_CHOP.end()) row = std::find_if(RAP_CHOP.begin(), RAP_CHOP.end(), [](const auto& r) { return r.first == "normal"; });
  const ChopParams& cp = row->second;
  std::vector<Piece> ranges = _scramble_split(full, sr, cp.piece, cp.lim_many, cp.lim_few, cp.max_parts);
  if (ranges.empty()) ranges.emplace_back(0, full.size());
  const auto fd = static_cast<std::size_t>(std::max(static_cast<long long>(static_cast<double>(sr) * 0.006), 1LL));
  const std::vector<float> ramp = linear_ramp(fd);
  for (const auto& [a, b] : ranges) {
    Clip c(full.begin() + static_cast<std::ptrdiff_t>(a), full.begin() + static_cast<std::ptrdiff_t>(b));
    if (c.size() > 2 * fd) {
      for (std::size_t k = 0; k < fd; ++k) {
        c[k] *= ramp[k];
        c[c.size() - fd + k] *= ramp[fd - 1 - k];
      }
    }
    if (!c.empty()) pieces.push_back(std::move(c));
  }

  // 8-11. Kick, drop settings and sounds.
  kick = _rap_kick(sr, style == "drop");
  drop_build = to_int(std::min(std::max(number(cfg, "drop_build_len"), 1.0), 8.0));
  drop_len = to_int(std::min(std::max(number(cfg, "drop_len"), 4.0), 16.0));
  wph = 0.0;
  clip_bars = style == "drop" ? 1 : 0;
  if (style == "drop") _make_drop_sounds();
  drop_it_done = false;
  build_random = flag(cfg, "drop_build_random");
  if (style == "drop" && flag(cfg, "drop_voice")) drop_it = _load_drop_it();

  // 12. The kick's first 0.2 s with a square-root fade to 0.
  const std::size_t tight = std::min(kick.size(), static_cast<std::size_t>(static_cast<double>(sr) * 0.2));
  kick_tight.assign(kick.begin(), kick.begin() + static_cast<std::ptrdiff_t>(tight));
  for (std::size_t i = 0; i < tight; ++i) {
    const double lin = tight > 1 ? 1.0 - static_cast<double>(i) / static_cast<double>(tight - 1) : 1.0;
    kick_tight[i] = static_cast<float>(kick_tight[i] * std::sqrt(lin));
  }

  // 13-14.
  snare = _rap_snare(sr, *rng);
  clap = _rap_clap(sr, *rng);
  hat = _rap_hat(sr, *rng, false);
  ohat = _rap_hat(sr, *rng, true);
  for (const char* name : {"echo", "robot", "stutter", "wobble", "pitch_up", "pitch_down", "reverse"})
    if (flag(cfg, ("fx_" + std::string(name)).c_str())) fx_list.emplace_back(name);
  fx_chance = percent(cfg, "fx_chance");
}

void RapGen::put(Clip& buf, const Clip& snd, double step_pos, double vol) const {
  const auto pos = static_cast<std::size_t>(step_pos * static_cast<double>(step));
  if (pos >= static_cast<std::size_t>(bar_len)) return;
  add_into(buf, pos, snd, static_cast<float>(vol));
}

Clip RapGen::finish(Clip& buf) {
  const auto n = static_cast<std::size_t>(bar_len);
  for (std::size_t i = 0; i < carry.size(); ++i) buf[i] += carry[i];
  carry.assign(buf.begin() + static_cast<std::ptrdiff_t>(n), buf.end());
  buf.resize(n);
  return std::move(buf);
}

// ---- classic bars -------------------------------------------------------------------------

Clip RapGen::_drums() {
  const auto n = static_cast<std::size_t>(bar_len);
  Clip buf(n + carry.size(), 0.0f);
  const bool fill = bar % 4 == 3;
  std::vector<int> kicks{0, 10};
  for (int st : {3, 7, 14})
    if (rng->random() < 0.3) kicks.push_back(st);
  std::sort(kicks.begin(), kicks.end());
  for (int st : kicks) put(buf, kick, st, 0.95);
  put(buf, snare, 4, 0.8);
  put(buf, snare, 12, 0.8);
  if (fill)
    for (int st : {13, 14, 15}) put(buf, snare, st, 0.5);
  for (int st : {0, 4, 8, 12}) put(buf, hat, st, 0.38);
  for (int st : {2, 6, 10, 14}) put(buf, hat, st, 0.3);
  for (int st = 1; st < 16; st += 2)
    if (rng->random() < 0.3) put(buf, hat, st, 0.18);
  if (rng->random() < 0.5) put(buf, ohat, 14, 0.3);
  return finish(buf);
}

Clip RapGen::_pre_fx(const Clip& p, const std::string& fx) {
  try {
    if (fx == "reverse") return Clip(p.rbegin(), p.rend());
    if (fx == "robot") return _apply_robot(p, sr);
    if (fx == "stutter") return _apply_stutter(p, sr);
    if (fx == "wobble") return _apply_wobble(p, sr);
    if (fx == "pitch_up") return resample_pitch(p, static_cast<int>(state().pitch_up.load()));
    if (fx == "pitch_down") return resample_pitch(p, -static_cast<int>(state().pitch_down.load()));
  } catch (const std::exception& e) {
    print_line("[RAP] effect " + fx + " failed: " + e.what());
  } catch (...) {
    print_line("[RAP] effect " + fx + " failed: unknown error");
  }
  return p;
}

Clip RapGen::_voice() {
  const long long S = step;
  const auto n = static_cast<std::size_t>(bar_len);
  Clip v(n, 0.0f);
  if (pieces.empty()) return v;
  const double gap = percent(cfg, "gap_chance");
  const double rep = percent(cfg, "repeat_chance");
  const bool in_order = !flag(cfg, "random_order");
  const auto count = static_cast<long long>(pieces.size());

  long long cur = 0;
  if (rng->random() < gap * 0.7) cur = 1 + rng->randint(0, 2);
  std::optional<long long> last;
  const auto fd = static_cast<std::size_t>(std::max(1LL, static_cast<long long>(static_cast<double>(sr) * 0.006)));

  while (cur < 16) {
    long long idx = 0;
    if (last && rng->random() < rep) {
      idx = *last;
    } else if (!in_order) {
      idx = rng->randint(0, count);
      if (count > 1 && last && idx == *last) idx = (idx + 1) % count;
    } else {
      idx = last ? (*last + 1) % count : 0;
    }
    const Clip& chop = pieces[static_cast<std::size_t>(idx)];
    Clip p = chop;

    std::string effect;
    if (!fx_list.empty() && rng->random() < fx_chance)
      effect = fx_list[static_cast<std::size_t>(rng->randint(0, static_cast<long long>(fx_list.size())))];
    if (!effect.empty() && effect != "echo") {
      // The effect may not change the chop's peak level.
      const float base = peak_abs(p.data(), p.size());
      p = _pre_fx(p, effect);
      const float peak = peak_abs(p.data(), p.size());
      if (peak > 1e-6f && base > 1e-6f) {
        const float g = static_cast<float>(static_cast<double>(base) / static_cast<double>(peak));
        for (float& s : p) s *= g;
      }
    }
    if (p.size() < 2) p = chop;

    // Fit to whole steps.
    long long k = static_cast<long long>(std::nearbyint(static_cast<double>(p.size()) / static_cast<double>(S)));
    k = std::max(1LL, std::min(k, 16 - cur));
    const auto target = static_cast<std::size_t>(k * S);
    const double ratio = static_cast<double>(p.size()) / static_cast<double>(target);
    Clip q;
    if (ratio >= 0.78 && ratio <= 1.3 && p.size() > 1) {
      q = stretch(p, target);
    } else if (ratio > 1.3) {
      q.assign(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(target));
      const std::size_t f = std::min(fd, q.size());
      const std::vector<float> ramp = linear_ramp(f);
      for (std::size_t i = 0; i < f; ++i) q[q.size() - f + i] *= ramp[f - 1 - i];
    } else {
      q = std::move(p);
    }
    if (effect == "echo") q = _apply_echo(q, sr);

    add_into(v, static_cast<std::size_t>(cur * S), q);
    cur += k;
    if (rng->random() < gap) {
      static constexpr long long extra[4] = {0, 1, 1, 2};
      cur += extra[rng->randint(0, 4)];
    }
    last = idx;
  }
  return v;
}

// ---- drop style -----------------------------------------------------------------------------

std::pair<std::string, long long> RapGen::_drop_phase() const {
  const long long cycle = drop_build + clip_bars + drop_len;
  const long long p = bar % cycle;
  if (p < drop_build) return {"build", p};
  if (p < drop_build + clip_bars) return {"clip", p - drop_build};
  return {"drop", p - drop_build - clip_bars};
}

double RapGen::build_spacing(long long k, long long b) {
  if (b == 1) return 1.0;
  static constexpr double spacings[4] = {4, 2, 1, 0.5};
  return spacings[std::min(static_cast<long long>(static_cast<double>(k) / (static_cast<double>(b) - 1.0) * 3.0), 3LL)];
}

Clip RapGen::_build_voice(long long b, double spacing) {
  const long long S = step;
  const auto n = static_cast<std::size_t>(bar_len);
  Clip voice(n, 0.0f);
  if (pieces.empty()) return voice;
  const auto count = static_cast<long long>(pieces.size());
  long long j = 0;
  if (build_random) {
    j = rng->randint(0, count);
  } else {
    const double spread = (static_cast<double>(b) + 0.5) / static_cast<double>(std::max(drop_build, 1LL)) *
                          static_cast<double>(count);
    j = std::min(static_cast<long long>(spread), count - 1);
  }
  const Clip& piece = pieces[static_cast<std::size_t>(j)];

  // The loudest of six windows of one spacing (at least one step).
  const auto w = static_cast<std::size_t>(std::max(static_cast<double>(S), spacing * static_cast<double>(S)));
  std::size_t off = 0;
  if (piece.size() > w) {
    double best = -1.0;
    for (int t = 0; t < 6; ++t) {
      const auto o = static_cast<std::size_t>(rng->randint(0, static_cast<long long>(piece.size() - w)));
      double energy = 0.0;
      for (std::size_t i = o; i < o + w; ++i) energy += static_cast<double>(piece[i]) * piece[i];
      if (energy > best) {
        best = energy;
        off = o;
      }
    }
  }
  const Clip seg = piece.size() > w ? Clip(piece.begin() + static_cast<std::ptrdiff_t>(off),
                                           piece.begin() + static_cast<std::ptrdiff_t>(off + w))
                                    : piece;

  // Each build-up bar a little faster and higher.
  const double speed = 1.0 + 0.07 * static_cast<double>(b);
  const std::size_t m = std::max<std::size_t>(static_cast<std::size_t>(static_cast<double>(seg.size()) / speed), 8);
  Clip fast(m);
  for (std::size_t i = 0; i < m; ++i) {
    const double pos = static_cast<double>(i) * static_cast<double>(seg.size() - 1) / static_cast<double>(m - 1);
    const auto k = static_cast<std::size_t>(pos);
    const double f = pos - static_cast<double>(k);
    fast[i] = k + 1 < seg.size() ? static_cast<float>(seg[k] + f * (static_cast<double>(seg[k + 1]) - seg[k])) : seg.back();
  }
  const std::size_t fd = std::min(static_cast<std::size_t>(std::max(1LL, static_cast<long long>(static_cast<double>(sr) * 0.004))), m / 2);
  const std::vector<float> ramp = linear_ramp(fd);
  for (std::size_t i = 0; i < fd; ++i) {
    fast[i] *= ramp[i];
    fast[m - fd + i] *= ramp[fd - 1 - i];
  }
  for (double st = 0.0; st < 16.0; st += spacing)
    add_into(voice, static_cast<std::size_t>(st * static_cast<double>(S)), fast);
  return voice;
}

std::pair<Clip, Clip> RapGen::_drop_bar() {
  const auto [phase, k] = _drop_phase();
  const long long S = step;
  const auto n = static_cast<std::size_t>(bar_len);

  if (phase == "clip") {
    Clip voice;
    if (drop_it && !drop_it_done) {
      drop_it_done = true;
      const std::size_t lead = static_cast<std::size_t>(static_cast<double>(sr) * 0.18);
      voice.assign(full.size() + lead + drop_it->size() + static_cast<std::size_t>(2 * S), 0.0f);
      std::copy(full.begin(), full.end(), voice.begin());
      add_into(voice, full.size() + lead, *drop_it);
    } else {
      voice.assign(full.size() + static_cast<std::size_t>(4 * S), 0.0f);
      std::copy(full.begin(), full.end(), voice.begin());
    }
    Clip beat(voice.size(), 0.0f);
    return {std::move(voice), std::move(beat)};
  }

  Clip buf(n + carry.size(), 0.0f);
  if (phase == "build") {
    const long long B = drop_build;
    const double spacing = build_spacing(k, B);
    for (double st = 0.0; st < 16.0; st += spacing)
      put(buf, snare, st, 0.25 + 0.65 * (16.0 * static_cast<double>(k) + st) / (16.0 * static_cast<double>(B)));
    if (k >= B / 2)
      for (int st : {0, 4, 8, 12}) put(buf, kick_tight, st, 0.6);
    if (riser) {
      const std::size_t from = static_cast<std::size_t>(k) * n;
      for (std::size_t i = 0; i < n && from + i < riser->size(); ++i) buf[i] += (*riser)[from + i];
    }
    Clip voice = _build_voice(k, spacing);
    if (k == B - 1) {
      // The whole last step is silent: a gap before the clip. Nothing rings on.
      const auto cut = static_cast<std::size_t>(15 * S);
      std::fill(buf.begin() + static_cast<std::ptrdiff_t>(cut), buf.end(), 0.0f);
      std::fill(voice.begin() + static_cast<std::ptrdiff_t>(cut), voice.end(), 0.0f);
      std::fill(carry.begin(), carry.end(), 0.0f);
      buf.resize(n);
      return {std::move(voice), std::move(buf)};
    }
    Clip beat = finish(buf);
    return {std::move(voice), std::move(beat)};
  }

  // Drop bar k.
  if (k == 0 && impact) put(buf, *impact, 0, 1.0);
  for (int st : {0, 4, 8, 12}) put(buf, kick, st, 0.95);
  for (int st : {4, 12}) put(buf, clap, st, 0.7);
  for (int st : {4, 12}) put(buf, snare, st, 0.5);
  for (int st : {2, 6, 10, 14}) put(buf, hat, st, 0.3);
  if (k % 2 == 1) put(buf, ohat, 14, 0.3);
  if (k == drop_len - 1)
    for (int st : {12, 13, 14, 15}) put(buf, snare, st, 0.45);

  static constexpr double moves[4] = {1.0, 1.0, 1.1892, 0.8909};
  const double f = bass_root * moves[(k / 2) % 4];
  const double w_step = 2.0 * M_PI * f / sr;
  static constexpr double rates[4] = {2, 2, 4, 1};
  const double rate = static_cast<double>(bpm) / 60.0 * rates[rng->randint(0, 4)];
  // The side-chain duck repeats every beat: one table of 4 steps.
  const auto beat = static_cast<std::size_t>(4 * S);
  std::vector<double> duck(beat);
  for (std::size_t i = 0; i < beat; ++i) duck[i] = 1.0 - 0.85 * std::exp(-16.0 * static_cast<double>(i) / sr);
  const double ph0 = wph;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / sr;
    const double ph = ph0 + 2.0 * M_PI * f * t;
    // 0.5 + 0.5 sin(x - pi/2) = 0.5 - 0.5 cos(x): a raised sine that starts each bar at 0.
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * rate * t);
    // sin(h ph) for h = 2..9 by angle addition from sin(ph), cos(ph).
    const double s1 = std::sin(ph), c1 = std::cos(ph);
    double sh = s1, ch = c1, harm = 0.0;
    for (int h = 2; h <= 9; ++h) {
      const double s = sh * c1 + ch * s1;
      ch = ch * c1 - sh * s1;
      sh = s;
      harm += sh / h;
    }
    const double bass = s1 + w * harm * 1.6;
    buf[i] += static_cast<float>(std::tanh(1.5 * bass * duck[i % beat]) * 0.75);
  }
  const double last_ph = ph0 + 2.0 * M_PI * f * (static_cast<double>(n - 1) / sr);
  wph = common::floormod(last_ph + w_step, 2.0 * M_PI);
  Clip voice = _voice();
  Clip b = finish(buf);
  return {std::move(voice), std::move(b)};
}

// ---- bar assembly ----------------------------------------------------------------------------

Clip RapGen::next_bar() {
  Clip out;
  if (style == "drop") {
    auto [v, b] = _drop_bar();
    out = std::move(v);
    const auto g = static_cast<float>(beat_vol * 0.5);
    for (std::size_t i = 0; i < out.size() && i < b.size(); ++i) out[i] += g * b[i];
  } else {
    out = _voice();
    const Clip d = _drums();
    const auto g = static_cast<float>(beat_vol);
    for (std::size_t i = 0; i < out.size() && i < d.size(); ++i) out[i] += g * d[i];
  }
  const float peak = peak_abs(out.data(), out.size());
  if (peak > 0.95f)
    for (float& v : out) v = v / peak * 0.95f;
  ++bar;
  return out;
}

Clip RapBarSource::operator()() {
  Clip b = gen_.next_bar();
  made_ += static_cast<long long>(b.size());
  if (max_samples_ && made_ >= *max_samples_) {
    const std::vector<float> ramp = linear_ramp(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) b[i] *= ramp[b.size() - 1 - i];
    last_ = true;
  }
  const auto g = static_cast<float>(vol_);
  for (float& v : b) v *= g;
  return b;
}

}  // namespace vorlix::vorlix_engine_embeddable::detail
