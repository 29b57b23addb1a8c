// The FFmpeg media reader on files that ffmpeg made: the file's own channels and rate,
// the step in each failure text, a format that changes part-way, and paths that must
// stay paths.
#include "platform/media_reader.h"

#include <gtest/gtest.h>
#include <sndfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cstring>
#include <fstream>

#include "platform/support/audio_fixtures.h"

namespace {

using namespace vorlix::platform;
using namespace vorlix::test_audio;

std::string failure_text(const fs::path& path) {
  try {
    read_media_file(path);
  } catch (const MediaReaderError& e) {
    return e.what();
  }
  return "no error";
}

TEST(MediaReader, DecodesAacInM4aAtTheFilesChannelsAndRate) {
  TempDir dir;
  fs::path m4a = ffmpeg_tone(dir, "tone.m4a", 44100, 2, 1.0, 440.0, 0.5, {"-c:a", "aac", "-b:a", "192k"});
  MediaAudio a = read_media_file(m4a);
  EXPECT_EQ(a.channels, 2);
  EXPECT_EQ(a.rate, 44100);
  EXPECT_NEAR(static_cast<double>(a.frames()), 44100.0, 1100.0);
  // Away from the codec's ramps at both ends.
  const float* mid = a.samples.data() + 2 * 4410;
  const std::size_t n = 2 * 35280;
  EXPECT_NEAR(frequency(mid, n, 2, 44100), 440.0, 1.0);
  EXPECT_NEAR(frequency(mid + 1, n, 2, 44100), 440.0, 1.0);
  EXPECT_NEAR(rms(mid, n), 0.5 / std::sqrt(2.0), 0.02);
}

TEST(MediaReader, EncoderPrimingAndPaddingThatTheContainerMarksAreDropped) {
  // AAC adds 1024 samples of priming before the source and pads the last packet; an MP4
  // container marks both (samples to skip, an edit list), so exactly the source's frames
  // come back, tone up to both ends.
  struct Case {
    const char* name;
    int rate;
    int channels;
  };
  const Case cases[] = {{"mono48.m4a", 48000, 1}, {"stereo44.m4a", 44100, 2}, {"stereo48.mp4", 48000, 2},
                        {"mono22.m4a", 22050, 1}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = ffmpeg_tone(dir, c.name, c.rate, c.channels, 0.5, 440.0, 0.5, {"-c:a", "aac", "-b:a", "160k"});
    MediaAudio a = read_media_file(file);
    ASSERT_EQ(a.channels, c.channels);
    ASSERT_EQ(a.rate, c.rate);
    EXPECT_EQ(a.frames(), static_cast<std::size_t>(c.rate / 2));
    const std::size_t edge = static_cast<std::size_t>(c.rate / 200) * c.channels;  // 5 ms
    ASSERT_GT(a.samples.size(), edge);
    EXPECT_GT(rms(a.samples.data(), edge), 0.25) << "the start is the source, not priming";
    EXPECT_GT(rms(a.samples.data() + a.samples.size() - edge, edge), 0.25) << "the end is the source, not padding";
  }
}

TEST(MediaReader, AContainerThatMarksNoPaddingKeepsWhatTheDecoderGives) {
  // WMA in ASF: no samples to skip, no edit list; the packets are timed in whole
  // milliseconds and the decoder's first frame comes packets late. Nothing is cut: the
  // frames are FFmpeg's own decoding of the file, the source's 3 s less the decoder's delay.
  TempDir dir;
  fs::path wma = ffmpeg_tone(dir, "tone.wma", 48000, 1, 3.0, 440.0, 0.5, {"-c:a", "wmav2", "-b:a", "128k"});
  fs::path ref = dir / "ref.wav";
  ASSERT_TRUE(run_ffmpeg({"-i", wma.string(), "-c:a", "pcm_f32le", ref.string()}));
  SF_INFO info{};
  SNDFILE* f = sf_open(ref.c_str(), SFM_READ, &info);
  ASSERT_TRUE(f);
  sf_close(f);
  MediaAudio a = read_media_file(wma);
  ASSERT_EQ(a.channels, 1);
  ASSERT_EQ(a.rate, 48000);
  EXPECT_EQ(a.frames(), static_cast<std::size_t>(info.frames));
  ASSERT_GT(a.frames(), static_cast<std::size_t>(2.95 * 48000));
  // The middle second: the tone at its level.
  EXPECT_NEAR(rms(a.samples.data() + 48000, 48000), 0.5 / std::sqrt(2.0), 0.03);
}

// Every line FFmpeg logs from a video decoder (at any level: the picture decoders log their
// markers at the debug level), counted while it lives; a decoder that a whitelist refuses to
// open says so and never decodes, and that line is not counted.
class VideoDecoderLines {
 public:
  VideoDecoderLines() {
    count_ = 0;
    av_log_set_callback([](void* avcl, int, const char* fmt, va_list) {
      if (!avcl || std::strstr(fmt, "not on whitelist")) return;
      const AVClass* cls = *static_cast<AVClass**>(avcl);
      if (!cls || std::strcmp(cls->class_name, "AVCodecContext") != 0) return;
      if (static_cast<AVCodecContext*>(avcl)->codec_type == AVMEDIA_TYPE_VIDEO) ++count_;
    });
  }
  ~VideoDecoderLines() { av_log_set_callback(av_log_default_callback); }
  int count() const { return count_; }

