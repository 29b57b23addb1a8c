// The system media reader: decodes the audio of a media file (M4A, AAC, MP4 and the other
// common containers) with FFmpeg, at the file's own channel count and rate, as 32-bit
// floats on full scale 1.0. It neither mixes nor resamples.
//
// Failures are a MediaReaderError with one of these texts:
//   "Audio decoder failed to <step> (error 0x<8 upper-case hex digits>)"
//       step: "open the file", "find audio in the file", "set up", "decode this format",
//       "read the format", "read the audio"; the number is FFmpeg's status as an unsigned
//       32-bit value
//   "Audio decoder reported a damaged file"
//   "no audio in the file"
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlix::platform {

class MediaReaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MediaAudio {
  std::vector<float> samples;  // frames x channels, interleaved frame by frame
  int channels = 0;
  int rate = 0;                // Hz
  // True when the decode stopped at its length limit: `samples` holds only the start.
  bool too_long = false;
  std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// Decodes the first audio stream of the file. Only the file itself is read: the path is
// never taken as a URL or a protocol, and containers that refer to other files or
// streams (playlists, concatenation lists) are not opened. If the stream's channel count
// or rate changes part-way, the later audio is converted to the format it started with.
// The encoder's priming and padding samples that the container marks (samples to skip at
// the start, an MP4 edit list's end) are left out, so the result is as long as the source.
// With `max_seconds`, the decode stops as soon as it holds more than that much audio and
// reports it through `too_long`, so an endless or hostile file never fills the memory.
MediaAudio read_media_file(const std::filesystem::path& path, std::optional<double> max_seconds = std::nullopt);

// Receives the decoded audio piece by piece, in order: `frames` frames of `channels`
// interleaved floats at `rate` Hz (the same channels and rate in every call). What it throws
// ends the decode and reaches the caller of read_media_stream.
using MediaBlocks = std::function<void(const float* samples, std::size_t frames, int channels, int rate)>;

// How a streamed decode ended: the frames handed on, the format, and whether it stopped at
// its length limit.
struct MediaStreamEnd {
  std::size_t frames = 0;
  int channels = 0;
  int rate = 0;
  bool too_long = false;
};

// read_media_file without holding the audio: each piece goes to `blocks` as soon as it is
// known to belong to the result (the encoder's padding at the end never does), so what the
// reader holds stays small whatever the file's length, channels and rate. The same audio,
// limit and failures as read_media_file.
MediaStreamEnd read_media_stream(const std::filesystem::path& path, std::optional<double> max_seconds,
                                 const MediaBlocks& blocks);

}  // namespace vorlix::platform
