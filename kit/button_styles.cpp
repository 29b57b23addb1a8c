// The flat buttons' style sheets.
#include "kit/button_styles.h"

#include "app/palette.h"

namespace vorlix::kit {

namespace {

namespace palette = vorlix_gui_qt;

// "QPushButton { <base> border-radius: R px;[ padding: P;] font-size: 11px; font-weight: bold; }"
// and the rules after it, joined as the look asks.
QString join(const FlatButtonLook& look, const QString& base, const QString& hover, const QString& pressed,
             const QString& disabled) {
  // Goes only between rules, so the sheet never ends in a line break; when empty, the rules simply
  // follow one another.
  const QString sep = look.line_breaks ? QStringLiteral("\n") : QString();
  // The radius is filled into this last piece alone, before the joining, so a percent sign in
  // `base` is never taken for a place marker.
  QString qss = QStringLiteral("QPushButton { ") + base + QStringLiteral(" border-radius: %1px;").arg(look.radius);
  if (!look.padding.isEmpty()) qss += QStringLiteral(" padding: ") + look.padding + QLatin1Char(';');
  qss += QStringLiteral(" font-size: 11px; font-weight: bold; }") + sep;
  qss += QStringLiteral("QPushButton:hover { ") + hover + QStringLiteral(" }") + sep;
  // Has to follow the hover rule: both match while the pointer holds the button down, and of two
  // equally specific rules the later one wins.
  qss += QStringLiteral("QPushButton:pressed { ") + pressed;
  if (!look.pressed_extra.isEmpty()) qss += QLatin1Char(' ') + look.pressed_extra;
  qss += QStringLiteral(" }");
  // `disabled` is dropped unless the look asks for it.
  if (look.with_disabled) qss += sep + QStringLiteral("QPushButton:disabled { ") + disabled + QStringLiteral(" }");
  return qss;
}

QString latin(const char* s) { return QString::fromLatin1(s); }

}  // namespace

QString accent_button_qss(const FlatButtonLook& look) {
  return join(look, QStringLiteral("background: %1; color: #000; border: none;").arg(latin(palette::ACCENT_GREEN)),
              QStringLiteral("background: %1;").arg(latin(palette::ACCENT_GREEN_HOVER)),
              QStringLiteral("background: %1;").arg(latin(palette::ACCENT_GREEN_PRESSED)),
              QStringLiteral("background: #1f3a18; color: #4b6b43;"));
}

QString dark_button_qss(const FlatButtonLook& look, const QString& text) {
  // The three values go in with one call, so a percent sign inside `text` is not replaced in its
  // turn. Under the pointer the hover rule's primary text colour takes over from a given `text`
  // too.
  return join(look,
              QStringLiteral("background: %1; color: %2; border: 1px solid %3;")
                  .arg(latin(palette::PANEL_BG), text.isEmpty() ? latin(palette::TEXT_SECONDARY) : text,
                       latin(palette::BORDER)),
              QStringLiteral("background: #222; color: %1; border-color: #3a3a3a;").arg(latin(palette::TEXT_PRIMARY)),
              QStringLiteral("background: #111;"), QStringLiteral("color: #444; border-color: #1e1e1e;"));
}

}  // namespace vorlix::kit
