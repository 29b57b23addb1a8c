// Whether the virtual cable and the two-cable pack are installed, judged by device names of
// every host API; for the main window's status row and the cable setup's poll.
#pragma once

#include <utility>

namespace vorlix::vorlix_gui_qt {

class AudioDeviceCatalogue;

// (virtual cable present, two-cable pack present); (false, false) without the audio library
// or when the list cannot be read (with a line on standard output). `catalogue` null: the
// PortAudio library.
std::pair<bool, bool> _scan_vb_devices(AudioDeviceCatalogue* catalogue = nullptr);

}  // namespace vorlix::vorlix_gui_qt
