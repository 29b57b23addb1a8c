// The painted action button and its factory.
#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "kit/popup_kit.h"

namespace vorlix::popup_kit {

namespace detail {

// Draws the action button entirely in paintEvent, which picks a disabled, primary or secondary
// look from the state at that moment. _font serves both paintEvent and sizeHint, so the width is
// measured with the font that is drawn. flat_fills turns the accent name into the fills of the
// primary look, and cta wraps the constructor for callers.
const FlatFills& flat_fills(const QString& accent) {
  for (const FlatFills& f : FLAT)
    if (accent == QLatin1String(f.accent)) return f;
  return FLAT[0];
}

Cta::Cta(const QString& text, const QString& accent_name, bool primary, QWidget* parent, int height)
    : QPushButton(text, parent), _acc(accent_name), _primary(primary) {
  setFixedHeight(height);
  setMinimumWidth(100);
  setCursor(Qt::ArrowCursor);
  setFocusPolicy(Qt::StrongFocus);
  setStyleSheet(QStringLiteral("background: transparent; border: none; color: transparent;"));
}

QFont Cta::_font() const {
  QFont f(QString::fromLatin1(FONT));
  if (_primary) {
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
  } else {
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
  }
  return f;
}

QSize Cta::sizeHint() const {
  const int advance = QFontMetrics(_font()).horizontalAdvance(text());
  // Allows 20 pixels on each side of the text with a floor of 100: an advance of 50 gives 100, one
  // of 90 gives 130.
  return QSize(std::max(100, advance + 40), height());
}

void Cta::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF r(0, 0, width(), height());
  // Half a pixel in from each edge, the one pixel border falls wholly inside the widget and on
  // whole pixels.
  const QRectF inset = r.adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  QColor text_colour;
  // Tested first, so a disabled button looks the same whether primary or secondary.
  if (!isEnabled()) {
    path.addRoundedRect(inset, 5, 5);
    p.fillPath(path, QColor(255, 255, 255, 10));
    text_colour = QColor(255, 255, 255, 70);
  } else if (_primary) {
    const FlatFills& fills = flat_fills(_acc);
    // Pressed is tested before hover because the pointer is usually over the button in both cases.
    const char* fill = isDown() ? fills.pressed : underMouse() ? fills.hover : fills.base;
    path.addRoundedRect(r, 5, 5);
    p.fillPath(path, QColor(QLatin1String(fill)));
    text_colour = QColor(QStringLiteral("#000000"));
  } else {
    const char* fill = isDown() ? "#151515" : underMouse() ? "#2a2a2a" : "#1a1a1a";
    const char* border = underMouse() && !isDown() ? "#666666" : "#2a2a2a";
    path.addRoundedRect(inset, 6, 6);
    p.fillPath(path, QColor(QLatin1String(fill)));
    p.setPen(QPen(QColor(QLatin1String(border)), 1));
    p.drawPath(path);
    text_colour = QColor(QStringLiteral("#e8e8e8"));
  }
  p.setFont(_font());
  p.setPen(text_colour);
  p.drawText(r.toRect(), Qt::AlignCenter, text());
  p.end();
}

}  // namespace detail

detail::Cta* cta(const QString& text, const QString& accent, bool primary, int height) {
  return new detail::Cta(text, accent, primary, nullptr, height);
}

}  // namespace vorlix::popup_kit
