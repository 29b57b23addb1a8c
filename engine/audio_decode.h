// Audio files into clips: decode_audio reads a file with libsndfile or with the system
// media reader (FFmpeg), mixes it to mono, resamples it to the rate asked for (libsoxr HQ)
// and clips it to -1..1; convert_to_wav stores such a clip as a mono 16-bit WAV file.
// The file is read piece by piece and each piece mixed and resampled as it comes, so a
// decode holds the clip it makes and one piece, whatever the file's channels and rate.
// No state: any thread may call any function.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::audio_decode {

// The first paragraph of every DecodeError: what the user is told about an unreadable file.
inline constexpr const char* UNREADABLE_TEXT =
    "This file couldn't be read as audio. It may be damaged or in an unsupported format.";

// What decode_audio raises when no reader could read the file: its text is for the user.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What decode_audio raises for a file whose sample rate or channel count lies outside what
// any audio file sensibly has (see check_format): the DecodeError paragraph, then what is
// wrong with the file, both for the user. No other reader is tried.
class FormatRefused : public DecodeError {
 public:
  using DecodeError::DecodeError;
};

// What decode_audio raises when the file holds more audio than the frame limit it was given.
class TooLongError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The rates and channel counts that a file may have to be decoded. Below 1 kHz is no audio
// file's rate; 768 kHz is the highest in use; 64 channels hold any surround or ambisonic mix.
inline constexpr long long MIN_RATE = 1000;
inline constexpr long long MAX_RATE = 768000;
inline constexpr long long MAX_CHANNELS = 64;

// Throws FormatRefused unless 1 <= channels <= MAX_CHANNELS and MIN_RATE <= rate <= MAX_RATE.
void check_format(long long channels, long long rate);

// What a reader gives back: every frame of the file, channels interleaved in the file's
// order, floats on full scale 1.0, and the file's rate.
struct ReaderResult {
  std::vector<float> samples;
  int channels = 0;
  long long rate = 0;
  std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// A reader takes the path and throws std::exception (its what() is collected) on failure.
using Reader = std::function<ReaderResult(const std::string& path)>;

// Extensions that the system media reader tries first (lower case).
inline constexpr std::array<std::string_view, 3> _WINDOWS_FIRST = {".m4a", ".aac", ".mp4"};

// libsndfile: WAV, MP3, Ogg Vorbis, Ogg Opus, FLAC and whatever else it recognises by content.
ReaderResult _read_sndfile(const std::string& path);
// The system media reader (platform/media_reader.h).
ReaderResult _read_media_foundation(const std::string& path);

// The file as a mono clip at `sample_rate`. Throws DecodeError when no reader could read it,
// FormatRefused for a file outside check_format's bounds (no other reader is tried).
// With `max_frames` (counted at `sample_rate`) a longer file throws TooLongError: the length
// is taken from the header where the reader knows it, else the decode stops at the limit.
std::vector<float> decode_audio(const std::string& path, int sample_rate = 48000,
                                std::optional<std::size_t> max_frames = std::nullopt);

// decode_audio with the two readers given (libsndfile's place first, the media reader's
// second); decode_audio without a limit is this with _read_sndfile and _read_media_foundation.
// A TooLongError or FormatRefused of a reader ends the decode at once (no other reader is tried).
std::vector<float> decode_audio_with(const std::string& path, int sample_rate, const Reader& sndfile_reader,
                                     const Reader& media_reader);

// Decodes `path` and writes the clip to `out_path` as RIFF WAVE, 16-bit PCM, one channel,
// `sample_rate` Hz, replacing an existing file. A decoding error passes through unchanged
// and nothing is written; `max_frames` as for decode_audio.
void convert_to_wav(const std::string& path, const std::string& out_path, int sample_rate = 48000,
                    std::optional<std::size_t> max_frames = std::nullopt);

}  // namespace vorlix::audio_decode
