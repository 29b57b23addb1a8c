// The style sheets of the two flat push buttons of the dark dialogs: the accent button
// (accent fill, black bold text, lighter under the pointer, darker when pressed) and the
// dark button (panel fill, muted bold text that turns bright under the pointer).
#pragma once

#include <QString>

namespace vorlix::kit {

struct FlatButtonLook {
  int radius = 5;              // corner radius in px
  QString padding;             // the padding rule's value, e.g. "0px 20px"; empty: no padding rule
  QString pressed_extra;       // declarations added to the pressed rule, e.g. "padding-top: 2px;"
  bool with_disabled = false;  // a disabled rule that dims the button
  bool line_breaks = false;    // the rules one to a line
};

// The accent button: filled with the palette's accent green.
QString accent_button_qss(const FlatButtonLook& look);
// The dark button with its text in `text` (the palette's secondary text unless given).
QString dark_button_qss(const FlatButtonLook& look, const QString& text = QString());

}  // namespace vorlix::kit
