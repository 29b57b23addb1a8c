// The engine's hotkeys on the system-wide keyboard hook and their health monitor.
#include "engine/engine_state.h"

namespace vorlix::vorlix_engine_embeddable {

// Placeholders until the keyboard hook layer exists: nothing is registered.
void setup_hotkeys() {}
void remove_hotkey(HotkeyHandle /*handle*/) {}
void remove_key_event_hook(HotkeyHandle /*handle*/) {}
void start_hotkey_health_monitor() {}
void stop_hotkey_health_monitor() { state()._hotkey_monitor_active.store(false); }

}  // namespace vorlix::vorlix_engine_embeddable