 private:
  static inline std::atomic<int> count_{0};
};

// An AVI holding MJPEG pictures beside its sound: the audio comes back whole and no video
// decoder runs. The same probe left to FFmpeg's defaults does run one, so the count would
// see it.
TEST(MediaReader, OnlyTheAudioOfAFileWithVideoIsDecoded) {
  TempDir dir;
  const fs::path avi = dir / "clip.avi";
  ASSERT_TRUE(run_ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=1:size=64x64:rate=10", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000:duration=1", "-c:v", "mjpeg", "-c:a", "pcm_s16le",
                          "-shortest", avi.string()}));
  {
    const VideoDecoderLines lines;
    AVFormatContext* fmt = nullptr;
    ASSERT_EQ(avformat_open_input(&fmt, avi.c_str(), nullptr, nullptr), 0);
    avformat_find_stream_info(fmt, nullptr);
    avformat_close_input(&fmt);
    EXPECT_GT(lines.count(), 0) << "the default probe decodes the pictures";
  }
  const VideoDecoderLines lines;
  const MediaAudio a = read_media_file(avi);
  EXPECT_EQ(lines.count(), 0);
  EXPECT_EQ(a.channels, 1);
  EXPECT_EQ(a.rate, 48000);
  EXPECT_NEAR(static_cast<double>(a.frames()), 48000.0, 1200.0);
  ASSERT_GT(a.samples.size(), 40000u);
  EXPECT_NEAR(frequency(a.samples.data() + 4800, 38400, 1, 48000), 440.0, 2.0);
}

TEST(MediaReader, FailureTextsNameTheStep) {
  TempDir dir;
  // ENOENT as FFmpeg reports it (-2), shown as an unsigned 32-bit number.
  EXPECT_EQ(failure_text(dir / "missing.m4a"), "Audio decoder failed to open the file (error 0xFFFFFFFE)");
  std::ofstream(dir / "text.m4a") << "just some words, not a media file at all\n";
  EXPECT_EQ(failure_text(dir / "text.m4a").rfind("Audio decoder failed to open the file (error 0x", 0), 0u);
  std::ofstream(dir / "empty.m4a");
  EXPECT_EQ(failure_text(dir / "empty.m4a").rfind("Audio decoder failed to open the file (error 0x", 0), 0u);

  // A video without sound.
  fs::path video = dir / "video.mp4";
  ASSERT_TRUE(run_ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=0.3:size=32x32:rate=10", "-c:v", "mpeg4",
                          video.string()}));
  EXPECT_EQ(failure_text(video).rfind("Audio decoder failed to find audio in the file (error 0x", 0), 0u)
      << failure_text(video);

  // An audio stream that ends before its first sample.
  fs::path silent = dir / "nothing.wav";
  write_sndfile(silent, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, {});
  EXPECT_EQ(failure_text(silent), "no audio in the file");
}

TEST(MediaReader, PathsArePathsNeverUrls) {
  TempDir dir;
  fs::path odd = ffmpeg_tone(dir, "a:b#c?d.m4a", 48000, 1, 0.5, 440.0, 0.5, {"-c:a", "aac"});
  EXPECT_GT(read_media_file(odd).frames(), 20000u);
  // Taken as a file name in the working folder, never fetched.
  EXPECT_EQ(failure_text("http://127.0.0.1:9/x.m4a"), "Audio decoder failed to open the file (error 0xFFFFFFFE)");
  // A concatenation list naming another file is not followed.
  fs::path target = ffmpeg_tone(dir, "secret.wav.m4a", 48000, 1, 0.5, 440.0, 0.5, {"-c:a", "aac"});
  fs::path list = dir / "list.m4a";
  std::ofstream(list) << "ffconcat version 1.0\nfile '" << target.string() << "'\n";
  EXPECT_EQ(failure_text(list).rfind("Audio decoder failed to open the file", 0), 0u) << failure_text(list);
}

TEST(MediaReader, FormatChangePartWayKeepsTheAudioBeforeIt) {
  TempDir dir;
  // Raw ADTS frames carry their own format: half a second of mono 48 kHz at 440 Hz,
  // then half a second of stereo 44.1 kHz at 880 Hz, in one stream.
  fs::path a = ffmpeg_tone(dir, "a.aac", 48000, 1, 0.5, 440.0, 0.5, {"-c:a", "aac", "-f", "adts"});
  fs::path b = ffmpeg_tone(dir, "b.aac", 44100, 2, 0.5, 880.0, 0.5, {"-c:a", "aac", "-f", "adts"});
  fs::path joined = dir / "joined.aac";
  {
    std::ofstream out(joined, std::ios::binary);
    out << std::ifstream(a, std::ios::binary).rdbuf() << std::ifstream(b, std::ios::binary).rdbuf();
  }
  const std::size_t first = read_media_file(a).frames();
  const std::size_t second = read_media_file(b).frames();
  MediaAudio m = read_media_file(joined);
  ASSERT_EQ(m.channels, 1);
  ASSERT_EQ(m.rate, 48000);
  // The second part is converted to the first part's format.
  EXPECT_NEAR(static_cast<double>(m.frames()), first + second * 48000.0 / 44100.0, 200.0);
  const std::size_t span = 12000;
  EXPECT_NEAR(frequency(m.samples.data() + 6000, span, 1, 48000), 440.0, 2.0);
  EXPECT_NEAR(rms(m.samples.data() + 6000, span), 0.5 / std::sqrt(2.0), 0.03);
  EXPECT_NEAR(frequency(m.samples.data() + first + 6000, span, 1, 48000), 880.0, 2.0);
  // Two equal channels mixed to one keep their level.
  EXPECT_NEAR(rms(m.samples.data() + first + 6000, span), 0.5 / std::sqrt(2.0), 0.03);
}

}  // namespace
