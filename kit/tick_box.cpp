// The tick box: the check box's behaviour, the kit's look.
#include "kit/tick_box.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

#include "kit/popup_kit.h"

namespace vorlix::popup_kit {

namespace detail {
// The square ends at about 17 px, so 25 leaves a gap before the label. A box 20 px wide gets width
// 0, not -5.
QRect tick_label_rect(const QSize& size) { return QRect(25, 0, std::max(0, size.width() - 25), size.height()); }
}  // namespace detail

TickBox::TickBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  setCursor(Qt::ArrowCursor);
  setFocusPolicy(Qt::NoFocus);
  setStyleSheet(QStringLiteral("background: transparent;"));
}

// sizeHint measures with this font and paintEvent draws with it; a different font in either place
// would clip the label or leave it loose.
QFont TickBox::_font() const {
  QFont f(QString::fromLatin1(FONT));
  f.setPixelSize(11);
  return f;
}

// A label 60 px wide asks for 88 px: 24 for the square and gap, 4 spare at the end.
QSize TickBox::sizeHint() const { return QSize(24 + QFontMetrics(_font()).horizontalAdvance(text()) + 4, 24); }

QSize TickBox::minimumSizeHint() const { return sizeHint(); }

void TickBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.4);
  const double cy = height() / 2.0;
  const bool hot = underMouse() && isEnabled();
  p.setBrush(QColor(QLatin1String(hot ? "#1a1a1a" : "#0d0d0d")));
  p.setPen(QPen(QColor(QLatin1String(hot ? "#3a3a3a" : "#2a2a2a")), 1));
  // With a height of 24 the edges fall on half pixels (1.5 and 4.5), so the 1 px pen fills whole
  // pixels and stays sharp.
  p.drawRoundedRect(QRectF(1.5, cy - 7.5, 15, 15), 2, 2);
  if (isChecked()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(vorlix_gui_qt::ACCENT_GREEN), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The two strokes meet at one point; at height 24 they run (4.5, 12), (7.5, 15), (13, 8.5).
    p.drawLine(QPointF(4.5, cy), QPointF(7.5, cy + 3));
    p.drawLine(QPointF(7.5, cy + 3), QPointF(13, cy - 3.5));
  }
  p.setFont(_font());
  p.setPen(QColor(QStringLiteral("#e8e8e8")));
  p.drawText(detail::tick_label_rect(size()), Qt::AlignVCenter | Qt::AlignLeft, text());
  p.end();
}

}  // namespace vorlix::popup_kit
