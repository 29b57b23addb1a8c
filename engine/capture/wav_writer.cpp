/*
 * Builds a complete mono 16-bit PCM WAV file in memory: a 44-byte header, then each float sample
 * limited, scaled and stored low byte first.
 */
#include "engine/capture/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vorlix::vorlix_engine_embeddable {

namespace {

// Shifts rather than a memory copy keep the file little-endian on any host: 300 becomes 2c 01 00
// 00.
void put_u32(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v & 0xff);
  p[1] = static_cast<char>((v >> 8) & 0xff);
  p[2] = static_cast<char>((v >> 16) & 0xff);
  p[3] = static_cast<char>((v >> 24) & 0xff);
}

void put_u16(char* p, std::uint16_t v) {
  p[0] = static_cast<char>(v & 0xff);
  p[1] = static_cast<char>((v >> 8) & 0xff);
}

}  // namespace

std::int16_t wav_sample(float x) {
  // Tested first because NaN passes both limits below, and converting it to an integer is
  // undefined.
  if (std::isnan(x)) return 0;
  if (x > 1.0f) x = 1.0f;
  if (x < -1.0f) x = -1.0f;
  // The product stays within +-32767, so the conversion truncates toward zero safely.
  return static_cast<std::int16_t>(x * 32767.0f);
}

std::string slot_wav_bytes(const float* samples, std::size_t frames, std::uint32_t sample_rate) {
  constexpr std::uint16_t channels = 1;
  constexpr std::uint16_t bits = 16;
  constexpr std::uint16_t block_align = channels * bits / 8;
  constexpr std::size_t header = 44;
  // Keeps 36 + data_size within 32 bits: at most 2147483629 frames.
  if (frames > (0xffffffffull - 36) / block_align) throw std::length_error("clip too long for a WAV file");
  const auto data_size = static_cast<std::uint32_t>(frames * block_align);

  std::string out(header + data_size, '\0');
  char* p = out.data();
  std::copy_n("RIFF", 4, p);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
  put_u32(p + 4, 36 + data_size);
  std::copy_n("WAVE", 4, p + 8);
  std::copy_n("fmt ", 4, p + 12);
  put_u32(p + 16, 16);
  put_u16(p + 20, 1);  // PCM
  put_u16(p + 22, channels);
  put_u32(p + 24, sample_rate);
  put_u32(p + 28, sample_rate * block_align);
  put_u16(p + 32, block_align);
  put_u16(p + 34, bits);
  std::copy_n("data", 4, p + 36);
  put_u32(p + 40, data_size);

  char* d = p + header;
  for (std::size_t i = 0; i < frames; ++i) {
    // The unsigned cast keeps the two's complement bits: -1 is stored as ff ff.
    put_u16(d + 2 * i, static_cast<std::uint16_t>(wav_sample(samples[i])));
  }
  return out;
}

}  // namespace vorlix::vorlix_engine_embeddable
