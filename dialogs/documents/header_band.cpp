/*
 * Draws the header bands of three information documents with one shared routine. Each header
 * widget fixes its height when built and, at a paint event, passes its title, left edge, icon
 * switch and rule colour through paint_widget to paint, which works from the widget's current
 * size. The layers go on from back to front, so the order of the calls in paint decides what
 * covers what.
 */
#include "dialogs/documents/header_band.h"

#include <cmath>

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

#include "dialogs/documents/document_view.h"

namespace vorlix::header_band {

namespace {

constexpr QColor kGreen(57, 255, 20);

QColor green(int alpha) {
  QColor c = kGreen;
  c.setAlpha(alpha);
  return c;
}

// Exceptions stop here because Qt does not support one leaving a paint event.
void paint_icon(QPainter& p, int h) {
  try {
    // Read at each paint: a picture replaced while the program runs shows at the next one.
    const QPixmap icon(QString::fromStdString(document_files::resource_file("images/icon.png").string()));
    if (icon.isNull()) return;
    const QPixmap scaled = icon.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The offset centres the 40 px box, not the scaled picture: h = 90 gives y = 25, and an 80 x
    // 40 image becomes 40 x 20 and fills the upper half of the box.
    p.drawPixmap(24, static_cast<int>(std::floor((h - 40) / 2.0)), scaled);
  } catch (...) {
    // The icon's place stays empty; the texts still follow.
  }
}

}  // namespace

void paint(QPainter& p, int w, int h, const Band& band) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.fillRect(QRect(0, 0, w, h), QColor(QStringLiteral("#0d0d0d")));

  p.setPen(Qt::NoPen);
  p.setBrush(green(16));
  for (int x = 0; x < w + 20; x += 20)
    for (int y = 0; y < h + 20; y += 20) p.drawEllipse(QRectF(x - 1, y - 1, 2, 2));

  // The radius is 65% of the width, 416 px at w = 640; beyond it the transparent last colour goes
  // on.
  QRadialGradient glow(QPointF(0, 0), 0.65 * w);
  glow.setColorAt(0, green(24));
  glow.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(QRect(0, 0, w, h), glow);

  p.setPen(QPen(band.border, 1.0));
  p.drawLine(QPointF(0, h - 1), QPointF(w, h - 1));

  if (band.with_icon) paint_icon(p, h);

  QFont kicker(QStringLiteral("Segoe UI"), 7, QFont::Bold);
  kicker.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  p.setFont(kicker);
  p.setPen(green(110));
  p.drawText(QPointF(band.left, 26), QStringLiteral("VORLIX"));

  const QFont title(QStringLiteral("Segoe UI"), 17, QFont::Bold);
  const QFontMetrics fm(title);
  const int tw = fm.horizontalAdvance(band.title);
  // Both text calls take a baseline. The kicker's is 26, and the title's ascent starts 8 px below
  // it: an ascent of 24 gives 58.
  const int ty = 26 + fm.ascent() + 8;
  // The gradient spans the text alone, so its last colour ends on the last letter however
  // wide the band is.
  QLinearGradient fill(QPointF(band.left, 0), QPointF(band.left + tw, 0));
  fill.setColorAt(0.0, QColor(QStringLiteral("#1aff00")));
  fill.setColorAt(0.5, QColor(vorlix_gui_qt::ACCENT_GREEN));
  fill.setColorAt(1.0, QColor(QStringLiteral("#8fff6a")));
  QPainterPath path;
  path.addText(QPointF(band.left, ty), title, band.title);
  p.setBrush(fill);
  // Without this the kicker's pen would also trace the letters' outlines.
  p.setPen(Qt::NoPen);
  p.drawPath(path);
}

}  // namespace vorlix::header_band

namespace {

// A painter can open a widget only during its paint event, so call this from paintEvent alone.
void paint_widget(QWidget* w, const vorlix::header_band::Band& band) {
  QPainter p(w);
  vorlix::header_band::paint(p, w->width(), w->height(), band);
}

}  // namespace

namespace vorlix::eula_dialog {
EulaHeader::EulaHeader(QWidget* parent) : QWidget(parent) { setFixedHeight(header_band::HEIGHT); }
void EulaHeader::paintEvent(QPaintEvent*) {
  // 74 leaves 10 px after the icon, which takes x from 24 to 64.
  paint_widget(this, {QStringLiteral("End-User License Agreement"), 74, true, QColor(QStringLiteral("#2a2a2a"))});
}
}  // namespace vorlix::eula_dialog

namespace vorlix::privacy_policy_dialog {
PrivacyHeader::PrivacyHeader(QWidget* parent) : QWidget(parent) { setFixedHeight(header_band::HEIGHT); }
void PrivacyHeader::paintEvent(QPaintEvent*) {
  paint_widget(this, {QStringLiteral("Privacy Policy"), 74, true, QColor(QStringLiteral("#2a2a2a"))});
}
}  // namespace vorlix::privacy_policy_dialog

namespace vorlix::credits_dialog {
CreditsHeader::CreditsHeader(QWidget* parent) : QWidget(parent) { setFixedHeight(header_band::HEIGHT); }
void CreditsHeader::paintEvent(QPaintEvent*) {
  paint_widget(this, {QStringLiteral("Credits"), 24, false, QColor(QStringLiteral("#1e1e1e"))});
}
}  // namespace vorlix::credits_dialog
