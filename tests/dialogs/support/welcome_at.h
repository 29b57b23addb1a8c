// Puts a shown welcome screen into its state `t` seconds after its first show, on a clock
// that the caller has installed: the dialog's tick, and each card revealed at its delay with
// its fade and bar where they are by then.
#pragma once

#include <algorithm>

#include <QCoreApplication>

#include "common/clock.h"
#include "dialogs/first_run/welcome_dialog.h"
#include "dialogs/first_run/welcome_dialog_feature_card.h"

namespace vorlix::testing {

// `start` is the clock's time at the first show.
inline void welcome_at(welcome_dialog::WelcomeDialog& dlg, common::ManualClock& clock, double start, double t) {
  for (auto* card : dlg.cards) {
    if (!card->_pending) continue;
    const double delay = card->_pending->interval() / 1000.0;
    if (delay > t) continue;
    clock.set(start + delay);
    card->_pending->start(0);
    while (card->_pending) QCoreApplication::processEvents();
  }
  clock.set(start + t);
  for (auto* card : dlg.cards) {
    if (!card->_fade) continue;
    if (card->_fade->state() == QAbstractAnimation::Running) card->_fade->pause();
    card->_fade->setCurrentTime(std::min<int>(520, static_cast<int>(card->_grow_t.elapsed())));
    card->_tick_bar();
  }
  dlg._tick();
}

}  // namespace vorlix::testing
