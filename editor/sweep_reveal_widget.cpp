// The sweep-reveal title and the title font loader.
#include "editor/sweep_reveal_widget.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include <cmath>

#include "app/resources.h"
#include "editor/trim_editor.h"

namespace vorlix::trim_editor {

QString load_title_font() {
  // The family is settled once and shared through TITLE_FONT. The fallback is stored too, so a
  // failed load is not tried again.
  if (TITLE_FONT) return *TITLE_FONT;
  QString family = QStringLiteral("Arial");
  try {
    const int id = QFontDatabase::addApplicationFont(
        vorlix_gui_qt::resource_path(QStringLiteral("fonts/Orbitron-Medium.ttf")));
    if (id != -1) {
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (!families.isEmpty()) family = families.first();
    }
  } catch (...) {
    // A font that cannot be read leaves the fallback; the title still shows.
  }
  TITLE_FONT = family;
  return family;
}

namespace {

// Floor of half of `v`, as the title's centring rounds.
int floor_half(int v) { return static_cast<int>(std::floor(v / 2.0)); }

}  // namespace

SweepRevealWidget::SweepRevealWidget(QString text_, QWidget* parent)
    : QWidget(parent), text(std::move(text_)), timer(new QTimer(this)),
      _font(load_title_font(), 18, QFont::Bold) {
  setFixedHeight(50);
  setAttribute(Qt::WA_TranslucentBackground);
  connect(timer, &QTimer::timeout, this, &SweepRevealWidget::_update_animation);
  // Ticks about 60 times a second from construction on, but the sweep stays put until the first
  // paint has set its start.
  timer->start(16);
}

int SweepRevealWidget::text_width() const { return QFontMetrics(_font).boundingRect(text).width(); }
int SweepRevealWidget::text_height() const { return QFontMetrics(_font).boundingRect(text).height(); }

// One tick of the sequence: the sweep advances, a 200 ms pause follows, then the shine crosses and
// the timer stops. The timer must keep running through the pause, because the shine moves on the
// same ticks.
void SweepRevealWidget::_update_animation() {
  if (!animation_complete && sweep_position && text_start_x) {
    *sweep_position += 3;
    const int text_end = *text_start_x + text_width();
    // The front runs sweep_width beyond the text because a character is fully opaque only once the
    // front is that far past its centre.
    if (*sweep_position > text_end + sweep_width) {
      animation_complete = true;
      QTimer::singleShot(200, this, &SweepRevealWidget::_start_shine);
    }
  }
  if (shine_active) {
    shine_position += 8;
    // The shine travels from 60 px before the text to 60 px after it. For a 200 px title that is
    // 320 px at 8 px a tick, so it ends on tick 41, after roughly 0.66 s.
    if (text_start_x && shine_position > *text_start_x + text_width() + 60) {
      shine_active = false;
      timer->stop();
    }
  }
  update();
}

void SweepRevealWidget::_start_shine() {
  if (!text_start_x) return;
  shine_position = *text_start_x - 60;
  shine_active = true;
}

void SweepRevealWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(_font);
  const QFontMetrics fm(_font);
  const QRect bounds = fm.boundingRect(text);
  // Flooring matters when the title is wider than the widget: a difference of -5 gives -3, where
  // integer division would give -2.
  const int text_x = floor_half(width() - bounds.width());
  const int text_y = floor_half(height() + bounds.height()) - 5;
  // The start depends on the widget's width, so it is taken at the first paint and not in the
  // constructor. Setting these two values is what lets the ticks move the sweep.
  if (!sweep_position) {
    text_start_x = text_x;
    sweep_position = text_x - 20;
  }

  if (!animation_complete) {
    // Each character fades in over the band behind the sweep front.
    double x = text_x;
    // Goes by code point, so a character stored as a surrogate pair is not split in two.
    for (const char32_t c : text.toUcs4()) {
      const QString ch = QString::fromUcs4(&c, 1);
      const int w = fm.horizontalAdvance(ch);
      const double distance = *sweep_position - (x + w / 2.0);
      if (distance >= 0 && distance < sweep_width) {
        // Opacity grows with the distance behind the front: a quarter of sweep_width gives alpha
        // 63, half gives 127. Characters the front has not reached are not drawn at all.
        p.setPen(QColor(57, 255, 20, static_cast<int>(255 * distance / sweep_width)));
        p.drawText(QPointF(x, text_y), ch);
      } else if (distance >= sweep_width) {
        p.setPen(ACCENT_GREEN);
        p.drawText(QPointF(x, text_y), ch);
      }
      x += w;
    }
    return;
  }

  p.setPen(ACCENT_GREEN);
  p.drawText(QPoint(text_x, text_y), text);
  const int into = shine_position - text_x;
  if (shine_active && into >= 0 && into <= bounds.width() + 80) {
    // An 80 px band centred on shine_position and slightly tilted. Both ends are transparent and
    // the gradient continues that colour outwards, so drawing the title again with it as the pen
    // whitens only the letters under the band.
    QLinearGradient sheen(shine_position - 40, text_y - 10, shine_position + 40, text_y + 10);
    sheen.setColorAt(0.0, QColor(255, 255, 255, 0));
    sheen.setColorAt(0.3, QColor(255, 255, 255, 220));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 255));
    sheen.setColorAt(0.7, QColor(255, 255, 255, 220));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(QPen(QBrush(sheen), 0));
    p.drawText(QPoint(text_x, text_y), text);
  }
}

}  // namespace vorlix::trim_editor
