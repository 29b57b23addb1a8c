// The optional length limit of the decode: refused from the header where the reader knows
// the length, by stopping the decode where it does not (the system media reader), and
// decoded as before within the limit.
#include <gtest/gtest.h>

#include "engine/audio_decode.h"
#include "platform/media_reader.h"
#include "platform/support/audio_fixtures.h"

namespace {

using namespace vorlix::audio_decode;
using namespace vorlix::test_audio;

TEST(AudioDecodeLimit, LongerThanTheLimitIsRefusedByEitherReader) {
  TempDir dir;
  const fs::path wav = dir / "two_seconds.wav";
  write_sndfile(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, sine(44100, 2, 2.0, 440.0, 0.5));
  const fs::path m4a = ffmpeg_tone(dir, "two_seconds.m4a", 44100, 1, 2.0, 440.0, 0.5, {"-c:a", "aac"});

  for (const fs::path& p : {wav, m4a}) {
    SCOPED_TRACE(p.filename().string());
    EXPECT_THROW(decode_audio(p.string(), 48000, 48000), TooLongError);  // a limit of 1 s
    EXPECT_EQ(decode_audio(p.string(), 48000, 3 * 48000).size(), 96000u);
    EXPECT_EQ(decode_audio(p.string(), 48000).size(), 96000u);
  }
  const fs::path out = dir / "out.wav";
  EXPECT_THROW(convert_to_wav(m4a.string(), out.string(), 48000, 24000), TooLongError);
  EXPECT_FALSE(fs::exists(out));

  // The media reader stops soon after the limit rather than decoding the whole file.
  const vorlix::platform::MediaAudio part = vorlix::platform::read_media_file(m4a, 0.5);
  EXPECT_TRUE(part.too_long);
  EXPECT_LT(part.frames(), 44100u);
  EXPECT_FALSE(vorlix::platform::read_media_file(m4a, 5.0).too_long);
}

}  // namespace
