// The first-run keyboard step: the choice before and after a pick, a choice without its
// pictures, and the two confirmations.
#include <memory>

#include "dialogs/quick_start_guide_qt.h"
#include "screenshots/shots.h"

namespace qs = vorlix::quick_start_guide_qt;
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
});

}  // namespace
