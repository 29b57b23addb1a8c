// The Beatloom's synthesised drums, the drop style's riser and impact, and the recorded
// drop-it sample that comes with the program.
#include "engine/beatloom/beatloom.h"
#include "engine/effects/effects_internal.h"

#include "engine/audio_decode.h"
#include "engine/log.h"
#include "platform/program_resources.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace vorlix::vorlix_engine_embeddable {

namespace {

std::size_t length_of(int sr, double seconds) { return static_cast<std::size_t>(static_cast<double>(sr) * seconds); }

// count standard-normal values in one run from the source.
std::vector<double> normals(RandomSource& rng, std::size_t count) {
  std::vector<double> g(count);
  for (double& v : g) v = rng.normal();
  return g;
}

// First difference of the values as 32-bit floats, peak-normalised.
std::vector<float> first_diff_noise(RandomSource& rng, std::size_t n) {
  const std::vector<double> g = normals(rng, n + 1);
  std::vector<float> d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<float>(g[i + 1] - g[i]);
  const float p = std::max(detail::peak_abs(d.data(), n), 0.000001f);
  for (float& v : d) v /= p;
  return d;
}

}  // namespace

Clip _rap_kick(int sr, bool long_tail) {
  const std::size_t n = length_of(sr, long_tail ? 0.65 : 0.34);
  const double base = long_tail ? 36.0 : 42.0;
  const double decay = long_tail ? 3.5 : 8.0;
  Clip out(n);
  double phase_sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / sr;
    phase_sum += base + 120.0 * std::exp(-30.0 * t);
    out[i] = static_cast<float>(std::sin(2.0 * M_PI * phase_sum / sr) * std::exp(-decay * t));
  }
  return out;
}

Clip _rap_snare(int sr, RandomSource& rng) {
  const std::size_t n = length_of(sr, 0.22);
  const std::vector<float> noise = first_diff_noise(rng, n);
  Clip out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / sr;
    out[i] = static_cast<float>(noise[i] * std::exp(-20.0 * t) * 0.75 +
                                std::sin(2.0 * M_PI * 185.0 * t) * std::exp(-28.0 * t) * 0.5);
  }
  return out;
}

Clip _rap_clap(int sr, RandomSource& rng) {
  const std::size_t n = length_of(sr, 0.2);
  const std::vector<float> noise = first_diff_noise(rng, n);
  std::vector<double> env(n);
  for (std::size_t i = 0; i < n; ++i) env[i] = std::exp(-28.0 * static_cast<double>(i) / sr);
  for (double offset : {0.012, 0.024}) {
    const std::size_t start = length_of(sr, offset);
    for (std::size_t i = start; i < n; ++i) env[i] += 0.8 * std::exp(-28.0 * static_cast<double>(i - start) / sr);
  }
  Clip out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(noise[i] * env[i] * 0.6);
  return out;
}

Clip _rap_hat(int sr, RandomSource& rng, bool open_hat) {
  const std::size_t n = length_of(sr, open_hat ? 0.2 : 0.045);
  const std::vector<double> g = normals(rng, n + 2);
  std::vector<float> f(g.size());
  for (std::size_t i = 0; i < g.size(); ++i) f[i] = static_cast<float>(g[i]);
  std::vector<float> d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = f[i + 2] - 2.0f * f[i + 1] + f[i];
  const float p = std::max(detail::peak_abs(d.data(), n), 0.000001f);
  const double decay = open_hat ? 14.0 : 85.0;
  Clip out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<float>(static_cast<double>(d[i] / p) * std::exp(-decay * static_cast<double>(i) / sr));
  return out;
}

namespace detail {

void RapGen::_make_drop_sounds() {
  // Riser: an exponential sweep 150 Hz -> ~3 kHz with brightened hiss, growing with the
  // square of the position over the whole build-up.
  const auto n = static_cast<std::size_t>(bar_len);
  const std::size_t total = static_cast<std::size_t>(drop_build) * n;
  {
    const std::vector<double> g = normals(*rng, total + 1);
    Clip r(total);
    double phase_sum = 0.0;
    for (std::size_t i = 0; i < total; ++i) {
      const double prog = static_cast<double>(i) / static_cast<double>(total);
      phase_sum += 150.0 * std::pow(10.0, 1.3 * prog);
      const double tone = std::sin(2.0 * M_PI * phase_sum / sr);
      const double hiss = g[i + 1] - g[i];
      r[i] = static_cast<float>((0.45 * tone + 0.35 * hiss) * prog * prog * 0.55);
    }
    riser = std::move(r);
  }
  // Impact: a low sine falling from 94 Hz towards 34 Hz with a short crash.
  const std::size_t m = length_of(sr, 0.65);
  const std::vector<double> h = normals(*rng, m + 1);
  Clip im(m);
  double phase_sum = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const double ti = static_cast<double>(i) / sr;
    phase_sum += 34.0 + 60.0 * std::exp(-9.0 * ti);
    const double boom = std::sin(2.0 * M_PI * phase_sum / sr) * std::exp(-3.2 * ti);
    const double crash = (h[i + 1] - h[i]) * std::exp(-9.0 * ti) * 0.35;
    im[i] = static_cast<float>(boom * 1.1 + crash);
  }
  impact = std::move(im);
}

