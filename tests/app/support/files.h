// Whole-file reads and writes for the tests' files (bytes as they are, no line-end changes).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vorlix::testing {

// The file's bytes; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's contents with `bytes`.
inline void put(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace vorlix::testing
