/*
 * Fixes the band's height and its two texts; the drawing itself is left to the pop-up kit on every
 * repaint.
 */
#include "editor/auto_trim_header.h"

#include "kit/popup_kit.h"

namespace vorlix::auto_trim_settings_qt::detail {

AutoTrimHeader::AutoTrimHeader(QWidget* parent) : QWidget(parent) { setFixedHeight(176); }

void AutoTrimHeader::paintEvent(QPaintEvent*) {
  popup_kit::paint_header(this, QStringLiteral("Preferences"), QStringLiteral("Auto-Trim Settings"));
}

}  // namespace vorlix::auto_trim_settings_qt::detail
