// The engine's hotkeys: the services the main window calls besides the registration that the
// engine start runs (setup_hotkeys) and the health monitor.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vorlix::vorlix_engine_embeddable {

// One registered binding as setup_hotkeys made it: its combination, the label of its action
// and slot ("cap3", "play3", "fav3", "pd3", ...), and whether its keys are held back from
// other programs.
struct Binding {
  std::string combination;
  std::string label;
  bool suppress = false;
};
// The bindings registered now, in registration order (none while the engine is stopped).
std::vector<Binding> registered_bindings();

// Runs, on the calling thread, the action of the binding registered now under `label`, as
// its key press would (without the repeat guard); false, running nothing, when no binding has
// that label. A failure of the action passes on.
bool run_hotkey_action(const std::string& label);

// Holds the presses of the engine's bindings, from now until release_held_hotkey_presses:
// the bindings registered now stay registered through the engine's shutdown and hold each
// press (a repeat within the repeat guard's time is dropped, as it would be), until a start
// has registered its own set, whose bindings then hold them. Nothing runs meanwhile. Twice
// is once.
void hold_hotkey_presses();
// Ends the hold: the bindings kept for it are removed, the newest set's run again, and the
// labels of the presses held are returned in the order pressed (none without a hold). Run
// them with run_hotkey_action once the engine runs.
std::vector<std::string> release_held_hotkey_presses();
bool hotkey_presses_held();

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
