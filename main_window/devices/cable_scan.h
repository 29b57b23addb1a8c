// Whether the virtual cable and the two-cable pack are installed, judged by device names of
// every host API; for the main window's status row and the cable setup's poll.
#pragma once

#include <utility>

namespace vorlix::vorlix_gui_qt {

class AudioDeviceCatalogue;
struct ServerDeviceNames;

// (virtual cable present, two-cable pack present); (false, false) without the audio library
// or when the list cannot be read (with a line on standard output). `catalogue` null: the
// PortAudio library.
std::pair<bool, bool> _scan_vb_devices(AudioDeviceCatalogue* catalogue = nullptr);

// (virtual cable there, second cable there) on the sound server: a cable is there while the
// server holds both its sink and its output source. A cable's ALSA names stay defined after
// its sink has gone, so what PortAudio names counts only where the server agrees.
std::pair<bool, bool> cables_on_server(const ServerDeviceNames& server);

}  // namespace vorlix::vorlix_gui_qt
