#include "dialogs/audio_setup/vb_audio_setup_dialog_reconnect.h"

#include "engine/streams/pa_stream.h"
#include "engine/vorlix_engine_embeddable.h"
#include "host/audio_devices.h"

namespace vorlix::vb_audio_setup_dialog {

namespace vc = platform::virtual_cables;

std::vector<std::string> portaudio_device_names() {
  std::vector<std::string> out;
  for (const auto& d : vorlix_gui_qt::portaudio_device_catalogue()->devices()) out.push_back(d.name);
  return out;
}

std::shared_ptr<vc::AudioReconnect> make_portaudio_reconnect(EngineControl engine) {
  vc::ReconnectHooks hooks;
  hooks.engine_running = engine.running;
  hooks.stop_engine = engine.stop;
  if (!engine.running) {
    // Nobody said whether the engine runs: it is stopped in any case (which is safe when it
    // does not run), so that no stream of it outlives the library it was opened in. Without
    // a way to start it again it stays stopped.
    hooks.engine_running = [] { return true; };
    hooks.stop_engine = [] { vorlix_engine_embeddable::shutdown_engine(); };
  }
  // Shut down is what counts: a terminate that PortAudio reported as failed still ended the
  // library, one that found it busy did not.
  hooks.shutdown_audio_library = [] {
    if (pa::initialized()) pa::terminate();
    return !pa::initialized();
  };
  hooks.start_audio_library = [] { return pa::initialize(); };
  hooks.rescan_devices = engine.rescan;
  hooks.start_engine = engine.start;
  hooks.device_names = portaudio_device_names;
  return std::make_shared<vc::HookReconnect>(std::move(hooks));
}

}  // namespace vorlix::vb_audio_setup_dialog
