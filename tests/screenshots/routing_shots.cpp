// The audio routing sheet and the quick setup guide for both capture methods, each over its
// blurred parent.
#include <memory>
#include <string>

#include "dialogs/audio_setup/audio_routing_dialog.h"
#include "dialogs/audio_setup/quick_setup_dialog.h"
#include "kit/popup_kit.h"
#include "platform/registry.h"
#include "screenshots/shots.h"

namespace reg = vorlix::platform::registry;
using namespace vorlix::screenshots;

namespace {

// Works for any dialog type that can be constructed from a parent widget.
template <class Dialog>
QImage sheet(const char* method, int w, int h) {
  // The method is stored before the dialog is constructed, so it is in place for whatever the
  // dialog reads while it is being built. It isn't restored afterwards, so each shot has to name
  // its own.
  reg::set_value("SOFTWARE\\Vorlix", "AudioMethod", reg::Value::sz(method));
  std::unique_ptr<QWidget> parent(sample_window(w, h));
  parent->show();
  // Made while the parent is shown and before the dialog exists, and removed once the picture is
  // taken.
  QWidget* backdrop = vorlix::popup_kit::_create_blur_overlay(parent.get());
  auto* dlg = new Dialog(parent.get());
  dlg->show();
  QImage img = over_parent(parent.get(), dlg);
  vorlix::popup_kit::_remove_overlay(backdrop);
  return img;
}

const Register routing_shots([](const Register::Add& add) {
  add("audio_routing_ab", [] { return sheet<vorlix::audio_routing_dialog::AudioRoutingDialog>("ab", 900, 760); });
  add("audio_routing_wasapi",
      [] { return sheet<vorlix::audio_routing_dialog::AudioRoutingDialog>("wasapi", 900, 640); });
  add("quick_setup_ab", [] { return sheet<vorlix::quick_setup_dialog::QuickSetupDialog>("ab", 1000, 820); });
  add("quick_setup_wasapi",
      [] { return sheet<vorlix::quick_setup_dialog::QuickSetupDialog>("wasapi", 1000, 820); });
});

}  // namespace
