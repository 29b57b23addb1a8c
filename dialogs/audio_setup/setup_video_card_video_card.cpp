// The video card: its size, thumbnail, hover easing, activation and painting.
#include <algorithm>
#include <cmath>

#include <QImageReader>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "dialogs/audio_setup/setup_video_card.h"

namespace vorlix::setup_video_card {

namespace detail {

// Turns the card's state into drawing values without touching the widget. `hover` runs from 0 to
// 1: for a 440 wide card the badge is 74.8 wide at rest and 82.28 at full hover, and a press takes
// 0.05 off the scale.
CardLook card_look(double w, double h, double hover, bool down, bool focused) {
  CardLook look{};
  look.zoom = 1.0 + 0.045 * hover;
  look.veil_alpha = static_cast<int>(95.0 - 45.0 * hover);
  const double scale = 1.0 + 0.1 * hover - (down ? 0.05 : 0.0);
  const double bw = 0.17 * w * scale;
  const double bh = 0.7 * 0.17 * w * scale;
  // A little above the centre.
  look.badge = QRectF((w - bw) / 2.0, (h - bh) / 2.0 - 0.03 * h, bw, bh);
  look.badge_color = QColor(hover > 0.5 ? "#ff1a1a" : "#e60000");
  if (hover > 0.01 || focused) {
    // Keyboard focus lights the border as fully as a complete hover: alpha 240, against 165 at
    // hover 0.5 without focus.
    const double lit = std::max(hover, focused ? 1.0 : 0.0);
    look.border_color = QColor(57, 255, 20, static_cast<int>(90.0 + 150.0 * lit));
    look.border_width = 1.5;
  } else {
    look.border_color = QColor(255, 255, 255, 38);
    look.border_width = 1.0;
  }
  return look;
}

// Checks the size the file declares before decoding, so an oversized picture is not unpacked
// first. Some formats declare none, hence the second check on the decoded image. A null pixmap
// makes paintEvent() draw the gradient instead.
QPixmap load_thumb(const QString& path) {
  QImageReader reader(path);
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > MAX_THUMB_SIDE || size.height() > MAX_THUMB_SIDE)) return {};
  const QImage img = reader.read();
  if (img.isNull() || img.width() > MAX_THUMB_SIDE || img.height() > MAX_THUMB_SIDE) return {};
  return QPixmap::fromImage(img);
}

}  // namespace detail

// The height follows 16:9 and is rounded to the nearest integer: a width of 440 gives 247.5, which
// becomes 248 in the default rounding mode.
VideoCard::VideoCard(int width, QWidget* parent, const QString& url_)
    : QWidget(parent), url(url_), _w(width), _h(static_cast<int>(std::nearbyint(width * 9.0 / 16.0))) {
  setFixedSize(_w, _h);
  _thumb = detail::load_thumb(onboarding_ui::resource_path(QString::fromLatin1(THUMB_FILE)));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  _timer = new QTimer(this);
  _timer->setInterval(16);
  connect(_timer, &QTimer::timeout, this, [this] { _ease(); });
}

// Each tick covers 28% of the distance left, so from 0 towards 1 the values are 0.28, 0.4816 and
// so on. That alone would never arrive, so below 0.02 the value snaps to the target and the timer
// stops; a full change takes 13 ticks, about 0.2 seconds.
void VideoCard::_ease() {
  const double d = _target - _hover;
  if (std::abs(d) < 0.02) {
    _hover = _target;
    _timer->stop();
  } else {
    _hover += 0.28 * d;
  }
  update();
}

void VideoCard::enterEvent(QEnterEvent*) {
  // Only the target changes, so entering in the middle of a fade-out continues from the current
  // value without a jump.
  _target = 1.0;
  _timer->start();
}

void VideoCard::leaveEvent(QEvent*) {
  _target = 0.0;
  _down = false;
  _timer->start();
}

void VideoCard::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // The border depends on hasFocus(), so a focus change needs a repaint of its own.
  update();
}

void VideoCard::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  update();
}

void VideoCard::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    _down = true;
    update();
  }
}

void VideoCard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !_down) return;
  _down = false;
  update();
  // Releasing outside the card cancels the click, as with an ordinary button.
  if (rect().contains(e->position().toPoint())) _activate();
}

void VideoCard::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // A held key repeats: one browser window per press, not one per repeat.
      if (!e->isAutoRepeat()) _activate();
      return;
    default:
      QWidget::keyPressEvent(e);
  }
}

// Mouse, keyboard and the skip check all end up here. The signal is emitted for failure as well as
// success, and its argument tells which.
void VideoCard::_activate() {
  const bool opened = open_setup_video(url);
  emit clicked(opened);
}

void VideoCard::paintEvent(QPaintEvent*) {
  const double w = width();
  const double h = height();
  const detail::CardLook look = detail::card_look(w, h, _hover, _down, hasFocus());
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);

  // Inset by half a pixel so that the one-pixel border lies fully inside the widget.
  const QRectF card(0.5, 0.5, w - 1.0, h - 1.0);
  QPainterPath clip;
  clip.addRoundedRect(card, 10, 10);
  p.setClipPath(clip);

  if (!_thumb.isNull()) {
    // The picture grows about its centre: at full hover a 440 wide card draws it 459.8 wide, and
    // the clip cuts off the 9.9 that stick out on each side.
    const double zw = w * look.zoom;
    const double zh = h * look.zoom;
    p.drawPixmap(QRectF((w - zw) / 2.0, (h - zh) / 2.0, zw, zh), _thumb, QRectF(_thumb.rect()));
  } else {
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor("#16241a"));
    g.setColorAt(1, QColor("#0b0f0c"));
    p.fillRect(rect(), g);
  }
  p.fillRect(rect(), QColor(0, 0, 0, look.veil_alpha));

  const QRectF& br = look.badge;
  const double radius = 0.3 * br.height();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 70));
  p.drawRoundedRect(br.translated(0, 2), radius, radius);
  p.setBrush(look.badge_color);
  p.drawRoundedRect(br, radius, radius);

  const double t = 0.5 * br.height();
  const QPointF c = br.center();
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({QPointF(c.x() - 0.38 * t, c.y() - 0.5 * t), QPointF(c.x() - 0.38 * t, c.y() + 0.5 * t),
                           QPointF(c.x() + 0.62 * t, c.y())}));

  // The clip follows the middle of the border line, so leaving it on would cut away the outer half
  // of the stroke.
  p.setClipping(false);
  QPen pen(look.border_color);
  pen.setWidthF(look.border_width);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(card, 10, 10);
}

}  // namespace vorlix::setup_video_card
