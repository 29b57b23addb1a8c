/*
 * Reads and writes whole files as unconverted bytes for the engine tests.
 */
#include "engine_env.h"

#include <fstream>
#include <sstream>

namespace vorlix::test {


std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
  // Opening the stream creates no folders, and a test's data folder may not exist yet.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace vorlix::test
