#include "overlay/overlay_controls.h"

#include <algorithm>
#include <cmath>

#include <QColorDialog>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "overlay/overlay_ui.h"

namespace vorlix::overlay_ui::detail {

namespace {
const QColor GREEN(57, 255, 20);
}

// --- Segment ---

Segment::Segment(std::vector<Option> opts, QString v, QWidget* parent)
    : QWidget(parent), options(std::move(opts)), value(std::move(v)) {
  setFixedHeight(28);
  setMinimumWidth(70 * static_cast<int>(options.size()));
  setMouseTracking(true);
  setCursor(Qt::ArrowCursor);
  setFocusPolicy(Qt::NoFocus);
}

void Segment::set_value(const QString& v) {
  value = v;
  update();
}

int Segment::_idx_at(double x) const {
  const int n = static_cast<int>(options.size());
  if (n == 0) return 0;
  const double sw = static_cast<double>(width()) / n;
  const double q = sw > 0 ? std::trunc(x / sw) : 0.0;
  const int i = std::isfinite(q) ? static_cast<int>(std::clamp(q, -1.0, static_cast<double>(n))) : 0;
  return std::max(0, std::min(n - 1, i));
}

void Segment::mouseMoveEvent(QMouseEvent* e) {
  _hover = _idx_at(e->position().x());
  update();
}

void Segment::leaveEvent(QEvent*) {
  _hover = -1;
  update();
}

void Segment::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || options.empty()) return;
  const QString v = options[static_cast<std::size_t>(_idx_at(e->position().x()))].first;
  if (v == value) return;
  value = v;
  emit changed(v);
  update();
}

void Segment::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  p.setBrush(QColor(255, 255, 255, 10));
  p.setPen(QPen(QColor(0x2a, 0x2a, 0x2a), 1));
  p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 6, 6);
  const double sw = options.empty() ? 0.0 : static_cast<double>(width()) / options.size();
  for (std::size_t i = 0; i < options.size(); ++i) {
    const QRectF r(i * sw + 2, 2, sw - 4, height() - 4);
    const bool selected = options[i].first == value;
    if (selected) {
      p.setBrush(QColor(57, 255, 20, 40));
      p.setPen(QPen(QColor(57, 255, 20, 150), 1));
      p.drawRoundedRect(r, 5, 5);
    } else if (static_cast<int>(i) == _hover) {
      p.setBrush(QColor(255, 255, 255, 14));
      p.setPen(Qt::NoPen);
      p.drawRoundedRect(r, 5, 5);
    }
    p.setFont(_font(11, selected));
    p.setPen(selected ? GREEN : QColor(0xc4, 0xc8, 0xc4));
    p.drawText(r, Qt::AlignCenter, options[i].second);
  }
  p.end();
}

// --- Swatches ---

namespace {
constexpr int kCount = static_cast<int>(ACCENTS.size()) + 1;
}

Swatches::Swatches(QString v, QWidget* parent) : QWidget(parent), value(std::move(v)) {
  setFixedSize(kCount * SIZE + (kCount - 1) * GAP + 4, SIZE + 6);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
}

void Swatches::set_value(const QString& v) {
  value = v;
  update();
}

QRectF Swatches::box(int i) { return QRectF(2 + i * (SIZE + GAP), 3, SIZE, SIZE); }

int Swatches::_idx_at(const QPointF& pt) const {
  const double d = pt.x() - 2;
  const double step = SIZE + GAP;
  const double q = std::floor(d / step);
  if (!std::isfinite(q) || q < 0 || q > static_cast<double>(ACCENTS.size())) return -1;
  const int i = static_cast<int>(q);
  const double off = d - i * step;
  return off >= 0 && off <= SIZE ? i : -1;
}

void Swatches::mouseMoveEvent(QMouseEvent* e) {
  _hover = _idx_at(e->position());
  update();
}

void Swatches::leaveEvent(QEvent*) {
  _hover = -1;
  update();
}

void Swatches::mousePressEvent(QMouseEvent* e) {
  const int i = _idx_at(e->position());
  if (e->button() != Qt::LeftButton || i < 0) return;
  if (i < static_cast<int>(ACCENTS.size())) {
    emit chosen(QString::fromLatin1(ACCENTS[static_cast<std::size_t>(i)].key));
    return;
  }
  const QColor start = accent_color(json(value.toStdString()));
  const QString title = QStringLiteral("Overlay colour");
  const QColor c = pick_color ? pick_color(start, window(), title) : QColorDialog::getColor(start, window(), title);
  if (c.isValid()) emit chosen(c.name());
}

void Swatches::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool custom = !_ACCENT_HEX.contains(value);
  for (int i = 0; i < kCount; ++i) {
    const QRectF r = box(i);
    const QRectF disc = r.adjusted(3, 3, -3, -3);
    bool selected = false;
    p.setPen(Qt::NoPen);
    if (i < static_cast<int>(ACCENTS.size())) {
      const AccentPreset& a = ACCENTS[static_cast<std::size_t>(i)];
      selected = value == QLatin1String(a.key);
      p.setBrush(QColor(QString::fromLatin1(a.color)));
      p.drawEllipse(disc);
    } else if (custom) {
      selected = true;
      p.setBrush(accent_color(json(value.toStdString())));
      p.drawEllipse(disc);
    } else {
      QLinearGradient g(r.topLeft(), r.bottomRight());
      g.setColorAt(0, QColor(0xff, 0x55, 0x55));
      g.setColorAt(0.25, QColor(0xff, 0xb8, 0x00));
      g.setColorAt(0.5, QColor(0x39, 0xff, 0x14));
      g.setColorAt(0.75, QColor(0x22, 0xd3, 0xee));
      g.setColorAt(1, QColor(0xb2, 0x6b, 0xff));
      p.setBrush(g);
      p.drawEllipse(disc);
      const QPointF c = r.center();
      p.setPen(QPen(QColor(0, 0, 0, 200), 1.6));
      p.drawLine(QPointF(c.x() - 3.5, c.y()), QPointF(c.x() + 3.5, c.y()));
      p.drawLine(QPointF(c.x(), c.y() - 3.5), QPointF(c.x(), c.y() + 3.5));
    }
    if (selected) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(255, 255, 255, 235), 1.6));
      p.drawEllipse(r);
    } else if (i == _hover) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(255, 255, 255, 110), 1.2));
      p.drawEllipse(r);
    }
  }
  p.end();
}

}  // namespace vorlix::overlay_ui::detail
