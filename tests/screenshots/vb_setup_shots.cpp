// The virtual-cable driver setup: the two-cable variant as the first-run step and over the
// window before and after the cables are found, the base-cable variant, the guide steps, the
// guide built into the program and the amber confirmation. The cable layer is a stand-in, and
// the capture method is read from a private registry file.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "dialogs/audio_setup/cable_guide_dialog.h"
#include "dialogs/audio_setup/vb_audio_setup_dialog.h"
#include "engine/audio_method.h"
#include "kit/popup_kit.h"
#include "screenshots/shots.h"

namespace vsd = vorlix::vb_audio_setup_dialog;
namespace vc = vorlix::platform::virtual_cables;
using namespace vorlix::screenshots;

namespace {

std::filesystem::path data_dir() {
  const char* data = std::getenv("APPDATA");
  return data ? std::filesystem::path(data) : std::filesystem::temp_directory_path();
}

// The method stored in a registry of the picture program's own, the cables found or not.
void arrange(const char* method, bool cables_found) {
  ::setenv("VORLIX_REGISTRY_FILE", (data_dir() / "vb_setup_registry.json").c_str(), 1);
  vorlix::audio_method::set_method(method);
  auto cables = std::make_shared<vc::FakeVirtualCables>();
  cables->set_ready(cables_found);
  vsd::Services s;
  s.cables = cables;
  s.poll_ms = 60000;
  vsd::set_services(s);
}

QImage setup(const char* method, bool first_run, bool cables_found) {
  arrange(method, cables_found);
  if (first_run) {
    vsd::VbAudioSetupDialog dlg(data_dir(), nullptr, true);
    return render_window(&dlg);
  }
  std::unique_ptr<QWidget> parent(sample_window());
  parent->show();
  vorlix::popup_kit::_create_blur_overlay(parent.get());
  return over_parent(parent.get(), new vsd::VbAudioSetupDialog(data_dir(), parent.get(), false));
}

QImage guide() {
  std::unique_ptr<QWidget> parent(sample_window());
  parent->show();
  vorlix::popup_kit::_create_blur_overlay(parent.get());
  return over_parent(parent.get(), new vsd::DownloadStepsDialog(parent.get()));
}

QImage builtin_guide() {
  std::unique_ptr<QWidget> parent(sample_window());
  parent->show();
  vorlix::popup_kit::_create_blur_overlay(parent.get());
  return over_parent(parent.get(), new vorlix::cable_guide_dialog::CableGuideDialog(parent.get()));
}

QImage confirmation(const char* method) {
  vc::FakeVirtualCables cables;
  std::unique_ptr<QWidget> parent(sample_window());
  parent->show();
  return over_parent(parent.get(), vsd::restart_confirmation(parent.get(), method, cables.plan(method)).release());
}

const Register vb_setup_shots([](const Register::Add& add) {
  add("vb_setup_ab_first_run", [] { return setup("ab", true, false); });
  add("vb_setup_ab_window", [] { return setup("ab", false, false); });
  add("vb_setup_ab_found", [] { return setup("ab", false, true); });
  add("vb_setup_wasapi", [] { return setup("wasapi", false, false); });
  add("vb_setup_download_steps", [] { return guide(); });
  add("vb_setup_builtin_guide", [] { return builtin_guide(); });
  add("vb_setup_confirm_ab", [] { return confirmation("ab"); });
  add("vb_setup_confirm_wasapi", [] { return confirmation("wasapi"); });
});

}  // namespace
