/*
 * Builds a numbered button that turns Qt's plain click into a signal carrying its number.
 */
#include "main_window/controls/slot_btn.h"

#include "main_window/glass/glass_styles.h"

namespace vorlix::vorlix_gui_qt {

SlotBtn::SlotBtn(int num, bool fav) : QPushButton(QString::number(num)), num(num), fav(fav) {
  setFixedHeight(36);
  setMinimumWidth(36);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QPushButton::clicked, this, [this] { emit clicked_slot(this->num); });
  // Needs fav already set, which the initializer list has done; set_fav likewise stores before
  // restyling.
  updateStyle();
}

void SlotBtn::set_fav(bool f) {
  fav = f;
  updateStyle();
}

void SlotBtn::updateStyle() { setStyleSheet(_glass_btn_qss(fav ? "slot_fav" : "slot", 13, 600)); }

}  // namespace vorlix::vorlix_gui_qt
