#include "main_window/glass/hotkey_badges.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vorlix::vorlix_gui_qt {

namespace {

QFont badge_font() {
  QFont font(QApplication::font().family());
  font.setPixelSize(9);
  font.setBold(true);
  return font;
}

}  // namespace

HotkeyBadge::HotkeyBadge(const QString& text, bool is_set, QWidget* parent)
    : QWidget(parent), text(text), is_set(is_set) {
  setFixedSize(95, 26);
  setStyleSheet("background: transparent;");
}

QString HotkeyBadge::elided_text() const {
  return QFontMetrics(badge_font()).elidedText(text, Qt::ElideRight, width() - 10);
}

void HotkeyBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const int w = width();
  const int h = height();
  const QColor accent_color = is_set ? QColor(57, 255, 20) : QColor(90, 90, 90);
  const QColor bg_color = is_set ? QColor(0, 0, 0, 84) : QColor(0, 0, 0, 64);
  const QColor border_color = is_set ? QColor(57, 255, 20, 62) : QColor(255, 255, 255, 30);
  const QColor text_color = is_set ? QColor(57, 255, 20) : QColor(125, 125, 125);

  QPainterPath shape;
  shape.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
  p.fillPath(shape, bg_color);
  p.setClipPath(shape);
  p.fillRect(QRect(0, 0, 3, h), accent_color);
  p.setClipping(false);
  p.setPen(QPen(border_color, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);

  p.setPen(text_color);
  p.setFont(badge_font());
  p.drawText(QRect(4, 0, w - 6, h), Qt::AlignCenter | Qt::TextSingleLine, elided_text());
}

SlotBadge::SlotBadge(QWidget* parent) : QWidget(parent) {
  setFixedSize(28, 18);
  setStyleSheet("background: transparent;");
}

void SlotBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(QPen(QColor(57, 255, 20, 58), 1));
  p.setBrush(QColor(0, 0, 0, 70));
  p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 4, 4);
  p.setPen(QColor(57, 255, 20, 205));
  p.setFont(QFont("Courier New", 8, QFont::Bold));
  p.drawText(rect(), Qt::AlignCenter, QStringLiteral("0-9"));
}

HotkeyArrow::HotkeyArrow(QWidget* parent) : QWidget(parent) {
  setFixedSize(18, 26);
  setStyleSheet("background: transparent;");
}

void HotkeyArrow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(57, 255, 20, 153), 1));
  const int y_center = height() / 2;
  const int arrow_end = width() - 2;
  p.drawLine(2, y_center, arrow_end, y_center);
  p.drawLine(arrow_end, y_center, arrow_end - 3, y_center - 3);
  p.drawLine(arrow_end, y_center, arrow_end - 3, y_center + 3);
}

}  // namespace vorlix::vorlix_gui_qt
