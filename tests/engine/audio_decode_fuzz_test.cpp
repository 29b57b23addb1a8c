// A bounded, deterministic fuzz run of the decoder: valid files of every format, cut short
// at many lengths and corrupted at random places (a fixed seed, so every run tries the same
// files), must each give a clip within -1..1 or the user's message, never a crash or a hang.
// Run it in an AddressSanitizer build (-DVORLIX_ASAN=ON) to also catch leaks and bad reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <iterator>

#include "engine/audio_decode.h"
#include "platform/support/audio_fixtures.h"

// libsndfile 1.2.0 leaks libvorbis's stream info when it refuses a malformed Ogg Vorbis
// file; that leak is the library's, not ours, so the leak checker leaves it out.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

namespace {

using namespace vorlix::audio_decode;
using namespace vorlix::test_audio;

const std::string kSentence = "This file couldn't be read as audio. It may be damaged or in an unsupported format.";

struct Seed {
  const char* name;
  int format;  // libsndfile format, or 0: made by ffmpeg with `ffmpeg_args`
  int rate;
  int channels;
  std::vector<std::string> ffmpeg_args;
};

// Test listings and failures name the seed file.
void PrintTo(const Seed& seed, std::ostream* os) { *os << seed.name; }

const Seed kSeeds[] = {
    {"seed.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, {}},
    {"seed_float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, {}},
    {"seed.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, {}},
    {"seed.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, {}},
    {"seed.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1, {}},
    {"seed.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, {}},
    {"seed.m4a", 0, 44100, 2, {"-c:a", "aac"}},
    {"seed.aac", 0, 48000, 1, {"-c:a", "aac", "-f", "adts"}},
    {"seed.mp4", 0, 22050, 2, {"-c:a", "aac", "-f", "mp4"}},
};

std::vector<char> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A small fixed-seed generator, the same on every machine.
struct Lcg {
  std::uint64_t s;
  std::uint32_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(s >> 33);
  }
  std::size_t below(std::size_t n) { return n ? next() % n : 0; }
};

std::vector<std::vector<char>> mutants(const std::vector<char>& valid, std::uint64_t seed) {
  std::vector<std::vector<char>> out;
  const std::size_t n = valid.size();
  for (std::size_t len : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{8},
                          std::size_t{12}, std::size_t{16}, std::size_t{28}, std::size_t{44}, std::size_t{64},
                          std::size_t{100}, std::size_t{200}, std::size_t{512}, std::size_t{1500}, n / 4, n / 2,
                          3 * n / 4, n - 1}) {
    if (len < n) out.emplace_back(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(len));
  }
  Lcg rng{seed};
  for (int i = 0; i < 60; ++i) {
    std::vector<char> m = valid;
    const int edits = 1 + static_cast<int>(rng.below(8));
    for (int e = 0; e < edits; ++e) {
      // Half the edits land in the first bytes, where the headers are.
      std::size_t at = rng.below(2) ? rng.below(std::min<std::size_t>(n, 256)) : rng.below(n);
      switch (rng.below(3)) {
        case 0: m[at] = static_cast<char>(rng.next()); break;
        case 1: m[at] = static_cast<char>(m[at] ^ (1 << rng.below(8))); break;
        default:
          for (std::size_t k = at; k < std::min(n, at + 4); ++k) m[k] = rng.below(2) ? '\xff' : '\0';
      }
    }
    if (i % 3 == 0) m.resize(n / 2 + rng.below(n / 2));  // corrupted and cut short
    out.push_back(std::move(m));
  }
  return out;
}

class DecodeFuzz : public ::testing::TestWithParam<Seed> {};

TEST_P(DecodeFuzz, DamagedFilesGiveAClipOrTheMessage) {
  const Seed& seed = GetParam();
  TempDir dir;
  fs::path valid = dir / seed.name;
  if (seed.format) {
    write_sndfile(valid, seed.format, seed.rate, seed.channels, sine(seed.rate, seed.channels, 1.0, 440.0, 0.7));
  } else {
    valid = ffmpeg_tone(dir, seed.name, seed.rate, seed.channels, 1.0, 440.0, 0.7, seed.ffmpeg_args);
  }
  ASSERT_GT(decode_audio(valid.string()).size(), 40000u);
  const std::vector<char> bytes = read_all(valid);
  int decoded = 0, refused = 0;
  const auto all = mutants(bytes, std::hash<std::string>{}(seed.name));
  for (std::size_t i = 0; i < all.size(); ++i) {
    fs::path p = dir / ("m" + std::to_string(i) + fs::path(seed.name).extension().string());
    std::ofstream(p, std::ios::binary).write(all[i].data(), static_cast<std::streamsize>(all[i].size()));
    try {
      std::vector<float> clip = decode_audio(p.string());
      ++decoded;
      for (float v : clip) {
        ASSERT_TRUE(std::isfinite(v) && v >= -1.0f && v <= 1.0f) << "mutant " << i;
      }
    } catch (const DecodeError& e) {
      ++refused;
      EXPECT_EQ(std::string(e.what()).rfind(kSentence + "\n\n", 0), 0u) << "mutant " << i << ": " << e.what();
    }
    fs::remove(p);
  }
  std::printf("%s: %zu mutants, %d decoded, %d refused\n", seed.name, all.size(), decoded, refused);
  EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeFuzz, ::testing::ValuesIn(kSeeds), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

}  // namespace
