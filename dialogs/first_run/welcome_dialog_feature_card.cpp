// A feature card: its layout, its delayed reveal and its painting.
#include "dialogs/first_run/welcome_dialog_feature_card.h"

#include <QDir>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/onboarding_ui.h"

namespace vorlix::welcome_dialog::detail {

namespace {
// The tile is painted, not laid out: it spans x 16 to 66, and only the row's left margin keeps the
// labels off it.
constexpr double TILE_X = 16.0;
constexpr double TILE = 50.0;
}  // namespace

FeatureCard::FeatureCard(const QString& img_file, const QString& title, const QString& body, QWidget* parent)
    : QWidget(parent),
      _img(onboarding_ui::resource_path(QStringLiteral("images") + QDir::separator() + img_file)) {
  setMinimumHeight(92);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

  auto* row = new QHBoxLayout(this);
  // The left margin of 78 clears the painted tile, which ends at 16 + 50 = 66, by 12 px. Moving or
  // widening the tile means changing this too.
  row->setContentsMargins(78, 12, 14, 12);
  auto* col = new QVBoxLayout;
  col->setSpacing(3);
  col->addStretch();
  _title_lbl = new QLabel(title);
  _title_lbl->setStyleSheet(
      QStringLiteral("color: #f0f3f0; font-size: 13px; font-weight: 800; background: transparent;"));
  col->addWidget(_title_lbl);
  _body_lbl = new QLabel(body);
  _body_lbl->setWordWrap(true);
  _body_lbl->setStyleSheet(QStringLiteral("color: ") + QLatin1String(onboarding_ui::TEXT_SECONDARY) +
                           QStringLiteral("; font-size: 11px; background: transparent;"));
  col->addWidget(_body_lbl);
  col->addStretch();
  row->addLayout(col, 1);

  // The effect covers the panel and both labels together. At opacity 0 the card still takes its
  // full place in the layout, so nothing shifts when it appears.
  fx = new QGraphicsOpacityEffect(this);
  fx->setOpacity(0.0);
  setGraphicsEffect(fx);
}

void FeatureCard::reveal(int delay) {
  // The single shot is the card's child: a card destroyed while it waits takes it along.
  _pending = new QTimer(this);
  _pending->setSingleShot(true);
  // The lambda captures this pointer so it can tell its own timer from one that a later call has
  // put in _pending.
  QTimer* shot = _pending;
  connect(shot, &QTimer::timeout, this, [this, shot] {
    if (_pending == shot) _pending = nullptr;
    // Deferred, because the timer is still emitting timeout at this point.
    shot->deleteLater();
    _go();
  });
  shot->start(delay);
}

// The fade and the bar run side by side on separate drivers: 520 ms for the opacity animation, 600
// ms for the bar.
void FeatureCard::_go() {
  _fade = new QPropertyAnimation(fx, "opacity", this);
  _fade->setDuration(520);
  _fade->setStartValue(0.0);
  _fade->setEndValue(1.0);
  _fade->setEasingCurve(QEasingCurve::OutCubic);
  _fade->start();
  // The clock must be running before the first tick reads it.
  _grow_t.start();
  _grow = new QTimer(this);
  connect(_grow, &QTimer::timeout, this, &FeatureCard::_tick_bar);
  _grow->start(16);
}

void FeatureCard::_tick_bar() {
  // Progress comes from elapsed time, not from counting ticks, so late ticks don't slow the bar:
  // after 300 ms _ease gets 0.5.
  _bar = _ease(static_cast<double>(_grow_t.elapsed()) / 600.0);
  // Without the stop the card would go on repainting every 16 ms.
  if (_bar >= 1.0 && _grow) _grow->stop();
  update();
}

// With h = 92 and a 34 x 34 icon, tile_y is 21 and the result is (16 + 8, 21 + 8) = (24, 29).
QPoint FeatureCard::_icon_pos(double h, QSize scaled) {
  const double tile_y = (h - TILE) / 2;
  return {static_cast<int>(TILE_X + (TILE - scaled.width()) / 2.0),
          static_cast<int>(tile_y + (TILE - scaled.height()) / 2.0)};
}

void FeatureCard::enterEvent(QEnterEvent*) {
  _hover = true;
  update();
}

void FeatureCard::leaveEvent(QEvent*) {
  _hover = false;
  update();
}

void FeatureCard::paintEvent(QPaintEvent*) {
  const auto [r, g, b] = RGB;
  const double w = width(), h = height();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);

  QLinearGradient bg(0, 0, w, 0);
  bg.setColorAt(0.0, QColor(r, g, b, _hover ? 26 : 14));
  bg.setColorAt(0.6, QColor(255, 255, 255, _hover ? 10 : 7));
  bg.setColorAt(1.0, QColor(255, 255, 255, 5));
  p.fillRect(QRectF(0, 0, w, h), bg);

  p.setPen(QPen(_hover ? QColor(r, g, b, 90) : QColor(255, 255, 255, 24), 1));
  p.setBrush(Qt::NoBrush);
  // The half-pixel inset puts the 1 px pen on pixel centres; at 0 half of the stroke would fall
  // outside the widget.
  p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));

  // With h = 92 and _bar = 0.5 the bar is 46 px high and starts at y = 23, so both ends move away
  // from the middle.
  const double bh = h * _bar;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(r, g, b));
  p.drawRect(QRectF(0, (h - bh) / 2, 3, bh));

  const QRectF tile(TILE_X, (h - TILE) / 2, TILE, TILE);
  p.setPen(QPen(QColor(r, g, b, 110), 1));
  p.setBrush(QColor(r, g, b, 26));
  p.drawRect(tile);

  // An image that failed to load leaves the tile empty.
  if (!_img.isNull()) {
    const QPixmap icon = _img.scaled(34, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.drawPixmap(_icon_pos(h, icon.size()), icon);
  }
}

}  // namespace vorlix::welcome_dialog::detail
