// Silence stripping at the ends of a clip: the 10-ms window grid, the -40 dB rule on the
// channel mean, whole frames of every channel, and the failures that return the input.
#include "editor/trim_editor_silence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vorlix::trim_editor;

namespace {

// A mono clip of `frames` frames, `level` from frame `from` up to frame `to`, 0 elsewhere.
EditorClip<double> burst(std::size_t frames, std::size_t from, std::size_t to, double level = 0.5) {
  std::vector<double> d(frames, 0.0);
  for (std::size_t i = from; i < to && i < frames; ++i) d[i] = level;
  return flat_clip(std::move(d));
}

// Two bursts of opposite sign with silence between them.
EditorClip<double> two_bursts(std::size_t frames, std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
  EditorClip<double> c = burst(frames, a0, a1);
  for (std::size_t i = b0; i < b1; ++i) c.data[i] = -0.5;
  return c;
}

struct Case {
  const char* name;
  EditorClip<double> clip;
  int rate;
  std::size_t leading_from;          // _strip_leading_silence keeps [leading_from, n)
  std::size_t strip_from, strip_to;  // _strip_silence keeps [strip_from, strip_to)
};

EditorClip<double> slice(const EditorClip<double>& c, std::size_t from, std::size_t to) {
  return EditorClip<double>{std::vector<double>(c.data.begin() + static_cast<long>(from * c.channels),
                                                c.data.begin() + static_cast<long>(to * c.channels)),
                            c.channels, c.flat};
}

}  // namespace

TEST(SilenceStrip, WindowTable) {
  const Case cases[] = {
      // Silent for 1000 frames at 48 kHz: the first loud window is window 2 (960 ..).
      {"loud from frame 1000", burst(4800, 1000, 3000), 48000, 480, 960, 3360},
      {"loud from window 0", burst(4800, 0, 3000), 48000, 0, 0, 3360},
      {"loud from window 1", burst(4800, 500, 3000), 48000, 0, 480, 3360},
      {"silent throughout", burst(4800, 0, 0), 48000, 0, 0, 4800},
      // Constant 0.01 is exactly -40 dB (within 1e-10): silence, like anything quieter.
      // A level of 0.0099999 lies below -40 dB: silence, like anything quieter.
      {"at -40 dB", burst(4800, 960, 4800, 0.0099999), 48000, 0, 0, 4800},
      {"just above -40 dB", burst(4800, 960, 4800, 0.0101), 48000, 480, 960, 4800},
      {"shorter than a window, loud", burst(100, 0, 100), 48000, 0, 0, 100},
      {"shorter than a window, silent", burst(100, 0, 0), 48000, 0, 0, 100},
      {"no frames", burst(0, 0, 0), 48000, 0, 0, 0},
      // 22050 Hz: windows of 220 frames; sound from 500 is window 2 (440 ..).
      {"22050 Hz", burst(2205, 500, 600), 22050, 220, 440, 660},
      // A loud short last window (4800 = 10 * 441 + 390) ends at the last frame.
      {"loud short last window", burst(4800, 4500, 4800), 44100, 3969, 4410, 4800},
      // Silence between two sounds stays.
      {"silence inside stays", two_bursts(9600, 1000, 1100, 5000, 5100), 48000, 480, 960, 5280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t n = c.clip.frames();
    EXPECT_EQ(_strip_leading_silence(c.clip, c.rate), slice(c.clip, c.leading_from, n));
    EXPECT_EQ(_strip_silence(c.clip, c.rate), slice(c.clip, c.strip_from, c.strip_to));
  }
}

TEST(SilenceStrip, ChannelsAreJudgedByTheirMeanAndKeptWhole) {
  // Stereo at 48 kHz, sound in both channels from frame 1000 (window 2) to 1500 (window 3).
  std::vector<float> d(2 * 4800, 0.0f);
  for (std::size_t i = 1000; i < 1500; ++i) {
    d[2 * i] = 0.5f;
    d[2 * i + 1] = 0.25f;
  }
  const auto clip = frames_clip(d, 2);
  const auto lead = _strip_leading_silence(clip, 48000);
  EXPECT_EQ(lead.channels, 2u);
  EXPECT_FALSE(lead.flat);
  EXPECT_EQ(lead.data, std::vector<float>(d.begin() + 2 * 480, d.end()));
  const auto both = _strip_silence(clip, 48000);
  EXPECT_EQ(both.data, std::vector<float>(d.begin() + 2 * 960, d.begin() + 2 * 1920));
  // Equal and opposite channels cancel in the mean: silent throughout, unchanged.
  for (std::size_t i = 0; i < 4800; ++i) d[2 * i + 1] = -d[2 * i];
  const auto opposite = frames_clip(d, 2);
  EXPECT_EQ(_strip_leading_silence(opposite, 48000), opposite);
  EXPECT_EQ(_strip_silence(opposite, 48000), opposite);
}

TEST(SilenceStrip, ANotANumberWindowCountsAsSilence) {
  // Window 2 holds sound and one NaN: no level, silence; window 3 is the first loud one.
  EditorClip<double> c = burst(4800, 960, 2400);
  c.data[1000] = std::numeric_limits<double>::quiet_NaN();
  const auto lead = _strip_leading_silence(c, 48000);
  EXPECT_EQ(lead.frames(), 4800u - 960u);
  const auto both = _strip_silence(c, 48000);
  EXPECT_EQ(both.frames(), 2400u - 1440u);
  // All not a number: silent throughout.
  const auto nan = flat_clip(std::vector<float>(960, std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(_strip_silence(nan, 48000).frames(), 960u);
}

TEST(SilenceStrip, ARateWithoutAWholeFrameIn10MsIsAnError) {
  const auto clip = burst(400, 200, 400);
  for (int rate : {99, 0, -48000}) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(_strip_leading_silence(clip, rate), clip);
    EXPECT_EQ(_strip_silence(clip, rate), clip);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Leading silence strip error: ", 0), 0u) << out;
    EXPECT_NE(out.find("\nSilence stripping error: "), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
  }
  // 100 Hz gives windows of one frame.
  EXPECT_EQ(_strip_silence(clip, 100).frames(), 200u);
}
