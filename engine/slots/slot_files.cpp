// The gain-file rule of a slot.
#include "engine/slots/slot_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>

#include "common/json_file.h"
#include "common/pyformat.h"

namespace vorlix::vorlix_engine_embeddable {

long long SlotFiles::gain_percent() const {
  try {
    const std::filesystem::path gain = gain_file();
    const std::filesystem::path wav = recording();
    if (!std::filesystem::exists(gain)) return kDefaultGainPercent;
    if (std::filesystem::exists(wav) && std::filesystem::last_write_time(wav) > std::filesystem::last_write_time(gain))
      return kDefaultGainPercent;
    std::optional<std::string> text = common::read_file(gain);
    if (!text) return kDefaultGainPercent;
    std::optional<long long> percent = common::parse_int(common::strip(*text));
    if (!percent) return kDefaultGainPercent;
    return std::clamp<long long>(*percent, 0, 200);
  } catch (...) {
    return kDefaultGainPercent;
  }
}

std::optional<FileStamp> stamp_of(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
                   st.st_size, st.st_mode};
}

RecordingVersion recording_version(const std::filesystem::path& file) {
  RecordingVersion v;
  v.stamp = stamp_of(file);
  if (!v.stamp) return v;
  if (std::optional<std::string> bytes = common::read_file(file)) v.digest = std::hash<std::string_view>{}(*bytes);
  return v;
}

}  // namespace vorlix::vorlix_engine_embeddable
