// The user's choice of capture method, kept in the current user's registry under
// SOFTWARE\Vorlix and read afresh at every query. No state, no log lines, no errors: every
// failure ends in the result the operation gives for it.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace vorlix::audio_method {

inline const std::string METHOD_WASAPI = "wasapi";  // loopback of the default playback device
inline const std::string METHOD_AB = "ab";          // the second virtual cable
inline const std::string DEFAULT_METHOD = METHOD_WASAPI;
inline const std::map<std::string, std::string> DISPLAY_NAMES = {{"wasapi", "WASAPI"}, {"ab", "VB-Audio A+B"}};
inline const std::string _REG_ROOT = "SOFTWARE\\Vorlix";
inline const std::string _REG_METHOD = "AudioMethod";
inline const std::string _REG_CHOSEN = "AudioMethodChosen";

// "wasapi" or "ab", never anything else (the default when nothing usable is stored).
std::string get_method();
// Stores `method` ("wasapi" or "ab" exactly) and marks the method as chosen; true when both
// values were written.
bool set_method(const std::string& method);
// True when the user has ever picked a method.
bool has_chosen();
// The name shown for `method` (the stored method when none is given); an unknown method is
// returned unchanged.
std::string display_name(const std::optional<std::string>& method = std::nullopt);
bool is_ab();
bool is_wasapi();

}  // namespace vorlix::audio_method
