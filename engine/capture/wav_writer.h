// The slot recording file as the engine writes it: RIFF/WAVE with the canonical 44-byte
// header, one channel of signed 16-bit little-endian PCM at 48000 Hz, and nothing after the
// samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorlix::vorlix_engine_embeddable {

// One sample as the file stores it: limited to -1.0 ... 1.0, times 32767 in 32-bit float,
// the fraction dropped toward zero. Full scale is +-32767; -32768 never occurs. A sample
// that is not a number is written as 0.
std::int16_t wav_sample(float x);

// The whole file for `frames` mono samples at `sample_rate`. Throws std::length_error when
// the samples do not fit into a WAV file's 32-bit sizes.
std::string slot_wav_bytes(const float* samples, std::size_t frames, std::uint32_t sample_rate = 48000);

}  // namespace vorlix::vorlix_engine_embeddable
