// What a decode holds and what it refuses: the clip is the one-pass resampling of the
// channels' mean as it always was, a file of many channels at a high rate is decoded within
// a bounded rise of the process's peak memory, and a rate or channel count that no audio
// file has is refused with its own words by either reader.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio_decode.h"
#include "engine/effects/effects_internal.h"
#include "platform/support/audio_fixtures.h"

namespace {

using namespace vorlix::audio_decode;
using namespace vorlix::test_audio;

std::string le(std::uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// A 16-bit PCM WAV file of `frames` silent frames with any channel count and rate.
void write_wav(const fs::path& p, std::uint32_t channels, std::uint32_t rate, std::uint32_t frames) {
  const std::uint32_t align = 2 * channels, data = frames * align;
  std::ofstream out(p, std::ios::binary);
  out << "RIFF" << le(36 + data, 4) << "WAVEfmt " << le(16, 4) << le(1, 2) << le(channels, 2) << le(rate, 4)
      << le(rate * align, 4) << le(align, 2) << le(16, 2) << "data" << le(data, 4) << std::string(data, '\0');
}

long peak_kb() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  return use.ru_maxrss;
}

// Converts `in` to `out` in a child process of its own, whose peak memory is then the
// conversion's: how far the peak rose (kB) and the error's text (empty on success).
std::pair<long, std::string> converted_in_a_child(const fs::path& in, const fs::path& out) {
  int fds[2];
  if (::pipe(fds) != 0) return {0, "pipe failed"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const long before = peak_kb();
    std::string said;
    try {
      convert_to_wav(in.string(), out.string(), 48000, 600 * 48000);
    } catch (const std::exception& e) {
      said = e.what();
    }
    const std::string msg = std::to_string(peak_kb() - before) + "\n" + said;
    if (::write(fds[1], msg.data(), msg.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::size_t cut = got.find('\n');
  if (cut == std::string::npos) return {0, "no answer from the decoding process"};
  return {std::stol(got.substr(0, cut)), got.substr(cut + 1)};
}

TEST(AudioDecodeBounds, TheClipIsTheOnePassResamplingOfTheChannelsMean) {
  TempDir dir;
  const int rate = 44100, channels = 3;
  std::vector<float> data = sine(rate, channels, 2.5, 440.0, 0.6);
  for (std::size_t i = 0; i < data.size(); i += channels) data[i + 1] = 0.3f * std::sin(0.01f * static_cast<float>(i));
  const fs::path wav = dir / "three.wav";
  write_sndfile(wav, SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, channels, data);

  std::vector<float> mean(data.size() / channels);
  for (std::size_t i = 0; i < mean.size(); ++i)
    mean[i] = static_cast<float>((double{data[3 * i]} + data[3 * i + 1] + data[3 * i + 2]) / 3.0);
  const std::vector<float> want =
      vorlix::vorlix_engine_embeddable::detail::soxr_oneshot_hq(mean.data(), mean.size(), rate, 48000);
  const std::vector<float> got = decode_audio(wav.string(), 48000);
  ASSERT_EQ(got.size(), want.size());
  double worst = 0.0;
  for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::fabs(double{got[i]} - want[i]));
  EXPECT_LT(worst, 1e-6);
}

// The bound on the peak's rise. ThreadSanitizer keeps shadow memory several times the size of
// every block the decoder touches, so under it only a decode that keeps the whole file (well
// over 2 GB there) is told apart from one that keeps a block.
#if defined(__SANITIZE_THREAD__)
constexpr long kPeakBoundMb = 1200;
#else
constexpr long kPeakBoundMb = 300;
#endif

// Silence compresses to almost nothing, so a small FLAC holds 300 s of 8 channels at 96 kHz;
// held whole as floats that is 920 MB. Either reader decodes it in a child process.
TEST(AudioDecodeBounds, ManyChannelsAtAHighRateDecodeWithinABoundedPeak) {
  TempDir dir;
  const fs::path flac = dir / "wide.flac", out = dir / "out.wav";
  {
    SF_INFO info{};
    info.samplerate = 96000;
    info.channels = 8;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(flac.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const std::vector<float> block(96000 * 8, 0.0f);
    for (int s = 0; s < 300; ++s) sf_writef_float(f, block.data(), 96000);
    sf_close(f);
  }
  ASSERT_LT(fs::file_size(flac), 4u << 20);

  // The same file under an M4A name: the media reader (FFmpeg) reads it first.
  const fs::path m4a = dir / "wide.m4a";
  fs::copy_file(flac, m4a);
  for (const fs::path& p : {flac, m4a}) {
    SCOPED_TRACE(p.filename().string());
    const auto [rise_kb, said] = converted_in_a_child(p, out);
    EXPECT_EQ(said, "");
    RecordProperty("peak_rise_kb_" + p.extension().string().substr(1), std::to_string(rise_kb));
    EXPECT_LT(rise_kb, kPeakBoundMb * 1024) << "the peak rose by " << rise_kb / 1024 << " MB";
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_NEAR(static_cast<double>(info.frames), 300.0 * 48000, 48.0);
    fs::remove(out);
  }
}

TEST(AudioDecodeBounds, AnAbsurdRateOrChannelCountIsRefusedWithItsOwnWords) {
  TempDir dir;
  struct Case {
    std::uint32_t channels, rate;
    const char* says;
  };
  const Case cases[] = {
      {1, 2000000, "This file's sample rate is 2000000 Hz; only 1000 to 768000 Hz can be loaded."},
      {1, 500, "This file's sample rate is 500 Hz; only 1000 to 768000 Hz can be loaded."},
      {100, 48000, "This file has 100 channels; at most 64 can be loaded."},
  };
  for (const Case& c : cases) {
    // As a WAV (libsndfile reads it) and under an M4A name (the media reader reads it first).
    for (const char* name : {"odd.wav", "odd.m4a"}) {
      SCOPED_TRACE(std::string(name) + " " + c.says);
      const fs::path p = dir / name, out = dir / "out.wav";
      write_wav(p, c.channels, c.rate, 2000);
      try {
        convert_to_wav(p.string(), out.string(), 48000, 600 * 48000);
        ADD_FAILURE() << "decoded";
      } catch (const FormatRefused& e) {
        EXPECT_EQ(std::string(e.what()), std::string(UNREADABLE_TEXT) + "\n\n" + c.says);
      }
      EXPECT_FALSE(fs::exists(out));
    }
  }
  // The edges pass.
  const fs::path edge = dir / "edge.wav";
  write_wav(edge, 64, 768000, 7680);
  EXPECT_EQ(decode_audio(edge.string(), 48000).size(), 480u);
  write_wav(edge, 1, 1000, 100);
  EXPECT_NEAR(static_cast<double>(decode_audio(edge.string(), 48000).size()), 4800.0, 2.0);
}

}  // namespace
