// Names that all share one std::hash<std::string_view> value, made the way anyone can make
// them: libstdc++ hashes with a fixed, public seed and a mix whose every step can be undone,
// so for any first eight bytes the last eight that bring the hash to a chosen value can be
// solved for. Those that come out as seven-bit characters with at most one that JSON escapes
// (one try in about 800) are kept.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::test_names {

inline std::vector<std::string> names_sharing_one_std_hash(std::size_t count) {
  static_assert(sizeof(std::size_t) == 8);
  constexpr std::uint64_t mul = 0xc6a4a7935bd1e995ULL;
  constexpr std::uint64_t seed = 0xc70f6907ULL;
  std::uint64_t inv = mul;  // mul's inverse modulo 2^64 by Newton's steps
  for (int i = 0; i < 6; ++i) inv *= 2 - mul * inv;
  auto shift_mix = [](std::uint64_t v) { return v ^ (v >> 47); };  // its own inverse
  auto word = [&](std::uint64_t k) { return shift_mix(k * mul) * mul; };
  auto unword = [&](std::uint64_t d) { return shift_mix(d * inv) * inv; };
  const std::uint64_t start = seed ^ (16 * mul);
  const std::uint64_t goal = 0x0123456789abcdefULL;  // the state after both words
  std::vector<std::string> out;
  out.reserve(count);
  for (std::uint64_t n = 0; out.size() < count; ++n) {
    char head[8];
    std::uint64_t v = n;
    for (char& c : head) {
      c = static_cast<char>('A' + v % 26);
      v /= 26;
    }
    std::uint64_t k1;
    std::memcpy(&k1, head, 8);
    const std::uint64_t after_first = (start ^ word(k1)) * mul;
    const std::uint64_t k2 = unword((goal * inv) ^ after_first);
    if (k2 & 0x8080808080808080ULL) continue;
    // At most one byte that JSON writes as an escape, so that 140,000 fit in a settings file.
    int escaped = 0;
    for (int b = 0; b < 8; ++b) {
      const unsigned char c = static_cast<unsigned char>(k2 >> (8 * b));
      escaped += c < 0x20 || c == '"' || c == '\\';
    }
    if (escaped > 1) continue;
    std::string name(16, '\0');
    std::memcpy(name.data(), head, 8);
    std::memcpy(name.data() + 8, &k2, 8);
    out.push_back(std::move(name));
  }
  const std::size_t h = std::hash<std::string_view>{}(out.front());
  for (const std::string& s : out)
    if (std::hash<std::string_view>{}(s) != h) throw std::logic_error("this standard library hashes differently");
  return out;
}

// A JSON object of `names`, each with `value`, in their order.
inline std::string object_of(const std::vector<std::string>& names, const std::string& value = "0") {
  std::string out = "{";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ",";
    out += '"';
    for (unsigned char c : names[i]) {
      if (c < 0x20 || c == '"' || c == '\\') {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04x", c);
        out += esc;
      } else {
        out += static_cast<char>(c);
      }
    }
    out += "\":" + value;
  }
  return out + "}";
}

}  // namespace vorlix::test_names
