// The Beatloom settings dialog: the top of the page with the defaults; the drop style with
// effects and a timed loop; and the end of the page while a preview's
// waveform moves, and with the message a missing slot clip leaves.
#include <memory>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "dialogs/effect_settings/beatloom_settings_preview.h"
#include "dialogs/effect_settings/beatloom_settings_qt.h"
#include "dialogs/effect_settings/preview_waveform.h"
#include "kit/tick_box.h"
#include "screenshots/shots.h"

namespace bs = vorlix::beatloom_settings_qt;
using namespace vorlix::screenshots;

namespace {

// The page scrolled to `fraction` of its length once the dialog is laid out.
void scroll_to(bs::RapSettingsDialog* dlg, double fraction) {
  dlg->show();
  auto* scroll = dlg->findChild<QScrollArea*>(QStringLiteral("_scroll"));
  QScrollBar* bar = scroll->verticalScrollBar();
  bar->setValue(static_cast<int>(bar->maximum() * fraction));
}

const Register beatloom_shots([](const Register::Add& add) {
  add("beatloom_settings_defaults", [] {
    std::unique_ptr<QWidget> parent(sample_window(900, 900));
    auto* dlg = new bs::RapSettingsDialog(parent.get());
    return over_parent(parent.get(), dlg);
  });
  add("beatloom_settings_drop", [] {
    std::unique_ptr<QWidget> parent(sample_window(900, 900));
    auto* dlg = new bs::RapSettingsDialog(parent.get());
    dlg->_pick_style(QStringLiteral("drop"));
    dlg->_pick_chop(QStringLiteral("short"));
    dlg->_tempo_auto->setChecked(false);
    dlg->_tempo->setValue(128);
    dlg->_beat_vol->setValue(0);
    dlg->_fx_boxes[0].second->setChecked(true);
    dlg->_fx_boxes[4].second->setChecked(true);
    dlg->_endless->setChecked(false);
    dlg->_length->setValue(95);
    // At the top: QWidget::render misplaces an undimmed block (its opacity effect at 1.0) of
    // a scrolled page, which the screen itself paints in place.
    scroll_to(dlg, 0.0);
    return over_parent(parent.get(), dlg);
  });
  add("beatloom_settings_preview", [] {
    std::unique_ptr<QWidget> parent(sample_window(900, 900));
    auto* dlg = new bs::RapSettingsDialog(parent.get());
    // The buttons and the bars as a preview shows them, without playing anything.
    dlg->_play_btn->setEnabled(false);
    dlg->_stop_btn->setEnabled(true);
    dlg->_waveform->set_playing(true);
    for (int i = 0; i < 5; ++i) dlg->_waveform->_tick();
    dlg->_waveform->_anim_timer->stop();
    scroll_to(dlg, 1.0);
    return over_parent(parent.get(), dlg);
  });
  add("beatloom_settings_no_clip", [] {
    std::unique_ptr<QWidget> parent(sample_window(900, 900));
    auto* dlg = new bs::RapSettingsDialog(parent.get());
    dlg->_preview_done(bs::NO_CLIP_MSG);
    scroll_to(dlg, 1.0);
    return over_parent(parent.get(), dlg);
  });
});

}  // namespace
