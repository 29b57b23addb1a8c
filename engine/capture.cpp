// Capture sources and ring buffers.
#include "engine/engine_state.h"

namespace vorlix::vorlix_engine_embeddable {

// Placeholder until the capture sources exist: records the device, prepares no source.
bool start_capture(std::optional<int> mic_idx) {
  state()._stream_devs.cap.store(mic_idx);
  return false;
}

}  // namespace vorlix::vorlix_engine_embeddable
