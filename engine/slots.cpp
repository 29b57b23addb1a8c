// Slot store, slot gains and pitch cache.
#include "engine/engine_state.h"

namespace vorlix::vorlix_engine_embeddable {

// Placeholder until the slot store exists.
void load_slots() {}

}  // namespace vorlix::vorlix_engine_embeddable
