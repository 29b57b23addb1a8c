/*
 * Covers the main window with a blurred, dimmed picture of itself and leaves a sharp hole over the
 * engine switch. The constructor builds the card, the pulse timer and the fade-in; 100 ms later
 * _start() takes the pictures, works out the hole and then places the card, which depends on the
 * hole. The card's button and a press in the hole both lead to _confirm(), which fades the window
 * out and has it deleted. `_confirmed` ties the paths together: it blocks a second confirmation
 * and keeps a late start from fading in again.
 */
#include "tour/engine_start_hint.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "host/engine_switch_host.h"
#include "kit/engine_toggle_switch.h"
#include "kit/onboarding_ui.h"
#include "tour/gui_tour.h"
#include "tour/tour_card.h"
#include "tour/tour_prompt.h"

namespace vorlix::gui_tour {

namespace ob = onboarding_ui;

namespace {

constexpr int kCardWidth = 320;
constexpr int kHolePad = 10;
constexpr int kLabelGap = 8;

// Null for a null widget and for one that is not a switch host, so callers have to check the
// result.
host::EngineSwitchHost* switch_host(QWidget* w) { return dynamic_cast<host::EngineSwitchHost*>(w); }

}  // namespace

namespace detail {

HintCard::HintCard(QWidget* parent, const QString& missing) : QWidget(parent), lay(new QVBoxLayout(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedWidth(kCardWidth);
  lay->setContentsMargins(24, 20, 24, 18);
  lay->setSpacing(8);

  // All is set only when the engine can start; else the card says what is still missing.
  const bool ready = missing.isEmpty();
  auto* kicker = new QLabel(ready ? QStringLiteral("READY") : QStringLiteral("ONE LAST STEP"));
  kicker->setFont(ob::kicker_font());
  kicker->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(ACCENT)));
  lay->addWidget(kicker);
  lay->addWidget(new ob::MarkTitle(ready ? QStringLiteral("You're All Set") : QStringLiteral("Before You Start"), 12));
  auto* text = new QLabel(ready ? QStringLiteral("Flip the switch to start Vorlix.") : missing);
  text->setWordWrap(true);
  text->setStyleSheet(QStringLiteral("color: #d4d8d4; font-size: 12px; background: transparent;"));
  lay->addWidget(text);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 6, 0, 0);
  row->addStretch();
  ok_btn = _btn(QStringLiteral("Got It"), true, 34, 88);
  row->addWidget(ok_btn);
  lay->addLayout(row);
}

// The wrapped text makes the height depend on the width, so the layout is asked for the height at
// the fixed width. If it gives no positive answer, the size hint is used. Call it once the content
// is complete and before _reposition_panel(), which reads the height.
void HintCard::fit_height() {
  lay->activate();
  const int h = lay->totalHeightForWidth(width());
  setFixedHeight(h > 0 ? h : sizeHint().height());
}

void HintCard::paintEvent(QPaintEvent*) { _paint_sheet(this); }

}  // namespace detail

EngineStartHint::EngineStartHint(QWidget* main_window_, bool restart_after)
    : QWidget(main_window_, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      main_window(main_window_),
      _restart_after(restart_after) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  // Keys do nothing here, and the window never takes them from the main window.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  if (main_window) setGeometry(main_window->geometry());

  const host::EngineSwitchHost* host = switch_host(main_window_);
  // Without a switch host the text passed is empty, and the card then reads as ready.
  _panel = new detail::HintCard(this, host ? host->engine_start_missing() : QString());
  connect(_panel->ok_btn, &QPushButton::clicked, this, [this] { _confirm(); });
  _panel->fit_height();

  _pulse_timer = new QTimer(this);
  connect(_pulse_timer, &QTimer::timeout, this, [this] { _tick_pulse(); });
  _pulse_timer->start(30);

  // Set before the window is first shown, so that it does not flash at full opacity ahead of the
  // fade-in.
  setWindowOpacity(0.0);
  _fade_in = new QPropertyAnimation(this, "windowOpacity", this);
  _fade_in->setDuration(350);
  _fade_in->setStartValue(0.0);
  _fade_in->setEndValue(1.0);
  _fade_in->setEasingCurve(QEasingCurve::OutCubic);
  hide();
  // With `this` as context the call is dropped if the hint is destroyed within the 100 ms.
  QTimer::singleShot(100, this, [this] { _start(); });
}

void EngineStartHint::_start() {
  if (!main_window) return;
  // processEvents() below can run handlers that delete this hint or the main window. The local
  // pointer can still be tested then, while members could not be.
  QPointer<EngineStartHint> self(this);
  setGeometry(main_window->geometry());
  QApplication::processEvents();
  if (!self || !main_window) return;
  _sharp_pix = main_window->grab();
  _blurred_pix = _blur_pixmap(_sharp_pix, 6);
  // Must come before _reposition_panel(), which picks the card's place from the hole.
  _position_hole();
  _reposition_panel();
  show();
  raise();
  // Confirmed before the start: the fade-out already runs and must not be undone.
  if (!_confirmed) _fade_in->start();
}

