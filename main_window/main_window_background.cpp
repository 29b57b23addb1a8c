// The window's static background, painted once into a pixmap of the window's size, with a
// blurred copy of it that the glass panels show through; the dark title bar at the first
// show.
#include <algorithm>
#include <array>

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>
#include <QShowEvent>

#include "main_window/main_window.h"
#include "platform/window_theme.h"

namespace vorlix::vorlix_gui_qt {

namespace {

QColor green(int alpha) { return QColor(57, 255, 20, alpha); }

struct Stop {
  double at;
  QColor colour;
};

// A radial gradient centred on (cx, cy), filled into the square that bounds its circle.
void fill_radial(QPainter& p, double cx, double cy, double rad, std::initializer_list<Stop> stops) {
  QRadialGradient g(cx, cy, rad);
  for (const Stop& s : stops) g.setColorAt(s.at, s.colour);
  p.fillRect(QRectF(cx - rad, cy - rad, 2 * rad, 2 * rad), g);
}

// A glow whose middle stop carries 0.32 of its centre's alpha, the fraction dropped.
void fill_glow(QPainter& p, double cx, double cy, double rad, int alpha) {
  fill_radial(p, cx, cy, rad, {{0.0, green(alpha)}, {0.4, green(alpha * 32 / 100)}, {1.0, green(0)}});
}

struct SlantedLine {
  double position;  // of the top end, as a fraction of the width
  int alpha;
  double width;
};

constexpr std::array<SlantedLine, 5> kLines{{
    {0.5, 60, 1.0},
    {0.535, 110, 1.4},
    {0.56, 40, 1.0},
    {0.93, 80, 1.2},
    {0.955, 36, 1.0},
}};

// The dot grid and the slanted lines, faded out over the left 22 % and towards the bottom.
QPixmap detail_layer(int w, int h) {
  QPixmap layer(w, h);
  layer.fill(Qt::transparent);
  QPainter d(&layer);
  d.setRenderHint(QPainter::Antialiasing);
  d.setPen(Qt::NoPen);
  d.setBrush(green(30));
  for (int gx = 11; gx < w; gx += 22)
    for (int gy = 11; gy < h; gy += 22) d.drawEllipse(QRectF(gx - 1, gy - 1, 2, 2));

  const double lean = 0.42 * h;
  for (const SlantedLine& line : kLines) {
    QPen pen(green(line.alpha));
    pen.setWidthF(line.width);
    d.setPen(pen);
    const double x_top = line.position * w;
    d.drawLine(QPointF(x_top, 0), QPointF(x_top - lean, h));
  }

  d.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  QLinearGradient across(0.22 * w, 0, w, 0);
  across.setColorAt(0.0, QColor(0, 0, 0, 0));
  across.setColorAt(1.0, QColor(0, 0, 0, 255));
  d.fillRect(QRect(0, 0, w, h), across);
  QLinearGradient down(0, 0, 0, h);
  down.setColorAt(0.0, QColor(0, 0, 0, 255));
  down.setColorAt(0.3, QColor(0, 0, 0, 150));
  down.setColorAt(1.0, QColor(0, 0, 0, 70));
  d.fillRect(QRect(0, 0, w, h), down);
  d.end();
  return layer;
}

}  // namespace

std::array<QSize, 3> MainWindow::glass_steps(int w, int h) {
  w = std::max(1, w);
  h = std::max(1, h);
  return {QSize(std::max(1, w / 12), std::max(1, h / 12)), QSize(std::max(1, w / 3), std::max(1, h / 3)),
          QSize(w, h)};
}

void MainWindow::_create_background_cache() {
  const int w = std::max(1, width());
  const int h = std::max(1, height());
  const double big = std::max(w, h);

  QPixmap bg(w, h);
  bg.setDevicePixelRatio(1.0);
  QPainter p(&bg);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient base(0, 0, w, h);
  base.setColorAt(0.0, QColor(4, 5, 4));
  base.setColorAt(0.45, QColor(10, 11, 10));
  base.setColorAt(1.0, QColor(15, 17, 15));
  p.fillRect(QRect(0, 0, w, h), base);

  fill_glow(p, 0.96 * w, 0.02 * h, 0.4 * big, 62);
  fill_glow(p, 1.02 * w, 0.55 * h, 0.3 * big, 22);

  // The floor glow: a circle flattened to 0.3 of its height, centred just below the bottom.
  p.save();
  p.translate(0.55 * w, 1.04 * h);
  p.scale(1.0, 0.3);
  fill_radial(p, 0, 0, 0.8 * w, {{0.0, green(40)}, {0.45, green(12)}, {1.0, green(0)}});
  p.restore();

  p.drawPixmap(0, 0, detail_layer(w, h));

  fill_radial(p, 0.07 * w, 0.15 * h, 0.3 * big,
              {{0.0, QColor(0, 0, 0, 170)}, {0.6, QColor(0, 0, 0, 70)}, {1.0, QColor(0, 0, 0, 0)}});

  QLinearGradient bottom(0, 0, w, 0);
  bottom.setColorAt(0.0, green(0));
  bottom.setColorAt(0.55, green(60));
  bottom.setColorAt(1.0, green(0));
  p.setPen(QPen(QBrush(bottom), 2));
  p.drawLine(QPointF(0, h - 1), QPointF(w, h - 1));
  p.end();
  _background_cache = bg;

  // The blur: a strong reduction and two filtered enlargements.
  QPixmap glass = bg;
  for (const QSize& step : glass_steps(w, h)) glass = glass.scaled(step, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  _glass_cache = glass;
}

void MainWindow::_ensure_background_cache() {
  const QSize want(std::max(1, width()), std::max(1, height()));
  if (_background_cache.isNull() || _background_cache.size() != want || _glass_cache.isNull())
    _create_background_cache();
}

const QPixmap* MainWindow::glass_pixmap() const { return _glass_cache.isNull() ? nullptr : &_glass_cache; }

void MainWindow::paintEvent(QPaintEvent*) {
  _ensure_background_cache();
  QPainter p(this);
  p.drawPixmap(0, 0, _background_cache);
  p.end();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!_titlebar_styled) {
    _titlebar_styled = true;  // before the attempt: a failed one is not repeated
    _style_native_titlebar();
  }
}

void MainWindow::_style_native_titlebar() {
  try {
    // Only the X11 platform has a window manager to ask; the window id means nothing elsewhere.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    platform::window_theme::set_dark_title_bar(static_cast<std::uint64_t>(winId()));
  } catch (...) {
  }
}

}  // namespace vorlix::vorlix_gui_qt
