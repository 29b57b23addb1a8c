/*
 * Draws the dialog's parts and assembles them into clip cards. A card works out its duration, then
 * builds either a play button with a waveform or a placeholder text, so the first two are missing
 * without a clip. The dialog drives a card through set_playing and set_position, which pass the
 * state on to those two; clicks go back through the callbacks given at construction. State changes
 * just request a repaint, and the waveform computes its bars while painting, when its width is
 * known.
 */
#include "editor/favorites_dialog_parts.h"

#include <algorithm>
#include <cmath>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "kit/popup_kit.h"
#include "kit/popup_kit_buttons.h"

namespace vorlix::favorites_dialog {

// A rectangle with its four corners cut at 45 degrees. For 100 by 50 with a cut of 12 the top edge
// runs from x 12 to 88 and then slants to (100, 12). Width and height must be at least twice the
// cut, or the edges cross.
QPainterPath _cut_path(double w, double h, double cut) {
  QPainterPath p;
  p.moveTo(cut, 0);
  p.lineTo(w - cut, 0);
  p.lineTo(w, cut);
  p.lineTo(w, h - cut);
  p.lineTo(w - cut, h);
  p.lineTo(cut, h);
  p.lineTo(0, h - cut);
  p.lineTo(0, cut);
  p.closeSubpath();
  return p;
}

namespace detail {

namespace {
QColor green(int alpha) { return QColor(57, 255, 20, alpha); }
}  // namespace

// --- Header ---

FavHeader::FavHeader(int slot, QWidget* parent) : QWidget(parent), _slot(slot) { setFixedHeight(170); }

void FavHeader::paintEvent(QPaintEvent*) { popup_kit::paint_header(this, QStringLiteral("Favorite"), title()); }

// --- Play button ---

PlayButton::PlayButton(int size, QWidget* parent) : QPushButton(parent) {
  setFixedSize(size, size);
  setCursor(Qt::ArrowCursor);
  setAttribute(Qt::WA_Hover, true);
}

void PlayButton::set_active(bool v) {
  _active = v;
  update();
}

// Returns the fill and edge alphas. Active wins over hover, and a press adds 25 to the fill in
// either state: hovered and pressed gives 95 and 200, active and pressed 65 and 230.
std::pair<int, int> PlayButton::ring_alphas(bool active, bool hover, bool down) {
  int fill = 40, edge = 120;
  if (active) {
    edge = 230;
  } else if (hover) {
    fill = 70;
    edge = 200;
  }
  return {fill + (down ? 25 : 0), edge};
}

void PlayButton::enterEvent(QEnterEvent*) {
  _hover = true;
  update();
}

void PlayButton::leaveEvent(QEvent*) {
  _hover = false;
  update();
}

void PlayButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width(), h = height();
  // The margin leaves room for the halo around the ring. At the card's size of 48 it is 6.24,
  // which makes the ring 35.52 wide.
  const double m = 0.13 * w;
  const QRectF r(m, m, w - 2 * m, h - 2 * m);
  const auto [fill, edge] = ring_alphas(_active, _hover, isDown());
  if (_hover || _active) {
    QRadialGradient halo(r.center(), w / 2);
    // Inside the first stop the colour is constant. At size 48 the glow starts to fade 13.2 px
    // from the centre and is gone at 24, so it shows beyond the ring's radius of 17.76.
    halo.setColorAt(0.55, green(34));
    halo.setColorAt(1.0, green(0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(QRectF(0, 0, w, h));
  }
  p.setPen(QPen(green(edge), 1.4));
  p.setBrush(green(fill));
  p.drawEllipse(r);

  const QPointF c = r.center();
  // The symbols are laid out for a ring 34 wide and scale with it; at size 48 the factor is about
  // 1.04.
  const double s = r.width() / 34.0;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(ACCENT));
  if (_active) {
    p.drawRoundedRect(QRectF(c.x() - 5 * s, c.y() - 5 * s, 10 * s, 10 * s), 2, 2);
  } else {
    // The tip reaches 7 units to the right but the base only 4 to the left, which puts the
    // triangle's centre of mass close to the middle of the ring.
    const QPointF tri[3] = {{c.x() - 4 * s, c.y() - 6.5 * s}, {c.x() + 7 * s, c.y()}, {c.x() - 4 * s, c.y() + 6.5 * s}};
    p.drawPolygon(tri, 3);
  }
}

// --- Glass card ---

void GlassCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width(), h = height();
  // One pixel less each way keeps the right and bottom border lines inside the widget, where they
  // would otherwise be half clipped.
  const QPainterPath outline = _cut_path(w - 1, h - 1, 12);
  QLinearGradient body(0, 0, 0, h);
  body.setColorAt(0.0, QColor(30, 30, 30, 235));
  body.setColorAt(1.0, QColor(18, 18, 18, 235));
  p.fillPath(outline, body);
  QLinearGradient border(0, 0, w, h);
  border.setColorAt(0.0, green(90));
  border.setColorAt(0.35, QColor(255, 255, 255, 24));
  border.setColorAt(1.0, QColor(255, 255, 255, 10));
  p.setPen(QPen(QBrush(border), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(outline);
}

// --- Mini waveform ---

MiniWaveform::MiniWaveform(QWidget* parent) : QWidget(parent) { setFixedHeight(48); }

void MiniWaveform::load(Audio audio, std::optional<double>) {
  _audio = std::move(audio);
  _pos = 0.0;
  // The cache is otherwise checked only against the bar count, so without this reset a new clip at
  // the same width would show the old bars.
  _cache.reset();
  update();
}

void MiniWaveform::set_position(double pos) {
  _pos = std::max(0.0, std::min(1.0, pos));
  update();
}

// Splits the clip into equal stretches, takes the peak of each and scales them so that the loudest
// bar is 1. Quiet clips therefore fill the height just as loud ones do.
void MiniWaveform::_build_cache(int bars) {
  bars = std::max(1, bars);
  const std::size_t n = _audio ? _audio->frames() : 0;
  if (n == 0) {
    // An empty cache means built with nothing to show, unlike an unset one, which makes paintEvent
    // build it again.
    _cache = std::vector<double>();
    return;
  }
  const int ch = _audio->channels;
  const float* d = _audio->data.data();
  // The magnitude of a frame: of its channel mean, so opposite channels cancel.
  const auto mag = [d, ch](std::size_t f) {
    if (ch == 1) return std::fabs(static_cast<double>(d[f]));
    double sum = 0.0;
    for (int c = 0; c < ch; ++c) sum += d[f * ch + c];
    return std::fabs(sum / ch);
  };
  std::vector<std::size_t> edges(bars + 1);
  // The step is fractional, so the remainder is spread over the bars: 10 frames in 4 bars give the
  // edges 0, 2, 5, 7 and 10. The last edge is set outright so that rounding cannot lose the final
  // frames.
  const double step = static_cast<double>(n) / bars;
  for (int i = 0; i < bars; ++i) edges[i] = static_cast<std::size_t>(i * step);
  edges[bars] = n;
  std::vector<double> peaks(bars, 0.0);
  for (int i = 0; i < bars; ++i) {
    // With fewer frames than bars, neighbouring edges coincide; each bar still reads at least one
    // frame. With 3 frames in 6 bars, the first two bars both show frame 0.
    const std::size_t end = std::min(n, std::max(edges[i] + 1, edges[i + 1]));
    double peak = 0.0;
    for (std::size_t f = edges[i]; f < end; ++f) peak = std::max(peak, mag(f));
    peaks[i] = peak;
  }
  double m = *std::max_element(peaks.begin(), peaks.end());
  // Near silence is left unscaled: it is not blown up to full height, and a peak of zero is not
  // divided by.
  if (m < 1e-6) m = 1.0;
  for (double& v : peaks) v /= m;
  _cache = std::move(peaks);
}

void MiniWaveform::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!_audio) return;
  const int w = width();
  const double h = height();
  // Each bar takes 4 px. A width of 302 gives 75 bars, and the 2 px left over are split between
  // both sides by x_off.
  const int bars = std::max(1, w / 4);
  // A resize that keeps the bar count, such as from 300 to 303 px, reuses the peaks.
  if (!_cache || _cache_w != bars) {
    _build_cache(bars);
    _cache_w = bars;
  }
  const double mid = h / 2;
  p.fillRect(0, static_cast<int>(mid), w, 1, QColor(255, 255, 255, 12));
  const double x_off = (w - bars * 4) / 2.0;
  const double cursor_x = _pos * w;
  p.setPen(Qt::NoPen);
  for (std::size_t i = 0; i < _cache->size(); ++i) {
    const double x = x_off + static_cast<double>(i) * 4 + 1;
    // A silent stretch keeps a 2 px mark, and a full bar stays 3 px clear of the top and bottom.
    const double bh = std::max(2.0, (*_cache)[i] * (h - 6));
    // A bar lights up once the cursor has reached about its middle.
    p.setBrush(x + 1 <= cursor_x ? green(235) : green(70));
    p.drawRoundedRect(QRectF(x, mid - bh / 2, 2.2, bh), 1.1, 1.1);
  }
  if (_pos > 0) {
    p.setPen(QPen(QColor(255, 255, 255, 170), 1.2));
    p.drawLine(QPointF(cursor_x, 2), QPointF(cursor_x, h - 2));
  }
}

// --- Clip card ---

ClipCard::ClipCard(const QString& title, Audio audio_, std::optional<double> sr_, const QString& empty_text,
                   const QString& action_text, bool primary, bool action_enabled, std::function<void()> on_play,
                   std::function<void()> on_action, std::function<void()> on_delete, QWidget* parent)
    : GlassCard(parent), audio(std::move(audio_)), sr(sr_) {
  // Tests the pointer, not the length: a clip with no frames still gets a play button and a
  // duration of 0.
  const bool has_clip = audio != nullptr;
  // A missing or zero rate skips the division. 96000 frames at 48000 Hz give 2.00s.
  if (has_clip && sr && *sr != 0) duration = static_cast<double>(audio->frames()) / *sr;

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(18, 14, 18, 16);
  lay->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  const QString accent = has_clip ? QString(ACCENT) : QStringLiteral("#444");
  dot = new QLabel;
  dot->setFixedSize(7, 7);
  dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(accent));
  top->addWidget(dot);
  title_label = new QLabel(title);
  QFont f(QStringLiteral("Segoe UI"), 8, QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
  title_label->setFont(f);
  title_label->setStyleSheet(QStringLiteral("color: %1;").arg(has_clip ? QString(ACCENT) : QStringLiteral("#7a7a7a")));
  top->addWidget(title_label);
  top->addStretch();
  dur_label = new QLabel(has_clip ? QString::asprintf("%.2fs", duration) : QString());
  dur_label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(TEXT_SEC));
  top->addWidget(dur_label);
  // Needs both a callback and a clip; the slot's card passes no callback and so has no such
  // button.
  if (on_delete && has_clip) {
    delete_btn = new QPushButton(QStringLiteral("Delete"));
    delete_btn->setCursor(Qt::ArrowCursor);
    delete_btn->setFixedHeight(22);
    delete_btn->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: #8a8a8a; border: 1px solid rgba(255,255,255,0.08);\n"
                       "border-radius: 11px; padding: 0 10px; font-size: 11px; }\n"
                       "QPushButton:hover { color: #ff6b6b; border-color: rgba(220,60,60,0.6); background: "
                       "rgba(220,60,60,0.12); }\n"
                       "QPushButton:pressed { background: rgba(220,60,60,0.22); }"));
    connect(delete_btn, &QPushButton::clicked, this, [on_delete] { on_delete(); });
    top->addWidget(delete_btn);
  }
  lay->addLayout(top);

  auto* middle = new QHBoxLayout;
  middle->setSpacing(14);
  if (has_clip) {
    play_btn = new PlayButton(48);
    connect(play_btn, &QPushButton::clicked, this, [on_play] {
      if (on_play) on_play();
    });
    middle->addWidget(play_btn, 0, Qt::AlignVCenter);
    wave = new MiniWaveform;
    wave->load(audio, sr);
    middle->addWidget(wave, 1, Qt::AlignVCenter);
  } else {
    placeholder = new QLabel(empty_text);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setFixedHeight(48);
    placeholder->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(TEXT_SEC));
    middle->addWidget(placeholder, 1);
  }
  lay->addLayout(middle);

  action = popup_kit::cta(action_text, QStringLiteral("green"), primary, 36);
  // Independent of the clip, so a file that exists but cannot be previewed can still be acted on.
  action->setEnabled(action_enabled);
  connect(action, &QPushButton::clicked, this, [on_action] {
    if (on_action) on_action();
  });
  lay->addWidget(action);
}

// Stopping also rewinds the waveform, which hides the cursor line since that is drawn only past 0.
// Cards showing the placeholder have neither part, hence the null tests.
void ClipCard::set_playing(bool v) {
  if (play_btn) play_btn->set_active(v);
  if (!v && wave) wave->set_position(0.0);
}

void ClipCard::set_position(double frac) {
  if (wave) wave->set_position(frac);
}

}  // namespace detail

}  // namespace vorlix::favorites_dialog
