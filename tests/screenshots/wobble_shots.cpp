// The wobble settings dialog: with the defaults, with values changed while a preview's
// waveform moves, and after a preview of an empty slot.
#include <memory>

#include "dialogs/effect_settings/preview_player.h"
#include "dialogs/effect_settings/preview_waveform.h"
#include "dialogs/effect_settings/wobble_settings_qt.h"
#include "kit/wave_slider.h"
#include "screenshots/shots.h"

namespace ws = vorlix::wobble_settings_qt;
using namespace vorlix::screenshots;

namespace {

const Register wobble_shots([](const Register::Add& add) {
  add("wobble_settings_defaults", [] {
    std::unique_ptr<QWidget> parent(sample_window(900, 880));  // the dialog is about 800 px high
    auto* dlg = new ws::WobbleSettingsDialog(parent.get());
    return over_parent(parent.get(), dlg);
  });
  add("wobble_settings_changed", [] {
    std::unique_ptr<QWidget> parent(sample_window(900, 880));  // the dialog is about 800 px high
    auto* dlg = new ws::WobbleSettingsDialog(parent.get());
    dlg->_rate_slider->setValue(73);
    dlg->_depth_slider->setValue(120);
    // The buttons and the bars as a preview shows them, without playing anything.
    dlg->_play_btn->setEnabled(false);
    dlg->_stop_btn->setEnabled(true);
    dlg->_waveform->set_playing(true);
    for (int i = 0; i < 5; ++i) dlg->_waveform->_tick();
    dlg->_waveform->_anim_timer->stop();
    return over_parent(parent.get(), dlg);
  });
  add("wobble_settings_empty_slot", [] {
    std::unique_ptr<QWidget> parent(sample_window(900, 880));
    auto* dlg = new ws::WobbleSettingsDialog(parent.get());
    dlg->_preview_done(QString::fromLatin1(ws::EMPTY_SLOT_MSG));
    return over_parent(parent.get(), dlg);
  });
});

}  // namespace
