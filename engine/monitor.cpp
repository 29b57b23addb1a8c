// Stream health monitor.
#include "engine/engine_state.h"

namespace vorlix::vorlix_engine_embeddable {

// Placeholders until the monitor exists.
void start_stream_health_monitor() {}
void stop_stream_health_monitor() { state()._stream_monitor_active.store(false); }

}  // namespace vorlix::vorlix_engine_embeddable
