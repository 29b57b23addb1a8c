// The gain-file rule of a slot.
#include "engine/slot_files.h"

#include <algorithm>
#include <optional>

#include "common/json_file.h"
#include "common/pyformat.h"

namespace vorlix::vorlix_engine_embeddable {

long long SlotFiles::gain_percent() const {
  try {
    const std::filesystem::path gain = gain_file();
    const std::filesystem::path wav = recording();
    if (!std::filesystem::exists(gain)) return kDefaultGainPercent;
    // A gain older than the recording was set for earlier audio, so it does not count; with equal
    // times the gain file is still used.
    if (std::filesystem::exists(wav) && std::filesystem::last_write_time(wav) > std::filesystem::last_write_time(gain))
      return kDefaultGainPercent;
    std::optional<std::string> text = common::read_file(gain);
    if (!text) return kDefaultGainPercent;
    std::optional<long long> percent = common::parse_int(common::strip(*text));
    if (!percent) return kDefaultGainPercent;
    // A number outside the range is clamped, not replaced by the default: 350 gives 200 and -5
    // gives 0.
    return std::clamp<long long>(*percent, 0, 200);
  } catch (...) {
    // The filesystem calls above throw on errors, for instance when a file vanishes between the
    // check and the time query.
    return kDefaultGainPercent;
  }
}

}  // namespace vorlix::vorlix_engine_embeddable
