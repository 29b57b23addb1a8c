// The Home tab's cable rows follow the sound server. PortAudio learns of devices only when it
// is started afresh, and a cable's ALSA names stay defined after its sink has gone, so a cable
// removed while the program runs ("--remove-cables", its sink unloaded) still looks present to
// the status scan. The server tells the truth: a cable is there while it holds both the
// cable's sink and its output source (on PipeWire the source outlives a sink taken away, and
// carries nothing then). The server is asked on a worker, never on the GUI thread, and the
// rows turn red when a cable goes and green when it returns.
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_script.h"
#include "common/threads.h"
#include "host/audio_devices.h"
#include "main_window/devices/cable_scan.h"
#include "main_window/main_window.h"
#include "platform/virtual_cables.h"

namespace vorlix::vorlix_gui_qt {

namespace {

bool holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::pair<bool, bool> cables_on_server(const ServerDeviceNames& server) {
  namespace vc = platform::virtual_cables;
  return {holds(server.sinks, vc::SINK_CABLE) && holds(server.sources, vc::SOURCE_CABLE),
          holds(server.sinks, vc::SINK_CABLE_B) && holds(server.sources, vc::SOURCE_CABLE_B)};
}

void MainWindow::_check_cables_on_server() {
  const std::uint64_t reading = ++_cable_readings;
  // What PortAudio does not name can only stay missing: nothing to ask the server.
  if (!AUDIO_IO_AVAILABLE.load() || (!_vb_names_found.first && !_vb_names_found.second)) return;
  const std::shared_ptr<AudioDeviceCatalogue> catalogue = audio_devices ? audio_devices : portaudio_device_catalogue();
  const WorkerGate::Pass pass = cable_gate_.pass();
  auto work = [this, pass, catalogue, reading] {
    std::optional<std::pair<bool, bool>> found;
    try {
      if (const auto names = catalogue->server_device_names()) found = cables_on_server(*names);
    } catch (const std::exception&) {
      // Lists that cannot be read tell nothing new: the rows stay as they are.
    }
    // No server answers (none runs, or it is restarting): the rows keep what they show; the
    // server's return is a device event of its own.
    if (!found) return;
    pass.run([&] {
      QMetaObject::invokeMethod(
          this, [this, reading, on_server = *found] { _show_server_cables(reading, on_server); }, Qt::QueuedConnection);
    });
  };
  try {
    common::start_thread("cable check", work);
  } catch (const std::exception&) {
    // No thread could be started: the rows show the last scan.
  }
}

void MainWindow::_show_server_cables(std::uint64_t reading, std::pair<bool, bool> on_server) {
  if (reading != _cable_readings) return;  // a newer reading is on its way
  base_ok = _vb_names_found.first && on_server.first;
  ab_ok = _vb_names_found.second && on_server.second;
  // Only the rows follow: the pass-through rule of the status scan stays with the scan, so a
  // cable that is gone for a moment never rewrites the user's settings.
  _show_cable_rows(_vb_scan_was_ab.value_or(false));
}

}  // namespace vorlix::vorlix_gui_qt
