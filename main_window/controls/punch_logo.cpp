/*
 * Plays a timed animation over two stacked pixmaps: the ring turns behind the still core, and a
 * band of light crosses the core's lower part. spin() resets the clock and starts the timer, _step
 * turns the clock into an angle and a sweep position, and paintEvent draws from those two values
 * alone. A sweep of -1 means no band.
 */
#include "main_window/controls/punch_logo.h"

#include <cmath>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include "kit/seen_watch.h"

namespace vorlix::vorlix_gui_qt {

PunchLogo::PunchLogo(const QPixmap& core, const QPixmap& ring, QWidget* parent)
    : QWidget(parent), _core(core), _ring(ring), _timer(new QTimer(this)) {
  setFixedSize(_core.size());
  // _text copies the core from this row down and is transparent above it. It keeps the core's full
  // size, so it can mask the band at the same origin.
  const int top = static_cast<int>(TEXT_TOP * _core.height());
  if (!_core.isNull()) {
    _text = QPixmap(_core.size());
    _text.fill(Qt::transparent);
    QPainter p(&_text);
    p.drawPixmap(0, top, _core, 0, top, _core.width(), _core.height() - top);
  }
  setAttribute(Qt::WA_TranslucentBackground);
  setStyleSheet("background: transparent; border: none;");
  _timer->setInterval(16);
  connect(_timer, &QTimer::timeout, this, &PunchLogo::_step);
  pause_while_unseen(this, _timer);
}

void PunchLogo::spin() {
  _clock = 0.0;
  _timer->start();
}

void PunchLogo::_step() {
  // Time is counted in ticks, so late ticks stretch the animation instead of making it jump.
  _clock += 0.016;
  const double t = _clock;
  if (t >= TOTAL) {
    _clock = -1.0;
    _angle = 0.0;
    _sweep = -1.0;
    _timer->stop();
  } else {
    const double u = t / SPIN;
    // A cubic ease-out: halfway through the spin, 1 - 0.5^3 = 87.5% of the turning is done.
    _angle = u < 1.0 ? 360.0 * LAPS * (1.0 - std::pow(1.0 - u, 3)) : 0.0;
    const double v = (t - SWEEP_AT) / SWEEP_LEN;
    _sweep = v >= 0.0 && v <= 1.0 ? v : -1.0;
  }
  update();
}

void PunchLogo::paintEvent(QPaintEvent*) {
  const int w = width();
  const int h = height();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);

  p.save();
  const double cx = CENTRE[0] * w;
  const double cy = CENTRE[1] * h;
  p.translate(cx, cy);
  p.rotate(_angle);
  p.translate(-cx, -cy);
  p.drawPixmap(0, 0, _ring);
  p.restore();
  p.drawPixmap(0, 0, _core);

  if (_sweep >= 0.0 && w > 0 && h > 0) {
    // At a width of 200 the band's centre runs from -34 to 234, starting and ending beyond the
    // edges.
    const double x = -34.0 + _sweep * (w + 68);
    QImage band(w, h, QImage::Format_ARGB32_Premultiplied);
    band.fill(Qt::transparent);
    QPainter b(&band);
    QLinearGradient light(x - 30, 0.62 * h, x + 30, h);
    light.setColorAt(0.0, QColor(255, 255, 255, 0));
    light.setColorAt(0.5, QColor(255, 255, 255, 235));
    light.setColorAt(1.0, QColor(255, 255, 255, 0));
    b.fillRect(QRect(0, 0, w, h), light);
    // Keeps the light only where _text is opaque; the Plus mode below then adds it to the core,
    // brightening those pixels.
    b.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    b.drawPixmap(0, 0, _text);
    b.end();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.drawImage(0, 0, band);
  }
  p.end();
}

}  // namespace vorlix::vorlix_gui_qt
