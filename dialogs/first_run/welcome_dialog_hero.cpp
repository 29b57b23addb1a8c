// The banner's painting, every part a function of the clock value and the size.
#include "dialogs/first_run/welcome_dialog_hero.h"

#include <cmath>
#include <numbers>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "dialogs/first_run/welcome_dialog.h"
#include "kit/onboarding_ui.h"

namespace vorlix::welcome_dialog::detail {

namespace {
constexpr int BARS = 56;
constexpr double GAP = 4.0;
// Shared centre of the halo and the logo, so moving it moves both.
constexpr QPointF GLOW_CENTRE(150.0, 98.0);
// Where the text comes to rest, and the fixed left end of the underline.
constexpr double TEXT_X = 292.0;

// x modulo 1, always in [0, 1).
double frac(double x) {
  // For a tiny negative x, such as -1e-20, the subtraction rounds to exactly 1.0, hence the second
  // step.
  const double m = x - std::floor(x);
  return m >= 1.0 ? 0.0 : m;
}
}  // namespace

// The parts are staggered by the window of t in which _ease gets 0 to 1: 0 to 0.9 for bars, glow
// and logo, 0.15 to 0.95 for the text, 0.5 to 1.2 for the underline. The slide shrinks from 26 px
// to 0 as ta goes from 0 to 1.
Intro intro_at(double t) {
  Intro s{};
  s.intro = _ease(t / 0.9);
  s.ta = _ease((t - 0.15) / 0.8);
  s.slide = 26 * (1 - s.ta);
  s.underline = 230 * _ease((t - 0.5) / 0.7);
  return s;
}

Bar bar_at(int i, double t, double w, double h) {
  // The width left after two 26 px margins and 55 gaps is shared out evenly. For w = 832 that is
  // (832 - 52 - 220) / 56 = 10, and the last bar ends at 26 + 55 * 14 + 10 = 806, 26 px from the
  // right edge.
  const double bw = (w - 52 - (BARS - 1) * GAP) / BARS;
  const double x = 26 + i * (bw + GAP);
  const double k = i / static_cast<double>(BARS - 1);
  // Two waves are mixed, one running left and one running right as t grows. Each lies in 0 to 1
  // and the weights 0.55 and 0.45 add up to 1, so amp stays in that range.
  double amp = 0.5 + 0.5 * std::sin(2.1 * t + 0.55 * i);
  amp = 0.55 * amp + 0.45 * (0.5 + 0.5 * std::sin(1.3 * t - 0.23 * i));
  // The arch: sin(pi k) is a hair below zero at the last bar; its floor is zero.
  const double env = std::pow(std::max(0.0, std::sin(std::numbers::pi * k)), 0.8);
  // The height runs from 4 px at the ends of the arch to at most 26 px, and the intro scales all
  // of it. The alpha below is not scaled: it stays between 26 and 86.
  const double bh = (4 + 22 * amp * env) * intro_at(t).intro;
  const int a = static_cast<int>(26 + 60 * amp * env);
  return {QRectF(x, h - 14 - bh, bw, bh), a};
}

std::array<QColor, 15> shimmer_stops(double t) {
  std::array<QColor, 15> out;
  // The pattern repeats every 5 units of t and drifts to the right. The first and last stops lie
  // one full turn apart, so they get the same colour.
  const double off = frac(-0.2 * t);
  for (int i = 0; i < 15; ++i) {
    const double pos = i / 14.0;
    const double ph = 2 * std::numbers::pi * frac(pos + off);
    // The amplitudes keep the channels in range without clamping: red 30 to 180, green 209 to 255,
    // blue 10 to 130.
    out[static_cast<size_t>(i)] = QColor(static_cast<int>(105 + 75 * std::sin(ph + 1.0)),
                                         static_cast<int>(232 + 23 * std::sin(ph)),
                                         static_cast<int>(70 + 60 * std::sin(ph + 0.4)));
  }
  return out;
}

Hero::Hero(QWidget* parent) : QWidget(parent) {
  setFixedHeight(H);
  const QPixmap pix(onboarding_ui::resource_path(QStringLiteral("images/logo.png")));
  // Scaled once here, not at each paint. If the image can't be loaded, _logo stays empty and
  // paintEvent leaves it out.
  if (!pix.isNull()) _logo = pix.scaledToHeight(132, Qt::SmoothTransformation);
}

QFont Hero::_title_font() {
  QFont f(onboarding_ui::title_family());
  f.setPixelSize(40);
  f.setWeight(QFont::Bold);
  return f;
}

double Hero::_title_advance() { return QFontMetricsF(_title_font()).horizontalAdvance(QStringLiteral("VORLIX")); }

void Hero::paintEvent(QPaintEvent*) {
  const auto [r, g, b] = RGB;
  const double w = width(), h = height();
  const Intro s = intro_at(t);
  // The text starts left of its resting place and moves right as the slide shrinks.
  const double X = TEXT_X - s.slide;

  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);

