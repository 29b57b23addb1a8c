// The effects of the effect table: wobble, echo, robot and stutter (scramble lives in
// effects_scramble.cpp), and the table itself.
#include "engine/effects/effects.h"
#include "engine/effects/effects_internal.h"

#include "common/json_file.h"
#include "common/pyformat.h"
#include "common/threads.h"
#include "engine/setting_checks.h"
#include "platform/app_data_dir.h"


#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace vorlix::vorlix_engine_embeddable {

// Turns a clip into a changed copy and finds the function for an effect by its name. A name goes
// through fx_func to a plain function pointer taking a clip and its sample rate, and the input
// clip is never written to. The wobble first reads its settings here, falling back to the built-in
// rate and depth when the folder, the file or a JSON object is missing, and then runs wobble_with
// on them. Echo, robot and stutter work directly on the samples and lower the result only if its
// peak passes 0.95, while the wobble also raises quiet results to that peak.
WobbleSettings read_wobble_settings() {
  const WobbleSettings defaults;
  const auto dir = platform::app_data_dir();
  if (!dir) return defaults;
  const std::filesystem::path path = *dir / "wobble_settings.json";
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return defaults;
  common::JsonReadResult r = common::read_json_file(path);
  if (!r.value || !r.value->is_object()) return defaults;
  // Held to the dialog's sliders as the dialog holds them (a hand-edited file can hold
  // anything; a depth of 100 semitones would make each 40-ms piece hundreds of times
  // longer), so what the dialog shows is what plays.
  common::json obj = std::move(*r.value);
  hold_to_rules(obj, wobble_settings_rules());
  // Each key falls back on its own: a file holding only wobble_depth still plays at the default
  // 5.0 Hz.
  const auto value = [&obj](const char* key, double fallback) {
    const auto it = obj.find(key);
    return it == obj.end() ? fallback : it->get<double>();
  };
  return WobbleSettings{value("wobble_rate_hz", defaults.rate_hz), value("wobble_depth", defaults.depth)};
}

Clip wobble_with(const Clip& audio, int sr, const WobbleSettings& settings) {
  // 25 Hz is the lowest rate that gives a piece of one sample (25 * 0.04 = 1). At 24 the piece
  // length would be 0, which breaks the reserve division and keeps the loop below from advancing.
  if (sr < 25) throw std::invalid_argument("sample rate too low for the wobble");
  if (audio.empty()) throw std::invalid_argument("need at least one array to concatenate");
  const std::size_t n = audio.size();
  const auto chunk_size = static_cast<std::size_t>(static_cast<double>(sr) * 0.04);

  struct Chunk {
    std::size_t pos, len;
    double target;  // 0: appended unchanged
    Clip out;
  };
  std::vector<Chunk> chunks;
  chunks.reserve(n / chunk_size + 1);
  for (std::size_t pos = 0; pos < n; pos += chunk_size) {
    const std::size_t len = std::min(chunk_size, n - pos);
    double target = 0.0;
    // A last piece of under 4 samples keeps target 0 and is copied as it is.
    if (len >= 4) {
      const double t = static_cast<double>(pos) / sr;
      const double s = settings.depth * std::sin(2.0 * M_PI * settings.rate_hz * t);
      const double factor = std::pow(2.0, s / 12.0);
      // A higher target rate yields more samples, which sound longer and lower at the unchanged
      // playback rate. With the defaults at 48000 Hz, the second piece starts at 0.04 s, so s is
      // about 4.28 semitones, the target about 61460 Hz, and 1920 samples become about 2458. The
      // floor of 1.0 is the lowest rate soxr_oneshot_hq accepts and keeps the target apart from
      // the 0 marker.
      target = std::max(1.0, std::trunc(static_cast<double>(sr) * factor));
    }
    chunks.push_back(Chunk{pos, len, target, {}});
  }

  // Every piece is converted on its own, so the pieces can be shared among a few workers.
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // fetch_add hands each index to one worker, so no two threads write the same chunk and the
    // outputs need no lock.
    for (std::size_t i = next.fetch_add(1); i < chunks.size(); i = next.fetch_add(1)) {
      Chunk& c = chunks[i];
      const float* in = audio.data() + c.pos;
      if (c.target > 0.0) {
        try {
          c.out = detail::soxr_oneshot_hq(in, c.len, sr, c.target);
          continue;
        } catch (const std::exception&) {
          // this piece keeps its own pitch and length
        }
      }
      c.out.assign(in, in + c.len);
    }
  };
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  // Under 32 pieces, about 1.28 s, the calling thread does all the work; beyond that it gets one
  // helper per 32 pieces, up to 7 and never more than the other cores.
  const std::size_t helpers = std::min<std::size_t>({hw - 1, 7, chunks.size() / 32});
  std::vector<std::shared_ptr<common::ThreadHandle>> threads;
  for (std::size_t h = 0; h < helpers; ++h) threads.push_back(common::start_thread("Wobble", work));
  work();
  // The helpers use chunks and next by reference, so they must end before the outputs are read and
  // before this function returns.
  for (auto& t : threads) t->join();

  std::size_t total = 0;
  for (const Chunk& c : chunks) total += c.out.size();
  Clip out;
  out.reserve(total);
  for (const Chunk& c : chunks) out.insert(out.end(), c.out.begin(), c.out.end());
  detail::scale_to_peak(out, 0.95);
  return out;
}

Clip _apply_wobble(const Clip& audio, int sr) { return wobble_with(audio, sr, read_wobble_settings()); }

