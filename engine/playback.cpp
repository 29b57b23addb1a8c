// Output streams, playback queues and plays.
#include "engine/engine_state.h"

namespace vorlix::vorlix_engine_embeddable {

// Placeholder until the output streams exist: records the devices, makes no stream.
bool start_passthrough(std::optional<int> mic_idx, std::optional<int> vmic_idx) {
  state()._stream_devs.mic.store(mic_idx);
  state()._stream_devs.vmic.store(vmic_idx);
  return false;
}

// Placeholder until the output streams exist.
bool start_local_output(std::optional<int> /*head_idx*/) { return false; }

// Placeholder until the one-shot playback exists: nothing can be playing.
void stop_one_shot_playback() {}

}  // namespace vorlix::vorlix_engine_embeddable
