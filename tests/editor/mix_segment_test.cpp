// Remix pieces and their render cache, the peak reduction, slot file summaries on real files,
// and the piece mini waveform by pixel probes.
#include "editor/mix_segment.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdint>
#include <fstream>

#include "app/support/files.h"
#include "editor/mini_wave.h"
#include "editor/trim_editor.h"
#include "editor/support/editor_window.h"

using namespace vorlix::trim_editor;
using vorlix::test::tone_wav;
using vorlix::test::Wav;
using vorlix::test::write_wav;
namespace fs = std::filesystem;

namespace {

// Exercises remix pieces from their cached rendering up to what the strip and the mini waveform
// show of them. Most clips come from ramp(), where frame i holds (i + 1) / 1000, so a single
// sample or peak tells which source frame it was taken from; at kRate one frame is also one
// millisecond. The slot file tests write real recordings into a temporary folder and read them
// through slot_info, whose cache outlives each test. The waveform tests paint the widget into a
// transparent image and read it back as one letter per bar.
constexpr int kRate = 1000;

// `frames` frames of a ramp 0.001, 0.002, ... in `channels` equal channels.
std::shared_ptr<const EditorClip<float>> ramp(std::size_t frames, std::size_t channels = 1) {
  // Samples are interleaved: all channels of one frame come before the next frame.
  std::vector<float> d;
  for (std::size_t i = 0; i < frames; ++i)
    for (std::size_t c = 0; c < channels; ++c) d.push_back(static_cast<float>(i + 1) / 1000.0f);
  return std::make_shared<const EditorClip<float>>(EditorClip<float>{std::move(d), channels, channels == 1});
}

TEST(EditorModule, ConstantsMatchTheirTable) {
  EXPECT_EQ(MAX_SEGMENTS, 16);
  EXPECT_STREQ(MIX_MIME, "application/x-vorlix-mix-clip");
  EXPECT_STREQ(MIX_ROW_MIME, "application/x-vorlix-mixrow");
  const std::vector<std::pair<std::string, std::string>> table = {
      {"none", "No Effect"}, {"pitch_up", "Pitch Up"}, {"pitch_down", "Pitch Down"},
      {"reverse", "Reverse"}, {"wobble", "Wobble"},     {"echo", "Echo"},
      {"robot", "Robot"},     {"stutter", "Stutter"},   {"scramble", "Scramble"}};
  // Compared as an ordered list, so moving an entry fails just as renaming one does.
  EXPECT_EQ(EFFECTS, table);
  EXPECT_EQ(EFFECT_NAMES.size(), table.size());  // no key twice
}

// One piece serves every case, so rendered() has to notice the changed fields by itself; nothing
// here tells it to drop its cache.
TEST(MixSegmentPiece, RenderingFollowsRangeEffectAndVolume) {
  MixSegment seg("THIS CLIP", ramp(2000), kRate);
  EXPECT_EQ(seg.start, 0.0);
  EXPECT_EQ(seg.end, 2.0);
  EXPECT_EQ(seg.effect, "none");
  EXPECT_EQ(seg.volume, 100);
  EXPECT_FALSE(seg.trimmed());
  EXPECT_EQ(seg.rendered(), *seg.audio);
  EXPECT_EQ(seg.peaks.size(), 48u);

  struct Case {
    const char* name;
    double start, end;
    long long volume;
    bool trimmed;
    std::size_t frames;
    float first;  // the rendering's first sample
  };
  // The first two cases bracket the tolerance of trimmed(): 3 ms off each end still counts as
  // whole, 5 ms does not, yet both are cut exactly. With start 0.003 the rendering begins at frame
  // 3, value 0.004, and holds 1997 - 3 = 1994 frames. Volume 200 doubles frame 1500 from 1.501 to
  // 3.002 without clipping, and an end of 5.0 stops at the source's 2000 frames, leaving 100.
  const Case cases[] = {
      {"3 ms off both ends", 0.003, 1.997, 100, false, 1994, 0.004f},
      {"5 ms off the start", 0.005, 2.0, 100, true, 1995, 0.006f},
      {"volume 0", 0.5, 1.0, 0, true, 500, 0.0f},
      {"volume 200 passes full scale", 1.5, 2.0, 200, true, 500, 3.002f},
      {"start at the end", 1.0, 1.0, 100, true, 0, 0.0f},
      {"start after the end", 1.5, 1.0, 100, true, 0, 0.0f},
      {"end beyond the source", 1.9, 5.0, 100, true, 100, 1.901f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seg.start = c.start;
    seg.end = c.end;
    seg.volume = c.volume;
    EXPECT_EQ(seg.trimmed(), c.trimmed);
    const EditorClip<float>& r = seg.rendered();
    ASSERT_EQ(r.frames(), c.frames);
    EXPECT_DOUBLE_EQ(seg.out_length(), static_cast<double>(c.frames) / kRate);
    // The two empty ranges have no first sample to read.
    if (c.frames) {
      EXPECT_FLOAT_EQ(r.data[0], c.first);
    }
    EXPECT_EQ(seg.clip().frames(), c.frames);
  }
  // A pitch effect changes the length.
  seg.start = 0.0;
  seg.end = 2.0;
  seg.volume = 100;
  seg.effect = "pitch_up";
  EXPECT_LT(seg.out_length(), 1.9);
}

// 1.00001 and 1.00002 both round to 1.0000 and share a key, while 1.001 stays distinct. The marker
// 42 can't come from the ramp, which ends at 3.0, so finding it proves that nothing was rendered
// again.
TEST(MixSegmentPiece, KeyRoundedToFourDecimalsKeepsTheRendering) {
  MixSegment seg("P1 · SLOT 2", ramp(3000), kRate);
  seg.start = 1.00001;
  seg.rendered();
  seg._rarr->data[0] = 42.0f;  // marks the cached rendering
  seg.start = 1.00002;
  EXPECT_EQ(seg.rendered().data[0], 42.0f);
  seg.start = 1.001;
  EXPECT_NE(seg.rendered().data[0], 42.0f);
}

TEST(MixSegmentPiece, AnEffectThatThrowsLeavesTheCacheUsable) {
  MixSegment seg("LOW", ramp(40), 20);
  // Replaces the piece's effect function; every name but "wobble" still reaches the real one.
  seg.apply = [](const EditorClip<float>& clip, int sr, const std::string& name) {
    if (name == "wobble") throw std::runtime_error("no wobble here");
    return apply_effect(clip, sr, name);
  };
  seg.rendered();
  seg._rarr->data[0] = 42.0f;
  const auto key = seg._rkey;
  seg.effect = "wobble";
  EXPECT_THROW(seg.rendered(), std::exception);
  // Key and rendering must change together, and only after the effect has succeeded. A key stored
  // before the throw would pair "wobble" with the old samples.
  EXPECT_EQ(seg._rkey, key);
  EXPECT_EQ(seg._rarr->data[0], 42.0f);
  // Back at the old settings the untouched key matches again, so the marked rendering is returned.
  seg.effect = "none";
  EXPECT_EQ(seg.rendered().data[0], 42.0f);
}

TEST(MixSegmentPiece, TheStripReadsThePiece) {
  auto seg = std::make_shared<MixSegment>("THIS CLIP", ramp(1000), kRate);
  seg->start = 0.25;
  seg->effect = "reverse";
  const MixSegmentPiece piece(seg);
  EXPECT_EQ(piece.label(), "THIS CLIP");
  EXPECT_EQ(piece.start(), 0.25);
  EXPECT_EQ(piece.effect(), "reverse");
  EXPECT_TRUE(piece.trimmed());
  EXPECT_DOUBLE_EQ(piece.out_length(), 0.75);
  EXPECT_EQ(piece.peaks().size(), 48u);
}

TEST(PeaksFor, EmptyShortLongAndStereoClips) {
  // The result has the requested length even for an empty clip, and a request below 1 gives a
  // single value.
  EXPECT_EQ(_peaks_for(EditorClip<float>{}, 48), std::vector<double>(48, 0.0));
  EXPECT_EQ(_peaks_for(EditorClip<float>{}, 0), std::vector<double>(1, 0.0));
  EXPECT_EQ(_peaks_for(*ramp(10), -3), std::vector<double>(1, 0.0));

  // 50 frames for 48 values: single frames int(i * 50 / 48).
  const auto fifty = _peaks_for(*ramp(50), 48);
  // The ramp's loudest frame is 0.05, so values are divided by the floor 0.2 and not by the
  // maximum: frame value / 1000 / 0.2 is the / 200 here. Bar 47 reads frame 47 * 50 / 48 = 48,
  // which gives 49 / 200 = 0.245.
  for (int i = 0; i < 48; ++i) ASSERT_NEAR(fifty[i], (i * 50 / 48 + 1) / 200.0, 1e-6) << i;  // below the 0.2 floor
  // 96 frames: bins of two, the larger (later) frame of each.
  const auto bins = _peaks_for(*ramp(96), 48);
  for (int i = 0; i < 48; ++i) ASSERT_NEAR(bins[i], (2 * i + 2) / 200.0, 1e-6) << i;

  // A silent left channel: the right channel's peaks.
  EditorClip<float> stereo{{}, 2, false};
  const auto right = ramp(200);
  // The right channel is negated as well, so equality also shows that peaks use absolute values.
  for (float v : right->data) stereo.data.insert(stereo.data.end(), {0.0f, -v});
  EXPECT_EQ(_peaks_for(stereo, 48), _peaks_for(*right, 48));
}

// 400 samples in 40 bins make 10 per bin, so sample 123 falls in bin 12, and 0.1 over the floor
// 0.2 gives 0.5. Full silence stays at zero.
TEST(PeaksFor, QuietClipsAreNotStretched) {
  EditorClip<double> quiet = flat_clip(std::vector<double>(400, 0.0));
  quiet.data[123] = -0.1;
  const auto p = _peaks_for(quiet, 40);
  EXPECT_DOUBLE_EQ(*std::max_element(p.begin(), p.end()), 0.5);
  EXPECT_DOUBLE_EQ(p[12], 0.5);
  EXPECT_EQ(_peaks_for(flat_clip(std::vector<double>(400, 0.0)), 40), std::vector<double>(40, 0.0));
}

class SlotInfoFiles : public ::testing::Test {
 protected:
  vorlix::test::TempDir dir;
  // Built from dir, which therefore has to be declared first.
  fs::path wav = dir.path / "slot1.wav";
};

TEST_F(SlotInfoFiles, ReadOnceUntilTheFileIsRewritten) {
  write_wav(wav, tone_wav(0.0, 1.5, 0.0, 2, 44100));
  ::testing::internal::CaptureStdout();
  const auto first = slot_info(wav);
  ASSERT_TRUE(first);
  EXPECT_DOUBLE_EQ(first->duration, 1.5);
  EXPECT_EQ(first->peaks.size(), 40u);
  EXPECT_EQ(slot_info(wav), first);  // the same record, from the cache
  write_wav(wav, tone_wav(0.0, 0.5));
  // Moves the modification time on explicitly: both writes may fall within one tick of the file
  // system's clock and would then look like the same version.
  fs::last_write_time(wav, fs::last_write_time(wav) + std::chrono::seconds(2));
  const auto second = slot_info(wav);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_DOUBLE_EQ(second->duration, 0.5);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(SlotInfoFiles, UnreadableFilesGiveTheLineAndStayUncached) {
  // Other tests may have filled the cache already, so only its growth is checked.
  const std::size_t cached = detail::SLOT_INFO_CACHE().size();
  // The null entry stands for a file that doesn't exist: it is removed and not written again.
  for (const char* content : {static_cast<const char*>(nullptr), "", "text that is no recording"}) {
    fs::remove(wav);
    if (content) vorlix::testing::put(wav, content);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(slot_info(wav));
    const std::string line = ::testing::internal::GetCapturedStdout();
    // rfind from position 0 can match only at the start, which makes this a prefix test; the
    // reason after the colon is left open.
    EXPECT_EQ(line.rfind("[MIX] Could not read " + wav.string() + ": ", 0), 0u) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  }
  EXPECT_EQ(detail::SLOT_INFO_CACHE().size(), cached);
}

TEST_F(SlotInfoFiles, ATruncatedFileIsSummarisedAsItStands) {
  Wav w = tone_wav(0.0, 2.0);
  for (std::size_t i = 48000; i < w.data.size(); ++i) w.data[i] *= 0.25;  // quieter second half
  write_wav(wav, w);
  // The header still announces two seconds. Bins laid out over that length would leave the later
  // ones empty and fail the minimum below.
  fs::resize_file(wav, 44 + 48000 * 2);  // the header's 44 bytes and the first second
  const auto info = slot_info(wav);
  ASSERT_TRUE(info);
  EXPECT_NEAR(info->duration, 1.0, 0.001);
  // Every bin of the first second holds the full tone.
  EXPECT_GT(*std::min_element(info->peaks.begin(), info->peaks.end()), 0.95);
}

TEST_F(SlotInfoFiles, AHalfHourRecordingIsSummarisedWithoutHoldingIt) {
  // A 16-bit mono header for 30 minutes at 48 kHz, the samples a sparse run of zeros but
  // for one loud frame near the end.
  const std::uint32_t frames = 30 * 60 * 48000, bytes = frames * 2;
  // Appends the low n bytes of v, least significant first, as WAV headers store numbers.
  auto le = [](std::string& out, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  std::string header = "RIFF";
  le(header, 36 + bytes, 4);
  header += "WAVEfmt ";
  le(header, 16, 4);
  le(header, 1, 2);
  le(header, 1, 2);
  le(header, 48000, 4);
  le(header, 96000, 4);
  le(header, 2, 2);
  le(header, 16, 2);
  header += "data";
  le(header, bytes, 4);
  vorlix::testing::put(wav, header);
  // Growing the file fills it with zeros, so no sample data has to be written.
  fs::resize_file(wav, 44 + static_cast<std::uintmax_t>(bytes));
  {
    // Opening for both reading and writing keeps the contents, where output alone would truncate
    // them. The block closes the stream, and so flushes the frame, before slot_info reads the
    // file.
    std::fstream f(wav, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(44 + static_cast<std::streamoff>(frames - 100) * 2);
    f.write("\xff\x3f", 2);  // 16383: half scale
  }
  const auto info = slot_info(wav);
  ASSERT_TRUE(info);
  EXPECT_DOUBLE_EQ(info->duration, 1800.0);
  EXPECT_DOUBLE_EQ(info->peaks.back(), 1.0);
  // Each of the 40 bins covers 2,160,000 frames, so the loud frame, 100 before the end, lights
  // only the last one. At half scale it is above the floor and becomes 1.0.
  EXPECT_EQ(std::count(info->peaks.begin(), info->peaks.end(), 0.0), 39);
}

// --- The piece mini waveform ---

// Bar k's look: 'B' bright, 'D' dim, '.' nothing, probed at the bar's middle column, `dy`
// pixels below the widget's centre line.
std::string bars(const MixSegment& seg, int dy = 0) {
  // The widget wants shared ownership, but seg belongs to the caller; the empty deleter lends it
  // for the widget's short life.
  detail::MiniWave w(std::shared_ptr<const MixSegment>(&seg, [](const MixSegment*) {}));
  // Four image pixels per widget pixel, because bars are only 64 / 48 = 1.33 px apart. The centre
  // line is row 60 of 120.
  QImage img(64 * 4, 30 * 4, QImage::Format_ARGB32);
  img.setDevicePixelRatio(4);
  img.fill(Qt::transparent);
  w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);  // no window background
  std::string out;
  for (int k = 0; k < 48; ++k) {
    const QColor c = img.pixelColor(static_cast<int>((k * 64.0 / 48 + 1.0) * 4), 60 + 4 * dy);
    out += c.alpha() < 40 ? '.' : c.green() - c.red() > 100 ? 'B' : 'D';
  }
  return out;
}

TEST(MiniWave, KeptRangeBrightTrimmedRangeDim) {
  EXPECT_EQ(detail::MiniWave(nullptr).size(), QSize(64, 30));
  MixSegment seg("THIS CLIP", ramp(4800), 4800);  // 1 s
  EXPECT_EQ(bars(seg), std::string(48, 'B'));
  seg.start = 0.25;
  seg.end = 0.75;
  // A quarter of 48 bars is 12, so the kept range covers bars 12 to 35.
  EXPECT_EQ(bars(seg), std::string(12, 'D') + std::string(24, 'B') + std::string(12, 'D'));
  // Effect and volume change nothing of the picture.
  seg.effect = "reverse";
  seg.volume = 180;
  EXPECT_EQ(bars(seg), std::string(12, 'D') + std::string(24, 'B') + std::string(12, 'D'));
  // The ramp's bars grow to the full 26 px: 12 px below the centre only the loud ones reach.
  const std::string low = bars(seg, 12);
  EXPECT_EQ(low.front(), '.');
  // The last bar is tall enough for the probe but lies behind the end at 0.75, hence dim.
  EXPECT_EQ(low.back(), 'D');
}

// A clip without frames has no range to keep, so all its bars are dim. They reach 1 px either side
// of the centre, and a probe 2 px below finds nothing.
TEST(MiniWave, ZeroDurationShowsDimTwoPixelBars) {
  MixSegment empty("EMPTY", std::make_shared<const EditorClip<float>>(), 48000);
  EXPECT_EQ(bars(empty), std::string(48, 'D'));
  EXPECT_EQ(bars(empty, 2), std::string(48, '.'));
}

}  // namespace