Clip _apply_echo(const Clip& audio, int sr) {
  const std::size_t n = audio.size();
  if (n < 2) return audio;
  const auto d = static_cast<std::size_t>(static_cast<double>(sr) * 0.18);
  // The last repeat starts at 3 * d and ends exactly at the buffer's end. One second at 48000 Hz
  // has d = 8640 and grows to 73920 samples.
  Clip out(n + 3 * d, 0.0f);
  for (std::size_t i = 0; i < n; ++i) out[i] += audio[i];
  const float gains[3] = {0.5f, 0.28f, 0.14f};
  for (std::size_t k = 1; k <= 3; ++k) {
    float* dst = out.data() + k * d;
    const float g = gains[k - 1];
    for (std::size_t i = 0; i < n; ++i) dst[i] += g * audio[i];
  }
  // Where the clip and its repeats overlap, the sum can reach 1.92 times the input peak.
  detail::limit_peak(out, 0.95);
  return out;
}

Clip _apply_robot(const Clip& audio, int sr) {
  const std::size_t n = audio.size();
  if (n < 2) return audio;
  Clip out(n);
  const double w = 2.0 * M_PI * 55.0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto mod = static_cast<float>(std::sin(w * (static_cast<double>(i) / sr)));
    const float x = audio[i];
    // The gain swings between 1.0 and -0.4, so the result is never louder than the input.
    out[i] = 0.3f * x + (0.7f * x) * mod;
  }
  detail::limit_peak(out, 0.95);
  return out;
}

namespace detail {

// The stutter on an interleaved clip: the head of every block that is longer than two
// heads is played three extra times, faded, before the block. Returns the input
// unchanged when it is under half a block or the fade would be under one frame.
std::vector<float> stutter_frames(const std::vector<float>& x, std::size_t channels, int sr, bool min_one_frame_fade,
                                  bool& changed) {
  changed = false;
  const std::size_t n = channels ? x.size() / channels : 0;
  const auto blk = static_cast<long long>(static_cast<double>(sr) * 0.4);
  const auto sl = static_cast<long long>(static_cast<double>(sr) * 0.06);
  auto fd = static_cast<long long>(static_cast<double>(sr) * 0.004);
  if (min_one_frame_fade) fd = std::max(fd, 1LL);
  // At 48000 Hz a block is 19200 frames, a head 2880 and a fade 192, so clips under 9600 frames
  // come back as they are. Without min_one_frame_fade, rates below 250 Hz give a fade of 0 frames
  // and also end here.
  if (static_cast<long long>(n) < blk / 2 || fd < 1 || blk < 1) return x;
  const std::vector<float> ramp = linear_ramp(static_cast<std::size_t>(fd));
  const auto head = static_cast<std::size_t>(sl);
  const auto f = static_cast<std::size_t>(fd);
  std::vector<float> out;
  // Full blocks grow by 3 * 2880 / 19200, or 45 percent, at 48000 Hz; the extra three heads cover
  // a shorter last block.
  out.reserve(x.size() + x.size() / 2 + 3 * head * channels);
  std::vector<float> sn;
  for (std::size_t i = 0; i < n; i += static_cast<std::size_t>(blk)) {
    const std::size_t end = std::min(i + static_cast<std::size_t>(blk), n);
    const std::size_t len = end - i;
    const float* b = x.data() + i * channels;
    if (len > 2 * head) {
      sn.assign(b, b + head * channels);
      // Keeps the fade indices inside the head if the head is shorter than the fade.
      const std::size_t nf = std::min(f, head);
      for (std::size_t k = 0; k < nf; ++k) {
        for (std::size_t c = 0; c < channels; ++c) {
          sn[k * channels + c] *= ramp[k];
          // The ramp runs backward here, so every repeat ends on 0 just as it starts on 0, and the
          // copies join without a click.
          sn[(head - nf + k) * channels + c] *= ramp[nf - 1 - k];
        }
      }
      for (int r = 0; r < 3; ++r) out.insert(out.end(), sn.begin(), sn.end());
    }
    out.insert(out.end(), b, b + len * channels);
  }
  changed = true;
  return out;
}

}  // namespace detail

Clip _apply_stutter(const Clip& audio, int sr) {
  bool changed = false;
  Clip out = detail::stutter_frames(audio, 1, sr, false, changed);
  // An unchanged clip skips the limit and keeps its samples exactly, even above 0.95.
  if (changed) detail::limit_peak(out, 0.95);
  return out;
}

// ---- the effect table -------------------------------------------------------------------

namespace detail {

const std::vector<std::pair<std::string, FxFunc>> FX_FUNCS = {
    {"echo", &_apply_echo},
    {"robot", &_apply_robot},
    {"wobble", &_apply_wobble},
    {"stutter", &_apply_stutter},
    {"scramble", static_cast<FxFunc>(&_apply_scramble)},
};

const std::vector<std::pair<std::string, std::string>> FX_LABELS = {
    {"echo", "Echo"},       {"robot", "Robot"},       {"wobble", "Wobble"},
    {"stutter", "Stutter"}, {"scramble", "Scramble"}, {"rap", "Beatloom"},
};

// Every name here has an entry in FX_FUNCS; wobble has one too but is not in this list.
const std::vector<std::string> NEW_FX = {"echo", "robot", "stutter", "scramble"};

// The match is exact and case-sensitive: "echo" is found, the label "Echo" is not. Callers must
// test for nullptr before calling the result.
FxFunc fx_func(const std::string& name) {
  for (const auto& [key, fn] : FX_FUNCS)
    if (key == name) return fn;
  return nullptr;
}

std::string fx_label(const std::string& name) {
  for (const auto& [key, label] : FX_LABELS)
    if (key == name) return label;
  return {};
}

}  // namespace detail

}  // namespace vorlix::vorlix_engine_embeddable
