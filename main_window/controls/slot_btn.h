// The numbered key of the Home tab's slot keypads. It reports its slot number rather than
// its text, and its glass look shows whether the slot holds a favorite.
#pragma once

#include <QPushButton>

namespace vorlix::vorlix_gui_qt {

class SlotBtn : public QPushButton {
  Q_OBJECT
 signals:
  // Once for every click, with the number given at construction.
  void clicked_slot(int num);

 public:
  // The caption is `num` in decimal; the keypad that places the button becomes its parent.
  explicit SlotBtn(int num, bool fav = false);

  // Records whether the slot holds a favorite and restyles the button.
  void set_fav(bool f);
  // The glass button style of kind "slot_fav" for a favorite, else "slot".
  void updateStyle();

  const int num;
  bool fav;
};

}  // namespace vorlix::vorlix_gui_qt
