/*
 * Sets the button's whole look once, in the constructor, and leaves the changes under the pointer
 * and while pressed to the style sheet's state rules.
 */
#include "main_window/controls/glow_button.h"

#include "app/palette.h"

namespace vorlix::vorlix_gui_qt {

GlowButton::GlowButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  // The chained arg calls each fill the lowest marker left, so the text colour must come before
  // the radius. The pressed rule stands after the hover rule because both match while the button
  // is held under the pointer, and with equal weight the later one wins. A later setStyleSheet on
  // the button replaces all of this.
  setStyleSheet(QStringLiteral("QPushButton {\n"
                               "    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(255,255,255,13), "
                               "stop:1 rgba(255,255,255,8));\n"
                               "    color: %1;\n"
                               "    border: 1px solid rgba(255,255,255,20);\n"
                               "    border-radius: %2px;\n"
                               "    padding: 8px 10px !important;\n"
                               "    font-size: 11px !important;\n"
                               "}\n"
                               "QPushButton:hover {\n"
                               "    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(255,255,255,24), "
                               "stop:1 rgba(255,255,255,16));\n"
                               "    border: 1px solid rgba(57,255,20,160);\n"
                               "}\n"
                               "QPushButton:pressed {\n"
                               "    background: rgba(0,0,0,95);\n"
                               "    border: 1px solid rgba(255,255,255,24);\n"
                               "}\n")
                    .arg(TEXT_PRIMARY)
                    .arg(GLASS_BTN_RADIUS));
}

}  // namespace vorlix::vorlix_gui_qt