namespace {

std::filesystem::path resolved(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  if (ec) return p;
  std::filesystem::path canon = std::filesystem::weakly_canonical(abs, ec);
  return ec ? abs : canon;
}

// Where the program's resources lie (installed, beside the executable or, for a program run
// from its build, the source tree's).
std::filesystem::path program_resources() {
  const std::filesystem::path& folder = platform::program_resources_folder();
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) ? resolved(folder) : std::filesystem::path();
}

// The loop's sounds last about a second; a file far longer is not one of them and is not
// decoded past ten.
std::size_t max_sound_frames(int sample_rate) { return 10 * static_cast<std::size_t>(std::max(sample_rate, 1)); }

}  // namespace

std::vector<std::filesystem::path> beatloom_base_folders() {
  // Only the program's own resources: never the working folder, nor the folder of the name it
  // was started by (a bare name found through PATH, or a link, names a folder not its own).
  const std::filesystem::path own = program_resources();
  if (own.empty()) return {};
  return {own};
}

std::optional<Clip> first_sound(const std::vector<std::filesystem::path>& bases, const std::vector<std::string>& names,
                                int sample_rate) {
  for (const auto& base : bases) {
    for (const auto& name : names) {
      const std::filesystem::path path = base / "audio" / "beatloom" / name;
      std::error_code ec;
      if (!std::filesystem::exists(path, ec)) continue;
      try {
        return audio_decode::decode_audio(path.string(), sample_rate, max_sound_frames(sample_rate));
      } catch (const std::exception& e) {
        print_line("[RAP] could not read " + path.filename().string() + ": " + e.what());
      }
    }
  }
  return std::nullopt;
}

std::optional<Clip> RapGen::_load_beatloom_audio(const std::vector<std::string>& names) const {
  return first_sound(beatloom_base_folders(), names, sr);
}

std::optional<Clip> RapGen::_load_drop_it() const {
  try {
    return _prepare_drop_it(_load_beatloom_audio({"dropit.mp3", "dropit.wav"}));
  } catch (const std::exception& e) {
    print_line(std::string("[RAP] dropit audio not used: ") + e.what());
  } catch (...) {
    print_line("[RAP] dropit audio not used: unknown error");
  }
  return std::nullopt;
}

std::optional<Clip> RapGen::_prepare_drop_it(std::optional<Clip> loaded) const {
  {
    // A file of pure silence cannot be normalised: it counts as missing.
    const float peak = loaded ? detail::peak_abs(loaded->data(), loaded->size()) : 0.0f;
    if (!loaded || loaded->size() < 100 || !(peak > 0.0f)) {
      print_line("[RAP] dropit audio not found");
      return std::nullopt;
    }
    const Clip& a = *loaded;
    // Trim to 10 ms before the first and 60 ms after the last sample above 3 % of the peak.
    const float loud = 0.03f * peak;
    std::size_t first = a.size(), last = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::fabs(a[i]) > loud) {
        first = std::min(first, i);
        last = i;
      }
    }
    Clip x;
    if (first < a.size()) {
      const std::size_t pre = length_of(sr, 0.01), post = length_of(sr, 0.06);
      const std::size_t from = first > pre ? first - pre : 0;
      const std::size_t to = std::min(last + post, a.size());
      x.assign(a.begin() + static_cast<std::ptrdiff_t>(from), a.begin() + static_cast<std::ptrdiff_t>(to));
    } else {
      x = a;
    }
    const std::size_t fd = std::min(length_of(sr, 0.01), x.size() / 2);
    const std::vector<float> ramp = detail::linear_ramp(fd);
    for (std::size_t i = 0; i < fd; ++i) {
      x[i] *= ramp[i];
      x[x.size() - fd + i] *= ramp[fd - 1 - i];
    }
    const float p = detail::peak_abs(x.data(), x.size());
    if (!(p > 0.0f)) {
      print_line("[RAP] dropit audio not found");
      return std::nullopt;
    }
    for (float& v : x) v = static_cast<float>(static_cast<double>(v) / p * 0.95);
    return x;
  }
}

}  // namespace detail

}  // namespace vorlix::vorlix_engine_embeddable