  p.setPen(Qt::NoPen);
  // The bars go first so that the glow, the logo and the text lie over them.
  for (int i = 0; i < BARS; ++i) {
    const Bar bar = bar_at(i, t, w, h);
    QLinearGradient grad(0, bar.rect.top(), 0, h - 14);
    grad.setColorAt(0.0, QColor(r, g, b, bar.alpha));
    grad.setColorAt(1.0, QColor(r, g, b, 6));
    p.fillRect(bar.rect, grad);
  }

  QRadialGradient halo(GLOW_CENTRE, 120);
  halo.setColorAt(0.0, QColor(r, g, b, static_cast<int>(47.0 * s.intro)));
  halo.setColorAt(1.0, QColor(r, g, b, 0));
  p.setBrush(halo);
  p.drawEllipse(GLOW_CENTRE, 120, 120);

  if (_logo) {
    p.setOpacity(s.intro);
    p.drawPixmap(static_cast<int>(GLOW_CENTRE.x() - _logo->width() / 2.0),
                 static_cast<int>(GLOW_CENTRE.y() - _logo->height() / 2.0), *_logo);
    p.setOpacity(1.0);
  }

  p.setOpacity(s.ta);
  p.setFont(onboarding_ui::kicker_font(9));
  p.setPen(QColor(r, g, b));
  p.drawText(QPointF(X, 66), QStringLiteral("WELCOME TO"));

  const QFont title = _title_font();
  const double total = QFontMetricsF(title).horizontalAdvance(QStringLiteral("VORLIX"));
  // Drawn as a path so that the gradient brush can fill the glyphs. The gradient starts at X too,
  // so the colours travel with the text while it slides.
  QPainterPath path;
  path.addText(QPointF(X, 112), title, QStringLiteral("VORLIX"));
  QLinearGradient shimmer(X, 0, X + total, 0);
  const std::array<QColor, 15> stops = shimmer_stops(t);
  for (int i = 0; i < 15; ++i) shimmer.setColorAt(i / 14.0, stops[static_cast<size_t>(i)]);
  p.setPen(Qt::NoPen);
  p.setBrush(shimmer);
  p.drawPath(path);

  QFont tag = font();
  tag.setPixelSize(14);
  p.setFont(tag);
  p.setPen(QColor("#b4b8b4"));
  p.drawText(QPointF(X, 146), QString::fromUtf8(TAGLINE));

  // The underline neither fades in nor slides: it appears by growing from TEXT_X. Its gradient
  // spans the full 230 px from the start, so growth uncovers the fade instead of stretching it.
  p.setOpacity(1.0);
  QLinearGradient line(TEXT_X, 0, TEXT_X + 230, 0);
  line.setColorAt(0.0, QColor(r, g, b, 230));
  line.setColorAt(1.0, QColor(r, g, b, 0));
  p.setPen(QPen(QBrush(line), 2));
  // A line of no length would still leave the pen's square cap as a dot.
  if (s.underline > 0) p.drawLine(QPointF(TEXT_X, 162), QPointF(TEXT_X + s.underline, 162));
}

}  // namespace vorlix::welcome_dialog::detail
