// The slot recording file's bytes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <limits>

#include "engine/capture/wav_writer.h"
#include "engine/support/engine_env.h"

namespace vorlix::test {
namespace {

using engine::slot_wav_bytes;
using engine::wav_sample;

// Inputs are clipped to -1..1 and multiplied by 32767, so full scale is symmetric and -32768 is
// not produced from -7.0. The fraction is then dropped towards zero: 0.5 gives 16383.5 and so
// 16383, -0.00004 gives about -1.31 and so -1. NaN has to become 0.
TEST(SlotWav, SampleConversionClipsScalesInFloatAndTruncates) {
  struct Case {
    float x;
    std::int16_t want;
  };
  const Case cases[] = {
      {1.0f, 32767},     {-1.0f, -32767},   {0.5f, 16383},  {-0.5f, -16383}, {1.3f, 32767},
      {-7.0f, -32767},   {0.00002f, 0},     {-0.00004f, -1}, {0.0f, 0},      {-0.0f, 0},
      {0.99999f, 32766}, {std::numeric_limits<float>::infinity(), 32767},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(wav_sample(c.x), c.want) << c.x;
}

TEST(SlotWav, ZeroFramesIsTheBareCanonicalHeader) {
  // The length 44 is passed because the text holds zero bytes, which would otherwise end it after
  // the first size byte. The literal is split before "data" since d and a are hex digits and would
  // be read into the preceding \x00 escape.
  const std::string want(
      "RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\xbb\x00\x00\x00\x77\x01\x00\x02\x00\x10\x00"
      "data\x00\x00\x00\x00",
      44);
  EXPECT_EQ(slot_wav_bytes(nullptr, 0), want);
}

TEST(SlotWav, SamplesFollowTheHeaderLittleEndianOldestFirst) {
  const float samples[] = {1.0f, -1.0f, 0.5f};
  const std::string bytes = slot_wav_bytes(samples, 3);
  ASSERT_EQ(bytes.size(), 50u);
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x2a\x00\x00\x00", 4));   // 36 + 6
  EXPECT_EQ(bytes.substr(40, 4), std::string("\x06\x00\x00\x00", 4));  // data size
  // 32767 is 7fff, -32767 is 8001 and 16383 is 3fff, each stored low byte first.
  EXPECT_EQ(bytes.substr(44), std::string("\xff\x7f\x01\x80\xff\x3f", 6));
}

TEST_F(EngineTest, SlotWavReadsBackThroughLibsndfileAtTheEnginesScale) {
  std::vector<float> samples(4800);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.8f * std::sin(0.05f * static_cast<float>(i));
  const auto path = root / "slot.wav";
  write_bytes(path, slot_wav_bytes(samples.data(), samples.size()));
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplerate, 48000);
  EXPECT_EQ(info.frames, 4800);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::vector<short> pcm(4800);
  EXPECT_EQ(sf_readf_short(f, pcm.data(), 4800), 4800);
  sf_close(f);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Truncation loses less than one 16-bit step, so one step is the whole tolerance.
    ASSERT_NEAR(pcm[i] / 32767.0, samples[i], 1.0 / 32767.0) << i;
  }
}

}  // namespace
}  // namespace vorlix::test
