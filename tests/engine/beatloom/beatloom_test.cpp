// The Beatloom generator: settings file, drums, set-up, classic and drop bars, assembly.
#include "engine/beatloom/beatloom.h"

#include "engine/engine_state.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include "test_paths.h"

using namespace vorlix::vorlix_engine_embeddable;
using vorlix::common::json;
using detail::RapGen;
namespace fs = std::filesystem;

namespace {

// Fixes each chance in the generator: 0.0 takes the optional hits and 0.99 takes none. The draw
// count lets a test prove that a path used no randomness.
struct ConstantRandom : RandomSource {
  explicit ConstantRandom(double v) : v(v) {}
  double random() override {
    ++draws;
    return v;
  }
  double v;
  int draws = 0;
};

// Normal values +1, -1, +1, ... (uniform draws fixed).
struct AlternatingRandom : RandomSource {
  double random() override { return 0.5; }
  double normal() override { return (k++ % 2) ? -1.0 : 1.0; }
  int k = 0;
};

// Largest absolute sample; an empty clip gives 0, so silence and emptiness look the same to the
// callers.
float peak(const Clip& c) {
  float p = 0;
  for (float v : c) p = std::max(p, std::fabs(v));
  return p;
}

// Sine at 48000 samples a second, the rate most tests hand to the generator. tone(0.1, ...) has
// 4800 samples.
Clip tone(double seconds, double amp, double freq = 300.0) {
  Clip c(static_cast<std::size_t>(seconds * 48000));
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<float>(amp * std::sin(2 * M_PI * freq * i / 48000.0));
  return c;
}

// Speech-like: bursts of 0.3 s with 0.2-s pauses.
Clip words(double seconds) {
  // Silences the last 0.2 s of each half second, so words(3) holds six bursts. The chop test
  // counts on that number.
  Clip c = tone(seconds, 0.6);
  for (std::size_t i = 0; i < c.size(); ++i)
    if (std::fmod(i / 48000.0, 0.5) >= 0.3) c[i] = 0.0f;
  return c;
}

// The JSON object keeps the order in which the pairs are added, which the file-format checks
// depend on.
json settings(std::initializer_list<std::pair<const char*, json>> kv) {
  json j = json::object();
  for (const auto& [k, v] : kv) j[k] = v;
  return j;
}

// Equal seeds give equal draws. Several tests build two generators from one seed and compare them,
// so both must draw in the same order.
std::unique_ptr<RandomSource> seeded(std::uint64_t s) { return std::make_unique<SystemRandom>(s); }

// Gives each settings test an empty application-data folder of its own, so the user's real
// settings file is neither read nor written.
class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template must be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/vorlix_rap_XXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("APPDATA", root_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path file() const { return root_ / "Vorlix" / "rap_settings.json"; }
  void write(const std::string& text) {
    // Loading creates no folder, so the test has to make it before it can place a file there.
    fs::create_directories(file().parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next load. Binary mode keeps the bytes as given.
    std::ofstream(file(), std::ios::binary) << text;
  }
  fs::path root_;
};

}  // namespace

// ---- settings file ---------------------------------------------------------------------------

TEST_F(DataFolder, NoFileGivesDefaultsAndCreatesNothing) {
  EXPECT_EQ(_rap_cfg_path(), file());
  EXPECT_EQ(load_rap_settings(), DEFAULT_RAP_SETTINGS);
  EXPECT_FALSE(fs::exists(file()));
  // A setting added to or removed from the defaults has to be reflected in this count and in the
  // one in the next test.
  EXPECT_EQ(DEFAULT_RAP_SETTINGS.size(), 22u);
  EXPECT_EQ(DEFAULT_RAP_SETTINGS.begin().key(), "beat_style");
  EXPECT_EQ((--DEFAULT_RAP_SETTINGS.end()).key(), "drop_voice");
}

// Each case checks one member. A value of the wrong type gives the default, a number out of range
// is held to the nearest end, and a file that does not parse as an object gives the defaults
// throughout. The type test is strict: 80.0 is not an integer and 1 is not a switch.
TEST_F(DataFolder, StoredMembersOfTheDefaultsTypeAreTaken) {
  struct Case {
    std::string file;
    const char* key;
    json expect;
  };
  const Case cases[] = {
      {R"({"beat_volume": 80.0})", "beat_volume", 50},
      {R"({"beat_volume": true})", "beat_volume", 50},
      {R"({"tempo_auto": 1})", "tempo_auto", true},
      {R"({"beat_volume": 500})", "beat_volume", 100},  // held to the slider's end
      {R"({"tempo_bpm": 20})", "tempo_bpm", 60},
      {R"({"beat_style": "disco"})", "beat_style", "disco"},
      {R"({"chop_size": 3})", "chop_size", "normal"},
      {R"({"endless": false, "volume_knob": 7})", "endless", false},
      {R"({"endless": "false"})", "endless", false},  // a switch written as text
      {R"({"tempo_auto": "off"})", "tempo_auto", false},
      {R"({"random_order": "maybe"})", "random_order", true},  // unreadable: the default
      {R"([1, 2, 3])", "beat_style", "classic"},
      {"\xEF\xBB\xBF{\"endless\": false}", "endless", true},
      {R"({"endless": false, "beat_vol)", "endless", true},  // torn
  };
  for (const Case& c : cases) {
    write(c.file);
    const json got = load_rap_settings();
    // The result has the default keys whatever the file holds: absent ones are filled in and
    // unknown ones such as volume_knob are dropped. A style such as "disco" does pass, because the
    // loader checks its type and not its name.
    EXPECT_EQ(got.size(), 22u) << c.file;
    EXPECT_EQ(got.at(c.key), c.expect) << c.file;
    EXPECT_FALSE(got.contains("volume_knob"));
  }
}

TEST_F(DataFolder, SaveWritesTheMapAsGivenAndLoadReadsItBack) {
  json cfg = load_rap_settings();
  cfg["beat_style"] = "drop";
  cfg["tempo_bpm"] = 120;
  ASSERT_TRUE(save_rap_settings(cfg));
  EXPECT_EQ(load_rap_settings(), cfg);
  std::ifstream in(file(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fixes the layout: two-space indentation, keys in the order of the map, and no newline after
  // the closing brace.
  EXPECT_EQ(text.rfind("{\n  \"beat_style\": \"drop\",\n  \"beat_volume\": 50,\n", 0), 0u) << text;
  EXPECT_EQ(text.back(), '}');

  // Exactly the map given: nothing added, unknown keys kept.
  ASSERT_TRUE(save_rap_settings(settings({{"zeta", 1}, {"endless", false}})));
  // Read with the plain JSON reader, because load_rap_settings would fill in the defaults and drop
  // zeta, hiding what was really written.
  EXPECT_EQ(vorlix::common::read_json_file(file()).value->dump(), R"({"zeta":1,"endless":false})");

  // A map that cannot be written as JSON (text that is not UTF-8) leaves the old file whole.
  ASSERT_FALSE(save_rap_settings(settings({{"beat_style", "\xff\xfe"}})));
  // The bytes FF FE cannot occur in UTF-8. The save must fail before the existing file is
  // replaced, so the earlier content still reads back.
  EXPECT_EQ(vorlix::common::read_json_file(file()).value->dump(), R"({"zeta":1,"endless":false})");
  // No temporary file is left behind.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(file().parent_path())) ++files;
  EXPECT_EQ(files, 1u);
}

// ---- drums -----------------------------------------------------------------------------------

TEST(RapDrums, LengthsFirstSamplesAndNoise) {
  SystemRandom rng(5);
  // Lengths follow from the rate: 0.34 s * 48000 = 16320 for the short kick and 0.65 s * 48000 =
  // 31200 for the long one.
  EXPECT_EQ(_rap_kick(48000).size(), 16320u);
  EXPECT_EQ(_rap_kick(48000, true).size(), 31200u);
  EXPECT_EQ(_rap_snare(48000, rng).size(), 10560u);
  EXPECT_EQ(_rap_clap(48000, rng).size(), 9600u);
  EXPECT_EQ(_rap_hat(48000, rng).size(), 2160u);
  EXPECT_EQ(_rap_hat(48000, rng, true).size(), 9600u);

  const Clip kick = _rap_kick(48000);
  // The phase is advanced before the first sine is taken, so the first sample is about 0.0212 and
  // not 0.
  EXPECT_FLOAT_EQ(kick[0], static_cast<float>(std::sin(2 * M_PI * 162 / 48000)));
  EXPECT_FLOAT_EQ(_rap_kick(48000, true)[0], static_cast<float>(std::sin(2 * M_PI * 156 / 48000)));
  // The last sample lies at 16319 / 48000 = 0.33998 s, where a decay of exp(-8t) leaves at most
  // about 0.066.
  EXPECT_LT(std::fabs(kick.back()), std::exp(-8 * 0.33998) + 1e-6);

  // Alternating normal values: the hats' second difference is +-4 everywhere, normalised to +-1.
  AlternatingRandom alt;
  EXPECT_FLOAT_EQ(std::fabs(_rap_hat(48000, alt)[0]), 1.0f);
  AlternatingRandom alt2;
  // A fresh source restarts the alternation. The absolute value is compared because the sign
  // depends on where the series starts.
  EXPECT_FLOAT_EQ(std::fabs(_rap_hat(48000, alt2, true)[0]), 1.0f);

  const Clip s1 = _rap_snare(48000, rng), s2 = _rap_snare(48000, rng);
  // Two snares from one source must differ, since the noise is drawn anew for each call.
  EXPECT_NE(s1, s2);
  EXPECT_NE(s1.back(), 0.0f);
}

// ---- set-up --------------------------------------------------------------------------------

TEST(RapGenSetup, DefaultsTablesAndClamps) {
  // A null settings pointer means the defaults, including automatic tempo, which in classic style
  // picks a BPM from 88 to 105.
  RapGen g(words(3), 48000, nullptr, seeded(1));
  EXPECT_EQ(g.style, "classic");
  EXPECT_GE(g.bpm, 88);
  EXPECT_LE(g.bpm, 105);
  // A step is a sixteenth note, a quarter of a beat, cut down to whole samples. At 96 BPM that is
  // 48000 * 60 / 96 / 4 = 7500, and a bar of 16 steps has 120000.
  EXPECT_EQ(g.step, static_cast<long long>(48000 * 60.0 / g.bpm / 4));
  EXPECT_EQ(g.bar_len, 16 * g.step);
  // The carry holds what rings past the end of a bar. Its 33600 samples exceed the longest drum
  // sound checked here, the 31200-sample kick, so even a hit on the last sample fits.
  EXPECT_EQ(g.carry.size(), 33600u);
  EXPECT_DOUBLE_EQ(g.beat_vol, 0.5);
  EXPECT_TRUE(g.fx_list.empty());
  EXPECT_EQ(g.kick.size(), 16320u);
  EXPECT_EQ(g.kick_tight.size(), 9600u);
  // The tight kick is shorter than the normal one and must end at zero, or cutting it off would
  // click.
  EXPECT_EQ(g.kick_tight.back(), 0.0f);
  EXPECT_FALSE(g.riser || g.impact || g.drop_it);
  EXPECT_EQ(g.clip_bars, 0);

  // The build and drop lengths are filled in for classic style too, so the table can check all the
  // limits without switching style.
  struct Case {
    json cfg;
    long long bpm, step, build, drop;
    double vol, chance;
  };
  const Case cases[] = {
      {settings({{"tempo_auto", false}, {"tempo_bpm", 40}}), 60, 12000, 3, 8, 0.5, 0.4},
      {settings({{"tempo_auto", false}, {"tempo_bpm", 500}, {"beat_volume", 150}, {"fx_chance", -20}}), 180, 4000, 3, 8,
       1.0, 0.0},
      {settings({{"tempo_auto", false}, {"beat_volume", -20}, {"fx_chance", 250}, {"drop_build_len", 0}, {"drop_len", 2}}),
       96, 7500, 1, 4, 0.0, 1.0},
      {settings({{"tempo_auto", false}, {"drop_build_len", 12}, {"drop_len", 40}}), 96, 7500, 8, 16, 0.5, 0.4},
  };
  for (const Case& c : cases) {
    // Percentages become fractions and are held to 0..1, so 250 gives 1.0 and -20 gives 0.0. The
    // tempo is held to 60..180 before the step is derived: 500 becomes 180, and 48000 * 60 / 180 /
    // 4 = 4000.
    RapGen gen(Clip{}, 48000, &c.cfg, seeded(2));
    EXPECT_EQ(gen.bpm, c.bpm) << c.cfg.dump();
    EXPECT_EQ(gen.step, c.step) << c.cfg.dump();
    EXPECT_EQ(gen.drop_build, c.build) << c.cfg.dump();
    EXPECT_EQ(gen.drop_len, c.drop) << c.cfg.dump();
    EXPECT_DOUBLE_EQ(gen.beat_vol, c.vol) << c.cfg.dump();
    EXPECT_DOUBLE_EQ(gen.fx_chance, c.chance) << c.cfg.dump();
  }

  const json drop = settings({{"beat_style", "drop"}});
  RapGen d(Clip{}, 48000, &drop, seeded(3));
  // In drop style the automatic tempo is a fixed 128 BPM: 48000 * 60 / 128 / 4 = 5625 samples a
  // step and 90000 a bar.
  EXPECT_EQ(d.bpm, 128);
  EXPECT_EQ(d.step, 5625);
  EXPECT_EQ(d.bar_len, 90000);
  EXPECT_EQ(d.kick.size(), 31200u);
  // Even an empty clip takes up one bar, so the cycle keeps its clip phase.
  EXPECT_EQ(d.clip_bars, 1);
  ASSERT_TRUE(d.riser && d.impact);
  // The riser spans the whole build-up, which is three bars by default.
  EXPECT_EQ(d.riser->size(), 3u * 90000u);
  EXPECT_EQ(d.impact->size(), 31200u);
  EXPECT_EQ((*d.riser)[0], 0.0f);
  EXPECT_TRUE(std::isfinite((*d.impact)[0]));

  const json fx = settings({{"fx_reverse", true}, {"fx_echo", true}});
  // The settings name reverse first, yet echo comes first in the list: the order is the
  // generator's own and not that of the settings.
  EXPECT_EQ(RapGen(Clip{}, 48000, &fx, seeded(4)).fx_list, (std::vector<std::string>{"echo", "reverse"}));
  const json odd = settings({{"beat_style", "polka"}});
  // The loader lets an unknown style name through, so the generator has to fall back to classic
  // itself.
  EXPECT_EQ(RapGen(Clip{}, 48000, &odd, seeded(4)).style, "classic");
}

// With 60 fair choices about 30 are expected, with a standard deviation near 3.9, so 16 to 44
// leaves ample room. The seeds are fixed, so the outcome does not change from run to run.
TEST(RapGenSetup, RandomStyleIsAFairChoice) {
  const json cfg = settings({{"beat_style", "random"}});
  int drops = 0;
  for (std::uint64_t s = 0; s < 60; ++s) drops += RapGen(Clip{}, 48000, &cfg, seeded(100 + s)).style == "drop";
  EXPECT_GT(drops, 15);
  EXPECT_LT(drops, 45);
}

TEST(RapGenSetup, ClipNormalisingAndChops) {
  RapGen empty(Clip{}, 48000, nullptr, seeded(1));
  // An empty clip must yield no pieces at all; _voice depends on this to give silence.
  EXPECT_TRUE(empty.full.empty());
  EXPECT_TRUE(empty.pieces.empty());

  RapGen short_clip(tone(0.3, 0.5), 48000, nullptr, seeded(1));
  ASSERT_EQ(short_clip.pieces.size(), 1u);  // under 0.4 s: the whole clip, faded
  EXPECT_EQ(short_clip.pieces[0].size(), 14400u);
  // Normalising brings the peak to 0.85, here up from 0.5.
  EXPECT_FLOAT_EQ(peak(short_clip.full), 0.85f);
  EXPECT_EQ(short_clip.pieces[0].back(), 0.0f);

  Clip tiny(500, 0.25f);
  RapGen t(tiny, 48000, nullptr, seeded(1));
  ASSERT_EQ(t.pieces.size(), 1u);
  // The constant 0.25 is scaled by 3.4 to 0.85. A fade would have pulled the first sample to zero,
  // so this sample shows that none was applied.
  EXPECT_FLOAT_EQ(t.pieces[0][0], 0.85f);  // no fades on 500 samples

  Clip faint(48000, 0.0000005f);
  // Near silence is returned unchanged. Raising 0.0000005 to 0.85 would take a gain of 1.7 million
  // and turn noise into full volume.
  EXPECT_EQ(RapGen(faint, 48000, nullptr, seeded(1)).full, faint);

  const Clip speech = words(3);
  RapGen normal(speech, 48000, nullptr, seeded(1));
  const json unknown = settings({{"chop_size", "huge"}});
  // The same clip and seed are used for both generators, so a difference in the pieces could come
  // only from the unknown chop size, which must act like the default.
  RapGen fallback(speech, 48000, &unknown, seeded(1));
  EXPECT_EQ(fallback.pieces, normal.pieces);
  EXPECT_EQ(normal.pieces.size(), 6u);  // six words
  for (const Clip& p : normal.pieces) {
    // Chops are placed back to back on the grid, so each one has to start and end at zero to avoid
    // clicks at the joints.
    EXPECT_EQ(p.front(), 0.0f);
    EXPECT_EQ(p.back(), 0.0f);
  }
}

// ---- classic bars --------------------------------------------------------------------------------

namespace {

// The classic drum pattern built by hand: hits (sound, step, volume) into n + carry samples.
Clip pattern(const RapGen& g, const std::vector<std::tuple<const Clip*, double, float>>& hits) {
  // Uses the same layout as the drum code, one bar followed by the carry, so a hit late in the bar
  // keeps its tail and can be compared with the next bar.
  Clip buf(static_cast<std::size_t>(g.bar_len) + g.carry.size(), 0.0f);
  for (const auto& [snd, st, vol] : hits) {
    // The step is a double so that positions between steps can be given; the product is cut down
    // to a whole sample.
    const auto pos = static_cast<std::size_t>(st * g.step);
    for (std::size_t i = 0; i < snd->size() && pos + i < buf.size(); ++i) buf[pos + i] += (*snd)[i] * vol;
  }
  return buf;
}

// Compares just the first n samples, so a finished bar can be held against the longer pattern
// buffer. ASSERT ends the loop at the first mismatch instead of printing one failure for each
// sample.
void expect_near(const Clip& a, const Clip& b, std::size_t n) {
  ASSERT_GE(a.size(), n);
  ASSERT_GE(b.size(), n);
  for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(a[i], b[i], 1e-5) << i;
}

}  // namespace

TEST(RapDrumBar, ScriptedDrawsGiveTheFixedPatternAndCarryTheTail) {
  const json cfg = settings({{"tempo_auto", false}});
  RapGen g(Clip{}, 48000, &cfg, seeded(9));
  // The source is replaced after construction: the drum sounds are already made from the seeded
  // noise, and the constant steers only the chances in _drums. At 0.99 no optional hit is taken.
  g.rng = std::make_unique<ConstantRandom>(0.99);
  std::vector<std::tuple<const Clip*, double, float>> base = {
      {&g.kick, 0, 0.95f},  {&g.kick, 10, 0.95f}, {&g.snare, 4, 0.8f}, {&g.snare, 12, 0.8f},
      {&g.hat, 0, 0.38f},   {&g.hat, 4, 0.38f},   {&g.hat, 8, 0.38f},  {&g.hat, 12, 0.38f},
      {&g.hat, 2, 0.3f},    {&g.hat, 6, 0.3f},    {&g.hat, 10, 0.3f},  {&g.hat, 14, 0.3f}};
  const Clip expect0 = pattern(g, base);
  const auto n = static_cast<std::size_t>(g.bar_len);
  const Clip bar0 = g._drums();
  ASSERT_EQ(bar0.size(), n);
  expect_near(bar0, expect0, n);
  // The tail past the bar opens the next bar.
  g.bar = 1;
  const Clip bar1 = g._drums();
  // The draws are the same for both bars, so bar 1 is expected to repeat the hits of bar 0 with
  // the carried samples added at its start.
  Clip expect1 = expect0;
  for (std::size_t i = 0; i < g.carry.size(); ++i) expect1[i] += expect0[n + i];
  expect_near(bar1, expect1, n);

  // Draws of 0.0: every extra hit; bar 3 is a fill bar.
  RapGen h(Clip{}, 48000, &cfg, seeded(9));
  h.rng = std::make_unique<ConstantRandom>(0.0);
  // Bars count from 0, so number 3 is the fourth one, where the snare fill on steps 13 to 15 may
  // occur.
  h.bar = 3;
  auto all = base;
  for (double st : {3, 7, 14}) all.emplace_back(&h.kick, st, 0.95f);
  for (double st : {13, 14, 15}) all.emplace_back(&h.snare, st, 0.5f);
  for (double st = 1; st < 16; st += 2) all.emplace_back(&h.hat, st, 0.18f);
  all.emplace_back(&h.ohat, 14, 0.3f);
  // The base list still points at the sounds of g. The hits added above already point at h, so
  // only the three base sounds are exchanged.
  for (auto& [snd, st, vol] : all) {  // point at h's sounds
    if (snd == &g.kick) snd = &h.kick;
    if (snd == &g.snare) snd = &h.snare;
    if (snd == &g.hat) snd = &h.hat;
  }
  expect_near(h._drums(), pattern(h, all), n);
}

namespace {

// A generator at 96 BPM (S = 7500) with the chops given and no gaps or repeats.
std::unique_ptr<RapGen> voice_gen(std::vector<Clip> chops, bool random_order = false) {
  // Gaps and repeats are turned off because they would change where chops land. With automatic
  // tempo off, the default 96 BPM applies.
  const json cfg = settings({{"tempo_auto", false}, {"gap_chance", 0}, {"repeat_chance", 0}, {"random_order", random_order}});
  auto g = std::make_unique<RapGen>(Clip{}, 48000, &cfg, seeded(3));
  // Setting the pieces directly bypasses cutting, normalising and fading, so the tests can look
  // for the exact sample values they put in.
  g->pieces = std::move(chops);
  return g;
}

}  // namespace

TEST(RapVoice, ChopsFitTheGrid) {
  constexpr std::size_t S = 7500;
  // Empty chop list: silence, no draws.
  {
    auto g = voice_gen({});
    auto counter = std::make_unique<ConstantRandom>(0.5);
    // Ownership moves into the generator on the next line. The raw pointer stays valid as long as
    // the generator keeps this source, and it gives access to the draw count afterwards.
    ConstantRandom* c = counter.get();
    g->rng = std::move(counter);
    EXPECT_EQ(g->_voice(), Clip(16 * S, 0.0f));
    EXPECT_EQ(c->draws, 0);
  }
  // In clip order 0, 1, 2, 0, ...; one step each, unchanged.
  {
    auto g = voice_gen({Clip(S, 0.1f), Clip(S, 0.2f), Clip(S, 0.3f)});
    const Clip v = g->_voice();
    // Samples the middle of each step. Step 4, for instance, takes chop 4 % 3 = 1 and so reads
    // 0.2.
    for (std::size_t st = 0; st < 16; ++st) EXPECT_FLOAT_EQ(v[st * S + S / 2], 0.1f * (st % 3 + 1)) << st;
  }
  // 11250 samples: 2 steps, placed unchanged, 3750 silent samples after it.
  {
    auto g = voice_gen({Clip(11250, 0.5f)});
    const Clip v = g->_voice();
    EXPECT_EQ(v[11249], 0.5f);
    EXPECT_EQ(v[11250], 0.0f);
    // 11250 / 7500 = 1.5 rounds to 2 steps, so the next pass of the chop starts at sample 15000
    // and not directly after the first.
    EXPECT_EQ(v[2 * S], 0.5f);
  }
  // 18750 samples: 2.5 rounds to 2 steps, squeezed to 15000.
  {
    Clip ramp(18750);
    // A rising ramp has different end values, so the checks can tell that squeezing kept both ends
    // instead of cutting the chop short. Halves round to the even number: 2.5 gives 2 here, while
    // 1.5 above also gives 2.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.1f + 0.8f * static_cast<float>(i) / 18749.0f;
    auto g = voice_gen({ramp});
    const Clip v = g->_voice();
    EXPECT_FLOAT_EQ(v[0], ramp.front());
    EXPECT_FLOAT_EQ(v[2 * S - 1], ramp.back());
    EXPECT_FLOAT_EQ(v[2 * S], ramp.front());
  }
  // A 30000-sample chop at step 14 is cut to 2 steps and fades out over 288 samples.
  {
    // The first chop fills 14 steps just to bring the second to step 14. That one would need 30000
    // / 7500 = 4 steps, and two are left in the bar.
    auto g = voice_gen({Clip(14 * S, 0.2f), Clip(30000, 0.5f)});
    const Clip v = g->_voice();
    EXPECT_EQ(v[14 * S], 0.5f);
    // The fade covers the last 288 samples, so the sample just before it still has full level and
    // the last one is exactly zero.
    EXPECT_EQ(v[16 * S - 289], 0.5f);
    EXPECT_LT(v[16 * S - 100], 0.5f);
    EXPECT_EQ(v[16 * S - 1], 0.0f);
  }
  // 3000 samples: one step, unchanged, the rest of the step silent.
  {
    auto g = voice_gen({Clip(3000, 0.5f)});
    const Clip v = g->_voice();
    // 3000 / 7500 = 0.4 would round to no steps at all. A chop takes at least one, or the position
    // in the bar would never move on.
    for (std::size_t st = 0; st < 16; ++st) {
      EXPECT_EQ(v[st * S + 2999], 0.5f);
      EXPECT_EQ(v[st * S + 3000], 0.0f);
    }
  }
  // One chop, random order: every pass takes it.
  {
    auto g = voice_gen({Clip(S, 0.4f)}, true);
    const Clip v = g->_voice();
    for (std::size_t st = 0; st < 16; ++st) EXPECT_EQ(v[st * S + 10], 0.4f);
  }
}

TEST(RapVoice, EffectsKeepThePeakAndAFailedEffectLeavesTheChop) {
  // A chance of 100 makes the robot effect run on each chop, so the peak check does not depend on
  // luck.
  const json cfg = settings({{"tempo_auto", false}, {"fx_robot", true}, {"fx_chance", 100}, {"gap_chance", 0}});
  RapGen g(Clip{}, 48000, &cfg, seeded(3));
  // 4800 samples fit into one step of 7500, so the chop is not squeezed and its peak is changed by
  // nothing but the effect.
  g.pieces = {tone(0.1, 0.6)};
  const Clip v = g._voice();
  EXPECT_NEAR(peak(v), 0.6f, 0.01f);

  // The wobble cannot run at 20 Hz: the chop comes back without it, with one line.
  const json tiny_cfg = settings({{"tempo_auto", false}});
  RapGen tiny(Clip{}, 20, &tiny_cfg, seeded(3));
  // The chop is made at 48000 although the generator runs at 20; only the generator's own rate
  // matters for making the effect fail.
  const Clip chop = tone(0.1, 0.5);
  testing::internal::CaptureStdout();
  const Clip out = tiny._pre_fx(chop, "wobble");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, chop);
  EXPECT_EQ(printed.rfind("[RAP] effect wobble failed: ", 0), 0u) << printed;
  // Counting the newlines makes sure that one failed effect logs one line and not several.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);

  // The pitch effects follow the engine's settings when they run.
  state().pitch_up.store(12);
  // A shift of 12 is an octave and is done by changing the length: 4800 samples become about 2400
  // going up and about 9600 going down. The generator was built before the value was stored, so
  // the setting is read at the call.
  EXPECT_NEAR(static_cast<double>(g._pre_fx(chop, "pitch_up").size()), chop.size() / 2.0, 2.0);
  state().pitch_down.store(12);
  EXPECT_NEAR(static_cast<double>(g._pre_fx(chop, "pitch_down").size()), chop.size() * 2.0, 2.0);
  EXPECT_EQ(g._pre_fx(chop, "reverse").front(), chop.back());
  // Echo is not applied by _pre_fx; the name passes through and the chop comes back unchanged.
  EXPECT_EQ(g._pre_fx(chop, "echo"), chop);
}

// ---- drop style ------------------------------------------------------------------------------

TEST(RapDrop, CycleSpacingAndPhases) {
  // The default cycle has 3 build bars, 1 clip bar and 8 drop bars, 12 in all. Bar 12 therefore
  // has to read as build 0 again.
  const json cfg = settings({{"beat_style", "drop"}});
  RapGen g(words(2), 48000, &cfg, seeded(5));
  const std::pair<std::string, long long> expect[] = {{"build", 0}, {"build", 1}, {"build", 2}, {"clip", 0},
                                                      {"drop", 0},  {"drop", 1},  {"drop", 2},  {"drop", 3},
                                                      {"drop", 4},  {"drop", 5},  {"drop", 6},  {"drop", 7},
                                                      {"build", 0}};
  for (long long b = 0; b < 13; ++b) {
    // The phase is worked out from the bar number alone, so bars can be set directly without
    // rendering those before them.
    g.bar = b;
    EXPECT_EQ(g._drop_phase(), expect[b]) << b;
  }
  // Row b - 1 holds the spacings for a build-up of b bars and entry k the one for bar k. Within a
  // row the spacing never grows, so the hits get denser towards the drop; from two bars on, each
  // row ends at half a step.
  const std::vector<std::vector<double>> table = {{1},          {4, 0.5},          {4, 2, 0.5},          {4, 2, 1, 0.5},
                                                  {4, 4, 2, 1, 0.5}, {4, 4, 2, 2, 1, 0.5}, {4, 4, 2, 2, 1, 1, 0.5},
                                                  {4, 4, 4, 2, 2, 1, 1, 0.5}};
  for (std::size_t b = 1; b <= 8; ++b)
    for (std::size_t k = 0; k < b; ++k) EXPECT_EQ(RapGen::build_spacing(k, b), table[b - 1][k]) << b << " " << k;
}

TEST(RapDrop, BarsOfTheCycle) {
  const json cfg = settings({{"beat_style", "drop"}});
  RapGen g(words(2), 48000, &cfg, seeded(6));
  const std::size_t n = 90000, S = 5625;
  // Build-up bars: voice and beat of one bar; the last one ends in a silent step and carries nothing.
  for (int b = 0; b < 3; ++b) EXPECT_EQ(g.next_bar().size(), n);
  // The three calls above moved the bar number to 3, the clip bar. With a silent carry, nothing
  // from the build-up rings into it.
  EXPECT_EQ(peak(g.carry), 0.0f);
  // The clip bar with a drop-it sample, then (next cycle) without.
  g.drop_it = Clip(1000, 0.5f);
  auto [voice, beat] = g._drop_bar();
  // This bar is not held to the bar length: the clip, a pause of 8640 samples (0.18 s), the
  // 1000-sample sound and two silent steps follow each other.
  EXPECT_EQ(voice.size(), g.full.size() + 8640 + 1000 + 2 * S);
  EXPECT_EQ(peak(beat), 0.0f);
  // The first sample after the pause belongs to the inserted sound, which shows that it is neither
  // overlapped with the clip nor faded here.
  EXPECT_EQ(voice[g.full.size() + 8640], 0.5f);
  // The flag stays set for the life of the generator, so the sound is heard once and not in each
  // cycle.
  EXPECT_TRUE(g.drop_it_done);
  // Twelve bars further is the clip bar of the next cycle. _drop_bar leaves the bar number alone,
  // so the test can jump there and back.
  g.bar += 12;
  EXPECT_EQ(g._drop_bar().first.size(), g.full.size() + 4 * S);
  g.bar -= 12;
  ++g.bar;
  // Drop bars: the bass continues its phase from bar to bar.
  const double before = g.wph;
  // Build-up and clip bars leave the bass phase untouched, so the first drop bar starts from zero.
  EXPECT_EQ(before, 0.0);
  auto [v0, b0] = g._drop_bar();
  EXPECT_EQ(b0.size(), n);
  const double f = g.bass_root;  // drop bars 0 and 1 stay on the root
  // One bar of n samples at frequency f advances the phase by 2 * pi * f * n / 48000, kept within
  // one turn. The next bar resumes there, which avoids a jump in the bass wave.
  EXPECT_NEAR(g.wph, std::fmod(2 * M_PI * f * n / 48000.0, 2 * M_PI), 1e-6);
  EXPECT_GT(peak(b0), 0.5f);
}

TEST(RapDrop, SingleBuildBarDropsTheTailOfTheCycleBefore) {
  const json cfg = settings({{"beat_style", "drop"}, {"drop_build_len", 1}, {"drop_len", 4}});
  RapGen g(words(2), 48000, &cfg, seeded(7));
  // The carry of a new generator is already silent. Filling it first makes the zero carry at the
  // end a result of this bar and not of the starting state.
  std::fill(g.carry.begin(), g.carry.end(), 0.3f);  // as if a drop bar had rung on
  auto [voice, beat] = g._drop_bar();
  const std::size_t S = 5625;
  // With a single build bar, that bar is also the last one, so its final step, samples 84375 to
  // 89999, must be silent in both voice and beat.
  for (std::size_t i = 15 * S; i < 16 * S; ++i) {
    ASSERT_EQ(beat[i], 0.0f);
    ASSERT_EQ(voice[i], 0.0f);
  }
  EXPECT_EQ(peak(g.carry), 0.0f);
  // The kick_tight hits are there (second half of the build-up, every bar when there is one).
  EXPECT_GT(std::fabs(beat[100]), 0.0f);
}

TEST(RapDrop, DropItSampleIsTrimmedFadedAndNormalised) {
  const json cfg = settings({{"beat_style", "drop"}});
  RapGen g(Clip{}, 48000, &cfg, seeded(8));
  testing::internal::CaptureStdout();
  // 100 samples is the least that is accepted: 99 are refused here and 100 pass below.
  EXPECT_FALSE(g._prepare_drop_it(Clip(99, 0.5f)));
  EXPECT_FALSE(g._prepare_drop_it(Clip(48000, 0.0f)));  // pure silence counts as missing
  EXPECT_FALSE(g._prepare_drop_it(std::nullopt));
  const std::string printed = testing::internal::GetCapturedStdout();
  // A sound that is too short, silent or absent gives the same line, once for each refusal.
  EXPECT_EQ(printed, "[RAP] dropit audio not found\n[RAP] dropit audio not found\n[RAP] dropit audio not found\n");

  ASSERT_TRUE(g._prepare_drop_it(Clip(100, 0.5f)));
  Clip a(48000, 0.0f);
  // The start would be moved 10 ms, or 480 samples, before the first loud one. 200 - 480 is
  // negative, so it is held at 0.
  for (std::size_t i = 200; i < 20000; ++i) a[i] = 0.4f;  // loud from 200 (inside the first 10 ms)
  const auto d = g._prepare_drop_it(a);
  ASSERT_TRUE(d);
  // The last loud sample is 19999, and 19999 + 2880 = 22879 samples are kept from the start.
  EXPECT_EQ(d->size(), 20000u - 1 + 2880);  // from 0 to the last loud sample + 60 ms
  EXPECT_FLOAT_EQ(peak(*d), 0.95f);
  EXPECT_EQ(d->front(), 0.0f);
  EXPECT_EQ(d->back(), 0.0f);

  // The sample that comes with the program is found and usable.
  const auto shipped = g._load_drop_it();
  ASSERT_TRUE(shipped);
  // More than 0.1 s, so a nearly empty file would not pass for the real sound.
  EXPECT_GT(shipped->size(), 4800u);
  EXPECT_FLOAT_EQ(peak(*shipped), 0.95f);
}

// Found in the program's own folders only: a sound left in the folder the program was
// started in is never taken; one that cannot be read, or runs far past a loop's sound, is
// told and passed over.
TEST(RapDrop, SoundFilesAreSearchedInOrderAndUnreadableOnesSkipped) {
  char tmpl[] = "/tmp/vorlix_beat_XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path sounds = dir / "audio" / "beatloom";
  fs::create_directories(sounds);
  // The right extension with unreadable content makes the decoder fail, not the file lookup.
  std::ofstream(sounds / "broken.wav") << "not a sound";
  fs::copy_file(fs::path(VORLIX_SOURCE_DIR) / "resources" / "audio" / "beatloom" / "dropit.wav", sounds / "good.wav");
  {
    // A minute of silence: a valid file, longer than any of the loop's sounds.
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open((sounds / "long.wav").c_str(), SFM_WRITE, &info);
    // sf_open returns null when the file cannot be created, and the calls below need a valid
    // handle.
    ASSERT_NE(sf, nullptr);
    const std::vector<short> minute(48000 * 60, 0);
    sf_write_short(sf, minute.data(), static_cast<sf_count_t>(minute.size()));
    // Closing completes the header; the file has to be finished before first_sound reads it.
    sf_close(sf);
  }
  const fs::path old = fs::current_path();
  // The working folder now holds audio/beatloom/good.wav, so a search relative to it would succeed
  // and be noticed.
  fs::current_path(dir);
  const auto bases = detail::beatloom_base_folders();
  // The working folder must not appear either as "." or under its full path.
  EXPECT_EQ(std::find(bases.begin(), bases.end(), fs::path(".")), bases.end());
  EXPECT_EQ(std::find(bases.begin(), bases.end(), dir), bases.end());
  RapGen g(Clip{}, 48000, nullptr, seeded(1));
  EXPECT_FALSE(g._load_beatloom_audio({"good.wav"})) << "the working folder is not searched";
  // The old folder is restored before the temporary one is deleted, so that later tests do not run
  // in a folder that is gone.
  fs::current_path(old);

  testing::internal::CaptureStdout();
  // The first folder does not exist and is skipped without a message, since the output must begin
  // with the line about broken.wav. In the second folder the names are tried in the order given
  // until one is usable.
  const auto found = detail::first_sound({dir / "none", dir}, {"broken.wav", "long.wav", "good.wav"}, 48000);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(found);
  EXPECT_GT(found->size(), 1000u);
  // Fewer than 48000 samples shows that the short sound was taken and not the minute of silence.
  EXPECT_LT(found->size(), 48000u);
  EXPECT_EQ(printed.rfind("[RAP] could not read broken.wav: ", 0), 0u) << printed;
  EXPECT_NE(printed.find("[RAP] could not read long.wav: "), std::string::npos) << printed;
  EXPECT_FALSE(detail::first_sound({dir}, {"nothing-here.wav"}, 48000));
  fs::remove_all(dir);
}

// ---- bar assembly ---------------------------------------------------------------------------

TEST(RapBars, AssemblyLimitsCountsAndTimedLoopsFade) {
  const json cfg = settings({{"tempo_auto", false}});
  const Clip speech = words(3);
  // Two generators with one seed: `a` makes the bar in one call, while `b` has the same bar put
  // together by hand from its parts.
  RapGen a(speech, 48000, &cfg, seeded(21));
  RapGen b(speech, 48000, &cfg, seeded(21));
  const Clip bar = a.next_bar();
  EXPECT_EQ(a.bar, 1);
  // The voice must be made before the drums, as in next_bar. Both draw from one source, so the
  // other order would give different chops and hits.
  Clip mix = b._voice();
  const Clip drums = b._drums();
  for (std::size_t i = 0; i < mix.size(); ++i) mix[i] += 0.5f * drums[i];
  const float p = peak(mix);
  // The limiter only turns down: a mix with a peak of 0.95 or less stays as it is, and a louder
  // one is scaled as a whole.
  if (p > 0.95f)
    for (float& v : mix) v = v / p * 0.95f;
  expect_near(bar, mix, mix.size());
  EXPECT_LE(peak(bar), 0.95f + 1e-6f);

  // Beat volume 0: the voice alone.
  const json quiet = settings({{"tempo_auto", false}, {"beat_volume", 0}});
  // No drums are made for `d`. The voice draws first, so leaving out the drum draws does not
  // change this bar.
  RapGen c(speech, 48000, &quiet, seeded(22));
  RapGen d(speech, 48000, &quiet, seeded(22));
  Clip voice = d._voice();
  const float vp = peak(voice);
  if (vp > 0.95f)
    for (float& v : voice) v = v / vp * 0.95f;
  expect_near(c.next_bar(), voice, voice.size());

  // A drop-style bar also counts.
  const json drop = settings({{"beat_style", "drop"}});
  RapGen e(speech, 48000, &drop, seeded(23));
  e.next_bar();
  EXPECT_EQ(e.bar, 1);

  // Timed loops at 96 BPM (120000-sample bars).
  struct Case {
    // The limit counts samples and not bars; nullopt means the loop has no end.
    std::optional<long long> max;
    int bars_until_last;  // 0: never (endless)
  };
  // Limits are rounded up to whole bars: 288000 / 120000 = 2.4 gives 3 bars, while 240000 gives
  // exactly 2.
  for (const Case& t : {Case{240000, 2}, Case{288000, 3}, Case{1440000, 12}, Case{std::nullopt, 0}}) {
    RapGen gen(speech, 48000, &cfg, seeded(24));
    detail::RapBarSource src(gen, t.max, 0.5);
    int made = 0;
    Clip final_bar;
    // The cap of 14 lies above the longest timed case, 12 bars, and is what ends the endless one.
    while (!src.last() && made < 14) {
      final_bar = src();
      ++made;
      // The last bar keeps its full length even when the limit falls inside it.
      EXPECT_EQ(final_bar.size(), 120000u);
    }
    if (t.bars_until_last == 0) {
      EXPECT_EQ(made, 14);
      EXPECT_FALSE(src.last());
    } else {
      EXPECT_EQ(made, t.bars_until_last);
      // The last bar of a timed loop fades down to zero, so playback does not stop with a click.
      EXPECT_EQ(final_bar.back(), 0.0f);
    }
  }
  // The volume halves every sample of the generator's bar.
  RapGen h1(speech, 48000, &cfg, seeded(25));
  RapGen h2(speech, 48000, &cfg, seeded(25));
  // The bar source gets its own generator with the same seed, since taking bars from a shared one
  // would advance it and the two bars would differ.
  detail::RapBarSource half(h2, std::nullopt, 0.5);
  const Clip full_bar = h1.next_bar();
  const Clip half_bar = half();
  // A stride of 997 samples still checks 121 points spread over the bar, which is enough for a
  // constant factor.
  for (std::size_t i = 0; i < full_bar.size(); i += 997) ASSERT_FLOAT_EQ(half_bar[i], full_bar[i] * 0.5f);
}
