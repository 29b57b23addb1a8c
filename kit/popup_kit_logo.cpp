// The logo picture and its cache, the breathing logo glow, the notice emblem and the logo strip.
#include <cmath>
#include <numbers>

#include <QImageReader>
#include <QPainter>
#include <QRadialGradient>

#include "app/resources.h"
#include "kit/popup_kit.h"

namespace vorlix::popup_kit {

namespace detail {

// Supplies the logo picture and what is painted around it. _logo_pixmap loads and scales the
// picture once per height and keeps the result in logo_cache. draw_logo_glow and Emblem both lay
// the picture over draw_halo_and_ring, but the first takes its pulse from the clock and the second
// from its host's phase. LogoBadge drives its own repaints with a timer, whereas Emblem starts
// none and moves only when something else updates it.
std::map<int, QPixmap>& logo_cache() {
  // Never deleted on purpose of lifetime: a plain static map would destroy its pixmaps at program
  // exit, possibly after the application object they depend on.
  static auto* cache = new std::map<int, QPixmap>;
  return *cache;
}

GlowLook glow_look(double pulse) {
  // A pulse from 0 to 1 moves the centre alpha from 60 to 90. At 0.5 it is 75, the middle alpha is
  // 28.5 cut to 28, and the ring radius is 32.5.
  const double centre = 60.0 + 30.0 * pulse;
  return {static_cast<int>(centre), static_cast<int>(centre * 0.38), 31.0 + 3.0 * pulse};
}

void draw_halo_and_ring(QPainter& p, double cx, double cy, const QString& accent, double pulse) {
  const auto& rgb = _acc(accent).rgb;
  const auto colour = [&](int a) { return QColor(rgb[0], rgb[1], rgb[2], a); };
  const GlowLook look = glow_look(pulse);
  QRadialGradient halo(cx, cy, HALO_RADIUS);
  halo.setColorAt(0.0, colour(look.halo_alpha));
  halo.setColorAt(0.5, colour(look.halo_mid_alpha));
  // Ends in the same colour at zero alpha, so the halo fades out without a visible rim.
  halo.setColorAt(1.0, colour(0));
  p.setPen(Qt::NoPen);
  p.setBrush(QBrush(halo));
  p.drawEllipse(QPointF(cx, cy), HALO_RADIUS, HALO_RADIUS);
  p.setPen(QPen(colour(70), 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(cx, cy), look.ring_radius, look.ring_radius);
}

double emblem_pulse(double host_phase) {
  if (REDUCE_MOTION) return 0.5;
  // Phase 0 gives 0.5, 0.25 gives 1 and 0.75 gives 0, so the host's wrap from 1 back to 0 shows no
  // jump. Reduced motion holds the midpoint.
  return 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * host_phase);
}

}  // namespace detail

namespace {

// The picture at `path` scaled to `height`, or a null pixmap when it is missing, damaged,
// not a picture or too large to decode (the reader's allocation limit stays on).
QPixmap load_scaled(const QString& path, int height) {
  // An exception also becomes a null pixmap, which lets _logo_pixmap go on to its next candidate.
  try {
    QImageReader reader(path);
    const QImage img = reader.read();
    if (img.isNull()) return QPixmap();
    const QPixmap pm = QPixmap::fromImage(img);
    if (pm.isNull()) return QPixmap();
    return pm.scaledToHeight(height, Qt::SmoothTransformation);
  } catch (...) {
    return QPixmap();
  }
}

// Draws `pm` at its own size centred on (cx, cy), the corner truncated to whole pixels.
void draw_centred(QPainter& p, const QPixmap& pm, double cx, double cy) {
  p.drawPixmap(static_cast<int>(cx - pm.width() / 2.0), static_cast<int>(cy - pm.height() / 2.0), pm);
}

}  // namespace

QPixmap _logo_pixmap(int height) {
  auto& cache = detail::logo_cache();
  if (auto it = cache.find(height); it != cache.end()) return it->second;
  QPixmap found;
  if (height > 0) {
    for (const char* name : {"images/icon.png", "images/vorlix.png"}) {
      found = load_scaled(vorlix_gui_qt::resource_path(QLatin1String(name)), height);
      if (!found.isNull()) break;
    }
  }
  // A failed load is stored as well, so later paints do not go back to the disk; a height of zero
  // or less also stores a null pixmap.
  cache.emplace(height, found);
  return found;
}

void draw_logo_glow(QPainter& p, double cx, double cy, const QString& accent) {
  detail::draw_halo_and_ring(p, cx, cy, accent, _time_pulse());
  const QPixmap logo = _logo_pixmap();
  if (!logo.isNull()) draw_centred(p, logo, cx, cy);
}

namespace detail {

// The host is kept as a plain pointer and not owned, so it must stay alive for as long as this
// widget can be painted.
Emblem::Emblem(QWidget* dialog, const EmblemHost* host, int height) : QWidget(dialog), _dlg(host) {
  setFixedHeight(height);
}

void Emblem::paintEvent(QPaintEvent*) {
  if (!_dlg) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QString accent = _dlg->emblem_accent();
  const QColor solid = _qcolor(accent);
  const double cx = width() / 2.0;
  const double cy = 50.0;
  draw_halo_and_ring(p, cx, cy, accent, emblem_pulse(_dlg->emblem_phase()));
  QPixmap picture = _dlg->emblem_picture();
  // The host's picture comes first and is drawn at its own size, unscaled; the logo is fetched at
  // 64 pixels only when there is none.
  if (picture.isNull()) picture = _logo_pixmap(64);
  const QString icon = _dlg->emblem_icon();
  if (!picture.isNull()) {
    draw_centred(p, picture, cx, cy);
    // Only these four icons get a badge; the default "i" leaves the picture bare.
    if (icon == QLatin1String("tick") || icon == QLatin1String("x") || icon == QLatin1String("!") ||
        icon == QLatin1String("?")) {
      const QPointF badge(cx + 25, cy + 24);
      p.setPen(QPen(QColor(10, 11, 10), 3));
      p.setBrush(solid);
      p.drawEllipse(badge, 12, 12);
      draw_glyph(p, icon, badge.x(), badge.y(), 12);
    }
  } else {
    // With neither picture nor logo, the disc carries the glyph at radius 25, its unscaled size,
    // and here every icon is drawn, "i" included.
    p.setPen(QPen(QColor(8, 9, 8), 2));
    p.setBrush(solid);
    p.drawEllipse(QPointF(cx, cy), 25, 25);
    draw_glyph(p, icon, cx, cy, 25);
  }
  p.end();
}

LogoBadge::LogoBadge(const QString& accent, QWidget* parent)
    : QWidget(parent), _accent(accent), _timer(new QTimer(this)) {
  setFixedHeight(HEADER_LOGO_H);
  setAttribute(Qt::WA_TranslucentBackground);
  _timer->setInterval(40);
  connect(_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  _timer->start();
}

void LogoBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  draw_logo_glow(p, width() / 2.0, 50, _accent);
  p.end();
}

}  // namespace detail

}  // namespace vorlix::popup_kit
