// The notices of the engine control: the two driver notices, the missing devices, the engine
// missing, a failed start, the warning that the default playback device is the cable, and
// the confirmation of the engine sliders' reset.
#include <memory>

#include "main_window/engine_control.h"
#include "kit/glass_dialog.h"
#include "kit/notices.h"
#include "main_window/main_window.h"
#include "screenshots/shots.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::screenshots;
namespace gui = vorlix::vorlix_gui_qt;

namespace {

QImage notice(const std::function<gui::Notice(QWidget*)>& build) {
  std::unique_ptr<QWidget> parent(sample_window());
  return over_parent(parent.get(), build(parent.get()).first);
}

QImage one_button(const QString& title, const QString& text, const char* accent) {
  return notice([&](QWidget* p) { return gui::_build_notice(p, title, text, QString::fromLatin1(accent)); });
}

const Register engine_notice_shots([](const Register::Add& add) {
  add("engine_vb_cable_required", [] { return notice(gui::vb_cable_required_notice); });
  add("engine_cable_b_required", [] { return notice(gui::cable_b_required_notice); });
  add("engine_device_error", [] { return one_button(gui::DEVICE_ERROR_TITLE, gui::DEVICE_ERROR_TEXT, "amber"); });
  add("engine_missing", [] { return one_button(gui::ENGINE_ERROR_TITLE, gui::ENGINE_MISSING_TEXT, "amber"); });
  add("engine_output_warning", [] {
    return notice([](QWidget* p) { return gui::output_warning_notice(p, QStringLiteral("CABLE Input (VB-Audio Virtual Cable)")); });
  });
  add("engine_defaults_restored", [] {
    std::unique_ptr<QWidget> parent(sample_window());
    return over_parent(parent.get(), gui::MainWindowTestAccess::_defaults_restored_dialog(parent.get()));
  });
  add("engine_start_failed", [] {
    return one_button(gui::ENGINE_ERROR_TITLE, gui::engine_failed_text(QStringLiteral("Invalid device")), "red");
  });
});

}  // namespace
