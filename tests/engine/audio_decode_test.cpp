// Decoding audio files into mono clips: every format the program reads, the reader order
// by extension, the user's message when nothing could read a file, mixing, resampling,
// clipping, and the conversion to a 16-bit WAV file.
#include "engine/audio_decode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/support/audio_fixtures.h"

namespace {

using namespace vorlix::audio_decode;
using namespace vorlix::test_audio;

// The blank line at the end is part of the text: a reader's own message follows it directly, so
// the tests can compare against kSentence plus that message.
const std::string kSentence =
    "This file couldn't be read as audio. It may be damaged or in an unsupported format.\n\n";

// Returns the user's message for a file that must not decode. Only DecodeError is caught, so an
// exception of another type escapes and fails the calling test. "no error" doesn't start with
// kSentence, so a decode that unexpectedly succeeds can't match an expected message.
std::string decode_error(const std::string& path) {
  try {
    decode_audio(path);
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "no error";
}

struct FormatCase {
  const char* name;
  int format;     // libsndfile format, or 0: made by ffmpeg
  int rate;
  int channels;
};

TEST(AudioDecode, EveryFormatDecodesToItsDurationLevelAndPitch) {
  TempDir dir;
  const FormatCase cases[] = {
      {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2},
      {"tone8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 48000, 1},
      {"tone24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 6},
      {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1},
      {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
      {"tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2},
      {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2},
      {"tone.m4a", 0, 44100, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Not const, because ffmpeg_tone returns the path of the file it made and that replaces this
    // one.
    fs::path path = dir / c.name;
    if (c.format) {
      write_sndfile(path, c.format, c.rate, c.channels, sine(c.rate, c.channels, 1.0, 440.0, 0.5));
    } else {
      path = ffmpeg_tone(dir, c.name, c.rate, c.channels, 1.0, 440.0, 0.5, {"-c:a", "aac", "-b:a", "192k"});
    }
    std::vector<float> clip = decode_audio(path.string());
    // Lossy codecs add priming and padding, which these containers mark: none of it stays.
    EXPECT_EQ(clip.size(), 48000u);
    // Leaves out 0.1 s at each end, where codec and resampler edges may disturb the tone: 48000 -
    // 2 * 4800 = 38400 samples. The level of a sine is its peak over the square root of 2, here
    // 0.5 / 1.414 = 0.354.
    const float* mid = clip.data() + 4800;
    EXPECT_NEAR(frequency(mid, 38400, 1, 48000), 440.0, 1.0);
    EXPECT_NEAR(rms(mid, 38400), 0.5 / std::sqrt(2.0), 0.02);
  }
}

TEST(AudioDecode, SameRateMonoComesBackSampleForSampleAndClipped) {
  TempDir dir;
  std::vector<float> data = {0.0f, 0.25f, -0.5f, 1.5f, -2.0f, 0.999f, -1.0f};
  fs::path path = dir / "float.wav";
  write_sndfile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, data);
  // Exact equality is possible because one channel at the requested rate needs neither mixing nor
  // resampling. Only 1.5 and -2.0 change, to the nearest limit, while -1.0 lies on the limit and
  // stays.
  EXPECT_EQ(decode_audio(path.string()), (std::vector<float>{0.0f, 0.25f, -0.5f, 1.0f, -1.0f, 0.999f, -1.0f}));

  // Another rate asked for: resampled by that ratio.
  fs::path tone = dir / "tone.wav";
  write_sndfile(tone, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, sine(48000, 1, 1.0, 440.0, 0.5));
  std::vector<float> at22 = decode_audio(tone.string(), 22050);
  EXPECT_NEAR(static_cast<double>(at22.size()), 22050.0, 2.0);
  // The same 0.1 s margins at this rate: 2205 samples skipped, then 17640, which is 0.8 s.
  EXPECT_NEAR(frequency(at22.data() + 2205, 17640, 1, 22050), 440.0, 1.0);
}

TEST(AudioDecode, ChannelsAreAveraged) {
  TempDir dir;
  fs::path opposite = dir / "opposite.wav";
  write_sndfile(opposite, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, sine(48000, 2, 0.2, 440.0, 0.8, true));
  std::vector<float> clip = decode_audio(opposite.string());
  ASSERT_EQ(clip.size(), 9600u);
  // Exactly zero, since the two channels cancel in the mean sample by sample. A decoder that kept
  // just one channel would return an audible tone here.
  EXPECT_EQ(rms(clip), 0.0);

  fs::path zeros = dir / "zeros.flac";
  write_sndfile(zeros, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, std::vector<float>(2 * 44100, 0.0f));
  std::vector<float> z = decode_audio(zeros.string());
  // 44100 frames of two channels are one second, so the clip has about 48000 samples. Counting
  // interleaved samples as frames would give twice that.
  EXPECT_NEAR(static_cast<double>(z.size()), 48000.0, 2.0);
  EXPECT_EQ(rms(z), 0.0);
}

// Fake readers that note their calls.
struct Calls {
  std::vector<std::string> order;
  Reader reader(const std::string& name, std::function<ReaderResult()> result) {
    // The lambda holds a pointer to this Calls, which must outlive the reader; the name and result
    // function are copied. The call is noted before the result runs, so a reader that throws is
    // recorded too.
    return [this, name, result](const std::string&) {
      order.push_back(name);
      return result();
    };
  }
};

// One mono frame already at the rate the tests ask for, so the clip comes out as the same single
// sample.
ReaderResult one_frame() { return ReaderResult{{0.5f}, 1, 48000}; }
ReaderResult nothing() { return ReaderResult{{}, 2, 48000}; }
// Never returns, but its declared type lets a lambda returning it fit
// std::function<ReaderResult()>.
ReaderResult throws(const char* text) { throw std::runtime_error(text); }

TEST(AudioDecode, ReaderOrderFollowsTheLastExtension) {
  // Case is ignored, and only the file name's last extension counts: "dir.wav/a.mp4" goes to the
  // media reader first, "dir.m4a/file" to sndfile. Unknown or absent extensions also start with
  // sndfile.
  const std::pair<const char*, const char*> cases[] = {
      {"a.m4a", "media"}, {"a.M4A", "media"}, {"a.Aac", "media"}, {"dir.wav/a.mp4", "media"},
      {"a.wav", "sndfile"}, {"a.mp3", "sndfile"}, {"a.ogg", "sndfile"}, {"a.flac", "sndfile"},
      {"a.mp4.wav", "sndfile"}, {"a.xyz", "sndfile"}, {"noextension", "sndfile"}, {"dir.m4a/file", "sndfile"},
  };
  for (const auto& [path, first] : cases) {
    Calls calls;
    decode_audio_with(path, 48000, calls.reader("sndfile", one_frame), calls.reader("media", one_frame));
    // A list of exactly one name also shows that the second reader isn't called once the first
    // succeeds.
    EXPECT_EQ(calls.order, std::vector<std::string>{first}) << path;
  }
}

TEST(AudioDecode, FailuresTryTheNextReaderAndReportTheFirst) {
  {
    Calls calls;
    auto clip = decode_audio_with("a.wav", 48000, calls.reader("sndfile", [] { return throws("bad wav"); }),
                                  calls.reader("media", one_frame));
    EXPECT_EQ(calls.order, (std::vector<std::string>{"sndfile", "media"}));
    EXPECT_EQ(clip, std::vector<float>{0.5f});
  }
  // The tail is the failure of whichever reader the extension puts first, not the last one seen. A
  // result without samples counts as a failure as well: for "a.wav" the empty sndfile result is
  // reported, although the media reader then throws its own text.
  const struct {
    const char* path;
    std::function<ReaderResult()> sndfile, media;
    const char* tail;
  } cases[] = {
      {"a.mp3", [] { return throws("sndfile text"); }, [] { return throws("media text"); }, "sndfile text"},
      {"a.m4a", [] { return throws("sndfile text"); }, [] { return throws("media text"); }, "media text"},
      {"a.wav", nothing, [] { return throws("media text"); }, "no audio in the file"},
      {"a.aac", nothing, nothing, "no audio in the file"},
  };
  for (const auto& c : cases) {
    Calls calls;
    try {
      decode_audio_with(c.path, 48000, calls.reader("sndfile", c.sndfile), calls.reader("media", c.media));
      ADD_FAILURE() << c.path << ": no error";
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.what(), kSentence + c.tail) << c.path;
    }
    EXPECT_EQ(calls.order.size(), 2u);
  }
}

TEST(AudioDecode, RealReadersOnEmptyAndMissingFiles) {
  TempDir dir;
  // The temporary stream creates the file and closes it at the end of the statement, leaving zero
  // bytes.
  std::ofstream(dir / "empty.wav");
  std::ofstream(dir / "empty.m4a");
  const std::string wav = (dir / "empty.wav").string();
  EXPECT_EQ(decode_error(wav), kSentence + "Error opening '" + wav + "': Format not recognised.");
  // Finding the text at position 0 makes this a prefix test, so whatever follows in the media
  // reader's message is left open.
  EXPECT_EQ(decode_error((dir / "empty.m4a").string()).rfind(kSentence + "Audio decoder failed to open the file", 0),
            0u);
  const std::string missing = (dir / "missing.mp3").string();
  EXPECT_EQ(decode_error(missing), kSentence + "Error opening '" + missing + "': System error.");
  // A valid WAV without frames: libsndfile finds nothing, FFmpeg neither.
  fs::path none = dir / "none.wav";
  write_sndfile(none, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, {});
  EXPECT_EQ(decode_error(none.string()), kSentence + "no audio in the file");
}

TEST(AudioDecode, ConvertToWavWritesMono16BitAtTheRate) {
  TempDir dir;
  fs::path src = dir / "src.flac";
  write_sndfile(src, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100, 2, sine(44100, 2, 0.5, 440.0, 0.5));
  fs::path out = dir / "slot1.wav";
  // The target already exists, so the conversion has to replace it rather than only create a new
  // file.
  std::ofstream(out) << "old recording";
  convert_to_wav(src.string(), out.string());
  SF_INFO info{};
  SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  sf_close(f);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplerate, 48000);
  EXPECT_NEAR(static_cast<double>(info.frames), 24000.0, 2.0);
  std::vector<float> back = decode_audio(out.string());
  // Skips 0.05 s at each end of the 24000 samples, leaving 24000 - 2 * 2400 = 19200.
  EXPECT_NEAR(rms(back.data() + 2400, 19200), 0.5 / std::sqrt(2.0), 0.01);
  // The two entries are src.flac and slot1.wav; a temporary file left by the conversion would make
  // three.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);  // no leftovers

  // An undecodable source: the same message, and the old file stays as it was.
  fs::path bad = dir / "bad.mp3";
  std::ofstream(bad) << "not audio";
  // Puts known text back over the converted file, so the check at the end can tell whether the
  // failed conversion touched it.
  std::ofstream(out) << "old recording";
  try {
    convert_to_wav(bad.string(), out.string());
    FAIL() << "no error";
  } catch (const DecodeError& e) {
    EXPECT_EQ(e.what(), decode_error(bad.string()));
  }
  std::ifstream in(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old recording");
}

}  // namespace
