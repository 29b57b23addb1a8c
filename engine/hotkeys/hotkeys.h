// The engine's hotkeys: the services the main window calls besides the registration that the
// engine start runs (setup_hotkeys) and the health monitor.
#pragma once

#include <functional>

namespace vorlix::vorlix_engine_embeddable {

// The favorite action: hands `slot` to the callback registered with
// set_save_favorite_callback; does nothing without one. A failure of the callback passes on.
void save_favorite_hotkey(int slot);

// Hands `profile_num` to the callback registered with set_profile_switch_callback and prints
// "[PROFILE] Hotkey triggered switch to profile N"; without a callback prints
// "[PROFILE] No callback registered for profile N". A failure of the callback passes on.
void switch_profile_hotkey(int profile_num);

// The function the hotkey health monitor calls after it has registered the engine's hotkeys
// again; an empty function clears it. Kept across engine stops and starts.
void set_hotkey_reset_callback(std::function<void()> cb);

// Removes every engine hotkey and the pause watcher and registers them again from
// hotkeys.json. False at once when another reload (or a monitor reset) is under way, and
// false when the registration failed (it is then tried once more). After the engine's
// shutdown, also one that comes during the reload's pause, it registers nothing: false.
bool reload_hotkeys();

// Whether a hotkey reload (or a monitor reset) holds the reload lock right now: tries the
// lock without waiting and, when it got it, releases it at once.
bool hotkey_reload_in_progress();

}  // namespace vorlix::vorlix_engine_embeddable
