// The gain-file rule of a slot, and the bounded version of its recording.
#include "engine/slots/slot_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "common/json_file.h"
#include "common/pyformat.h"

namespace vorlix::vorlix_engine_embeddable {

std::optional<long long> SlotFiles::own_gain_percent() const {
  try {
    const std::filesystem::path gain = gain_file();
    const std::filesystem::path wav = recording();
    if (!std::filesystem::exists(gain)) return std::nullopt;
    if (std::filesystem::exists(wav) && std::filesystem::last_write_time(wav) > std::filesystem::last_write_time(gain))
      return std::nullopt;
    // A number of a few digits: a longer file is not one the program wrote, and is read no
    // further than that.
    std::optional<std::string> text = common::read_file(gain, nullptr, common::kMaxValueFileBytes);
    if (!text) return std::nullopt;
    std::optional<long long> percent = common::parse_int(common::strip(*text));
    if (!percent) return std::nullopt;
    return std::clamp<long long>(*percent, kMinGainPercent, kMaxGainPercent);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<long long> SlotFiles::stored_gain(std::string_view text) {
  const std::optional<long long> percent = common::parse_int(common::strip(text));
  if (!percent || *percent < kMinGainPercent || *percent > kMaxGainPercent) return std::nullopt;
  return percent;
}

void SlotFiles::set_gain_of_new_recording(std::optional<long long> percent) const {
  const std::filesystem::path gain = gain_file();
  std::error_code ec;
  if (!percent) {
    if (!std::filesystem::remove(gain, ec) && ec && ec != std::errc::no_such_file_or_directory)
      throw std::runtime_error("cannot remove " + gain.string() + ": " + ec.message());
    return;
  }
  std::string error;
  if (!common::write_file_atomic(gain, std::to_string(*percent), &error)) throw std::runtime_error(error);
  // A recording that carries a time ahead of now (copied from elsewhere) would make the gain
  // just written read as older than it.
  const auto wav_time = std::filesystem::last_write_time(recording(), ec);
  if (ec) return;
  const auto gain_time = std::filesystem::last_write_time(gain, ec);
  if (!ec && gain_time < wav_time) {
    std::filesystem::last_write_time(gain, wav_time, ec);
    if (ec) throw std::runtime_error("cannot set the time of " + gain.string() + ": " + ec.message());
  }
}

std::optional<FileStamp> stamp_of(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
                   st.st_size, st.st_mode};
}

namespace {

// Reads `len` bytes at `at` into the digest; false when the file cannot be read there.
bool digest_piece(int fd, off_t at, std::size_t len, std::string& buf, std::size_t& digest) {
  buf.resize(len);
  std::size_t got = 0;
  while (got < len) {
    const ssize_t n = ::pread(fd, buf.data() + got, len - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Each piece's hash is folded in with its place, so the same bytes elsewhere differ.
  const std::size_t h = std::hash<std::string_view>{}(std::string_view(buf.data(), got));
  digest ^= h + 0x9e3779b97f4a7c15ULL + (digest << 6) + (digest >> 2) + static_cast<std::size_t>(at);
  return true;
}

}  // namespace

RecordingVersion recording_version(const std::filesystem::path& file) {
  RecordingVersion v;
  v.stamp = stamp_of(file);
  if (!v.stamp) return v;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return v;
  std::string buf;
  std::size_t digest = 0;
  bool ok = true;
  struct stat st {};
  const off_t size = ::fstat(fd, &st) == 0 ? st.st_size : v.stamp->size;
  if (size <= static_cast<off_t>(kVersionDigestBytes)) {
    ok = digest_piece(fd, 0, static_cast<std::size_t>(size), buf, digest);
  } else {
    const auto edge = static_cast<off_t>(kVersionEdgeBytes);
    ok = digest_piece(fd, 0, kVersionEdgeBytes, buf, digest);
    const off_t middle = size - 2 * edge - static_cast<off_t>(kVersionPieceBytes);
    for (std::size_t i = 0; ok && i < kVersionPieces; ++i)
      ok = digest_piece(fd, edge + middle * static_cast<off_t>(i) / static_cast<off_t>(kVersionPieces - 1),
                        kVersionPieceBytes, buf, digest);
    if (ok) ok = digest_piece(fd, size - edge, kVersionEdgeBytes, buf, digest);
  }
  ::close(fd);
  if (ok) v.digest = digest;
  return v;
}

}  // namespace vorlix::vorlix_engine_embeddable