// Positions in the main window serve here unchanged, as the hint has the same geometry. A switch
// of 50 x 24 at (120, 300) with a label 30 wide gives a hole at (110, 290), 50 + 38 + 20 = 108
// wide and 44 high. Without a switch the hole is null: nothing is cut out and only the button
// closes the hint.
void EngineStartHint::_position_hole() {
  auto* mw = switch_host(main_window);
  QWidget* sw = mw ? mw->engine_switch() : nullptr;
  if (!sw) {
    _hole_rect = QRect();
    return;
  }
  const QPoint tl = sw->mapTo(main_window, QPoint(0, 0));
  QWidget* label = mw->engine_switch_label();
  const int extra = label ? label->width() + kLabelGap : 0;
  _hole_rect = QRect(tl.x() - kHolePad, tl.y() - kHolePad, sw->width() + extra + 2 * kHolePad,
                     sw->height() + 2 * kHolePad);
}

// Tries right of the hole, left, below and above, and takes the first place where the whole card
// keeps the margin to the window's edges. If none fits, the place on the right is pushed back
// inside and may then cover the hole.
void EngineStartHint::_reposition_panel() {
  const int pw = _panel->width(), ph = _panel->height();
  const int ow = width(), oh = height();
  const int m = CARD_MARGIN;
  if (_hole_rect.isNull()) {
    _panel->move(20, 20);
    return;
  }
  const QRect& h = _hole_rect;
  const std::array<QPoint, 4> candidates{{
      {h.right() + m, h.top()},
      {h.left() - pw - m, h.top()},
      {h.left(), h.bottom() + m},
      {h.left(), h.top() - ph - m},
  }};
  QPoint at = candidates[0];
  for (const QPoint& c : candidates) {
    if (c.x() >= m && c.x() + pw <= ow - m && c.y() >= m && c.y() + ph <= oh - m) {
      at = c;
      break;
    }
  }
  // The lower bound is applied last, so it wins in a window too small for the card: at 300 wide,
  // 300 - 320 - m is negative and x becomes m.
  const int x = std::max(m, std::min(at.x(), ow - pw - m));
  const int y = std::max(m, std::min(at.y(), oh - ph - m));
  _panel->move(x, y);
}

// Moves the phase up and down between 0 and 1. At 0.04 per 30 ms tick one way takes about 25
// ticks, or 0.75 s. Clamping at the ends keeps ring_alpha() within its range.
void EngineStartHint::_tick_pulse() {
  _pulse += 0.04 * _pulse_dir;
  if (_pulse >= 1.0) {
    _pulse = 1.0;
    _pulse_dir = -1;
  } else if (_pulse <= 0.0) {
    _pulse = 0.0;
    _pulse_dir = 1;
  }
  update();
}

// Phase 0 gives 120, 0.5 gives 187 (187.5 cut off) and 1 gives 255, the highest alpha QColor
// takes.
int EngineStartHint::ring_alpha() const { return static_cast<int>(120 + 135 * _pulse); }

void EngineStartHint::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!_blurred_pix.isNull()) p.drawPixmap(0, 0, _blurred_pix);
  p.fillRect(rect(), QColor(0, 0, 0, DIM_ALPHA));
  if (!_hole_rect.isNull()) {
    // Drawn after the dimming, so the hole stays bright. The clip is undone before the ring is
    // drawn, since the ring lies just outside the hole and would be cut away.
    if (!_sharp_pix.isNull()) {
      p.save();
      QPainterPath clip;
      clip.addRoundedRect(QRectF(_hole_rect), 8, 8);
      p.setClipPath(clip);
      p.drawPixmap(0, 0, _sharp_pix);
      p.restore();
    }
    QPen pen(QColor(ACCENT_RGB[0], ACCENT_RGB[1], ACCENT_RGB[2], ring_alpha()), 2.0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(_hole_rect.adjusted(-1, -1, 1, 1)), 9, 9);
  }
}

void EngineStartHint::_confirm() {
  if (_confirmed) return;
  _confirmed = true;
  _pulse_timer->stop();
  // Both animations drive windowOpacity; a fade-in still running would work against the fade-out.
  _fade_in->stop();
  auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
  fade->setDuration(200);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  if (_restart_after) {
    const QPointer<QWidget> mw = main_window;
    // Slots run in the order they were connected, so the restart prompt is called before the
    // deletion below is requested.
    connect(fade, &QPropertyAnimation::finished, this, [mw] {
      if (mw) _show_tour_restart_prompt(mw);
    });
  }
  connect(fade, &QPropertyAnimation::finished, this, &QObject::deleteLater);
  _fade_out = fade;
  fade->start();
}

void EngineStartHint::mousePressEvent(QMouseEvent* e) {
  if (!_hole_rect.isNull() && _hole_rect.contains(e->position().toPoint())) {
    _confirm();
    // Not handed on either: the switch lies in another window and never sees the press.
    e->ignore();
    return;
  }
  // A press elsewhere is used up here and the hint stays open.
  e->accept();
}

}  // namespace vorlix::gui_tour
