// The Beatloom beat-loop generator: its settings file, the synthesised drums, and the
// generator that turns one clip into an endless song one 16-step bar at a time, in the
// classic style (chopped voice over drums) or the drop style (build-up, the whole clip,
// then a drop with a wobbling bass). The loop that plays the bars lives with playback.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json_file.h"
#include "engine/effects/effects.h"

namespace vorlix::vorlix_engine_embeddable {

// ---- settings file -------------------------------------------------------------------------

// The 22 settings with their defaults, in the order the file lists them. Never changed:
// every user copies it first.
extern const common::json DEFAULT_RAP_SETTINGS;

// rap_settings.json in the data folder ("Vorlix/rap_settings.json" under the current folder
// when no data folder can be derived). Creates nothing.
std::filesystem::path _rap_cfg_path();

// All 22 settings: the defaults, with each stored member of exactly the default's JSON type
// (boolean, integer, text) taken over. A missing or damaged file gives the defaults;
// nothing is logged and nothing is thrown.
common::json load_rap_settings();

// Writes exactly the map given (indent 2, non-ASCII escaped), atomically: a temporary file
// beside it, then renamed over it. False on any failure (the old file stays whole), with the
// reason in `error` when given.
bool save_rap_settings(const common::json& cfg, std::string* error = nullptr);

// ---- drum sounds ---------------------------------------------------------------------------

// Kick: a sine falling from 162 Hz (156 with the long tail) towards 42 Hz (36), 0.34 s
// (0.65 s with the long tail).
Clip _rap_kick(int sr, bool long_tail = false);
// Snare, clap and hi-hat: noise bursts from `rng` (one run of normal values per call).
Clip _rap_snare(int sr, RandomSource& rng);
Clip _rap_clap(int sr, RandomSource& rng);
Clip _rap_hat(int sr, RandomSource& rng, bool open_hat = false);

namespace detail {

// Tempo range (lowest, highest BPM) by style, in the order "random" chooses from.
extern const std::vector<std::pair<std::string, std::pair<int, int>>> RAP_TEMPO;

// The sound splitter's parameters by chop size.
struct ChopParams {
  double piece;
  long long lim_many;
  long long lim_few;
  long long max_parts;
};
extern const std::vector<std::pair<std::string, ChopParams>> RAP_CHOP;

// The beat generator: one per loop (or preview), used by one thread at a time. Its fields
// are read directly by its own bar methods and by the tests.
class RapGen {
 public:
  // `cfg` (may be null or empty: all defaults) is merged over the defaults without checks;
  // `rng` null: a source seeded from the operating system.
  RapGen(const Clip& clip, int sr, const common::json* cfg = nullptr, std::unique_ptr<RandomSource> rng = nullptr);

  // The next bar: voice and beat mixed, peak at most 0.95; `bar` is one higher afterwards.
  Clip next_bar();

  // ---- the bar makers (public so that tests can drive one at a time) ----
  void _make_drop_sounds();
  // The first of `names` found in audio/beatloom/ of the program's folders, decoded at `sr`.
  std::optional<Clip> _load_beatloom_audio(const std::vector<std::string>& names) const;
  std::optional<Clip> _load_drop_it() const;
  // The loaded sample trimmed to its loud part, faded and normalised to 0.95; no value (and
  // "[RAP] dropit audio not found") when it is missing, shorter than 100 samples or silent.
  std::optional<Clip> _prepare_drop_it(std::optional<Clip> loaded) const;
  // The snare roll's spacing in steps for build-up bar k of b bars.
  static double build_spacing(long long k, long long b);
  // ("build" | "clip" | "drop", index within the phase) of the bar now due.
  std::pair<std::string, long long> _drop_phase() const;
  Clip _build_voice(long long b, double spacing);
  // (voice, beat) of the drop style's bar now due.
  std::pair<Clip, Clip> _drop_bar();
  Clip _drums();
  Clip _pre_fx(const Clip& p, const std::string& fx);
  Clip _voice();

  common::json cfg;
  int sr;
  std::unique_ptr<RandomSource> rng;
  std::string style;
  long long bpm = 0;
  long long step = 0;
  long long bar_len = 0;
  long long bar = 0;
  Clip carry;
  double beat_vol = 0.0;
  double bass_root = 0.0;
  Clip full;
  std::vector<Clip> pieces;
  Clip kick;
  long long drop_build = 0;
  long long drop_len = 0;
  double wph = 0.0;
  long long clip_bars = 0;
  std::optional<Clip> riser;
  std::optional<Clip> impact;
  std::optional<Clip> drop_it;
  bool drop_it_done = false;
  bool build_random = true;
  Clip kick_tight;
  Clip snare, clap, hat, ohat;
  std::vector<std::string> fx_list;
  double fx_chance = 0.0;

 private:
  // Mixes `snd` * `vol` into `buf` from sample int(step_pos * step); nothing at or past the bar.
  void put(Clip& buf, const Clip& snd, double step_pos, double vol) const;
  // Adds the carried tail, keeps this bar's tail as the next carry, returns the bar.
  Clip finish(Clip& buf);
};

// The loop's bar source: next bar of music; the final bar of a timed loop fades out.
class RapBarSource {
 public:
  RapBarSource(RapGen& gen, std::optional<long long> max_samples, double vol)
      : gen_(gen), max_samples_(max_samples), vol_(vol) {}
  Clip operator()();
  long long made() const { return made_; }
  bool last() const { return last_; }

 private:
  RapGen& gen_;
  std::optional<long long> max_samples_;
  double vol_;
  long long made_ = 0;
  bool last_ = false;
};

// The folders searched for the program's Beatloom sounds: the program's own resources
// (found from the running executable), never the working folder.
std::vector<std::filesystem::path> beatloom_base_folders();

// The first of `names` below <base>/audio/beatloom/ of the first of `bases` that holds a
// readable one, decoded at `sample_rate` and no longer than ten seconds; a file that cannot
// be read (or is longer) is told on a line and the search goes on.
std::optional<Clip> first_sound(const std::vector<std::filesystem::path>& bases, const std::vector<std::string>& names,
                                int sample_rate);

}  // namespace detail

}  // namespace vorlix::vorlix_engine_embeddable
