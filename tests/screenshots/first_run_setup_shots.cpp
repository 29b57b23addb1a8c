// The first-run keyboard step (the choice before and after a pick, the two confirmations)
// and the audio setup pages (the method page, the device page as a first-run step with one
// column empty, and as the menu opens it with a long, marked-up device name).
#include <memory>

#include "dialogs/audio_setup/audio_setup_wizard.h"
#include "dialogs/first_run/quick_start_guide_qt.h"
#include "screenshots/shots.h"

namespace qs = vorlix::quick_start_guide_qt;
namespace aw = vorlix::audio_setup_wizard;
using namespace vorlix::screenshots;

namespace {

const Register first_run_setup_shots([](const Register::Add& add) {
  add("keyboard_step_choice", [] {
    qs::KeyboardSelectionDialog d({});
    return render_window(&d);
  });
  add("keyboard_step_choice_picked", [] {
    qs::KeyboardSelectionDialog d({});
    d._pick("TKL");
    return render_window(&d);
  });
  add("keyboard_step_full_ready", [] {
    qs::FullKeyboardDialog d({});
    return render_window(&d);
  });
  add("keyboard_step_tkl_applied", [] {
    qs::TKLRemapDialog d({});
    return render_window(&d);
  });
  add("audio_setup_method_page", [] {
    aw::MethodDialog d(nullptr, std::make_pair(3, 5));
    return render_window(&d);
  });
  add("audio_setup_devices_step", [] {
    aw::DevicesDialog d(nullptr, {"Headphones (USB Audio)", "Speakers (HDMI)"}, {}, "Auto: Headphones (USB Audio)",
                        "Auto (system default)", "Speakers (HDMI)", "", std::make_pair(4, 5), true);
    return render_window(&d);
  });
  add("audio_setup_devices_menu", [] {
    aw::DevicesDialog d(nullptr, {"Headphones"}, {"Microphone", "<b>Studio</b> Mic " + QString(120, 'x')},
                        "Auto: Headphones", "Auto: Microphone", "", "Microphone", std::nullopt, false);
    return render_window(&d);
  });
});

}  // namespace
