// The welcome screen 0.5 s, 1.5 s and 3 s after its first show: the cards fading in, the
// intro done with the last cards arriving, everything in place.
#include <memory>

#include "common/clock.h"
#include "dialogs/support/welcome_at.h"
#include "dialogs/first_run/welcome_dialog.h"
#include "screenshots/shots.h"

using namespace vorlix::screenshots;

namespace {

QImage welcome(double t) {
  vorlix::common::ManualClock clock(100.0);
  clock.install();
  auto dlg = std::make_unique<vorlix::welcome_dialog::WelcomeDialog>("/nonexistent");
  dlg->show();
  vorlix::testing::welcome_at(*dlg, clock, 100.0, t);
  // Rendered into an image, a child whose opacity effect is at exactly 1 lands at twice its
  // offset; a hair below 1 looks the same and takes the path that places it right.
  for (auto* card : dlg->cards)
    if (card->fx->opacity() >= 1.0) card->fx->setOpacity(0.9999);
  return render_window(dlg.get());
}

const Register welcome_shots([](const Register::Add& add) {
  add("welcome_0_5s", [] { return welcome(0.5); });
  add("welcome_1_5s", [] { return welcome(1.5); });
  add("welcome_3s", [] { return welcome(3.0); });
});

}  // namespace
