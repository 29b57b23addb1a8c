#include "main_window/home/drop_zone.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "app/palette.h"

namespace vorlix::vorlix_gui_qt {

namespace {

const QColor GREEN(57, 255, 20);

QColor green(int alpha) {
  QColor c = GREEN;
  c.setAlpha(alpha);
  return c;
}

QList<QUrl> urls_of(const QMimeData* data) { return data && data->hasUrls() ? data->urls() : QList<QUrl>(); }

QFont segoe(int points, QFont::Weight weight) {
  QFont f(QStringLiteral("Segoe UI"), points);
  f.setWeight(weight);
  return f;
}

// The fonts and the chip row's labels and widths, worked out once: the zone repaints on
// every hover change.
struct Texts {
  QFont first = segoe(11, QFont::DemiBold);
  QFont second = segoe(9, QFont::Normal);
  QFont chip = [] {
    QFont f = segoe(7, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return f;
  }();
  QStringList labels;
  std::vector<double> widths;
  double total = 6.0 * (static_cast<double>(DropZone::EXTS.size()) - 1);
  Texts() {
    const QFontMetricsF fm(chip);
    for (std::string_view ext : DropZone::EXTS) {
      labels << QString::fromLatin1(ext.data() + 1, static_cast<qsizetype>(ext.size() - 1)).toUpper();
      widths.push_back(fm.horizontalAdvance(labels.back()) + 16);
      total += widths.back();
    }
  }
};

const Texts& texts() {
  static const Texts t;
  return t;
}

}  // namespace

DropZone::DropZone(QWidget* parent) : QWidget(parent) {
  setAcceptDrops(true);
  setMinimumHeight(160);
}

QStringList DropZone::_acceptable_paths(const QList<QUrl>& urls) {
  QStringList out;
  for (const QUrl& url : urls) {
    const QString path = url.toLocalFile();
    const QString lower = path.toLower();
    for (std::string_view ext : EXTS) {
      if (!path.isEmpty() && lower.endsWith(QLatin1String(ext.data(), static_cast<qsizetype>(ext.size())))) {
        out << path;
        break;
      }
    }
  }
  return out;
}

void DropZone::enterEvent(QEnterEvent* event) {
  _hover = true;
  update();
  QWidget::enterEvent(event);
}

void DropZone::leaveEvent(QEvent* event) {
  _hover = false;
  update();
  QWidget::leaveEvent(event);
}

void DropZone::mousePressEvent(QMouseEvent* event) {
  // Left unaccepted, so the press reaches the dialog and a drag moves it.
  QWidget::mousePressEvent(event);
}

void DropZone::paintEvent(QPaintEvent*) {
  // The antialiased strokes take about a millisecond; each look is drawn once per size and
  // kept, so a hover change only puts the kept picture back.
  const int look = _active ? 2 : _hover ? 1 : 0;
  const qreal dpr = devicePixelRatioF();
  if (cache_size_ != size() || cache_dpr_ != dpr || cache_offset_ != _offset) {
    for (QPixmap& pm : cache_) pm = QPixmap();
    cache_size_ = size();
    cache_dpr_ = dpr;
    cache_offset_ = _offset;
  }
  QPixmap& picture = cache_[static_cast<std::size_t>(look)];
  if (picture.isNull()) {
    picture = QPixmap(size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter on_picture(&picture);
    _paint_look(on_picture);
  }
  QPainter(this).drawPixmap(0, 0, picture);
}

void DropZone::_paint_look(QPainter& p) const {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const int w = width();
  const int h = height();
  const double cx = w / 2.0;
  const bool lit = _active || _hover;

  QPainterPath shape;
  shape.addRoundedRect(QRectF(1, 1, w - 2, h - 2), 12, 12);
  if (_active) {
    p.fillPath(shape, green(16));
  } else {
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, _hover ? QColor(17, 19, 17) : QColor(14, 14, 14));
    fill.setColorAt(1, QColor(10, 10, 10));
    p.fillPath(shape, fill);
  }

  QPen border(_active ? green(230) : _hover ? green(110) : QColor(255, 255, 255, 40), 1.4);
  border.setDashPattern({4, 4});
  border.setDashOffset(_offset);
  p.setPen(border);
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);

  const QRectF disc(static_cast<int>(cx - 27), 18, 54, 54);
  p.setPen(Qt::NoPen);
  p.setBrush(green(lit ? 34 : 16));
  p.drawEllipse(disc);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(green(lit ? 210 : 110), 1.4));
  p.drawEllipse(disc);

  p.setPen(QPen(green(lit ? 255 : 200), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const int x = static_cast<int>(cx);
  const int l7 = static_cast<int>(cx - 7), r7 = static_cast<int>(cx + 7);
  const int l10 = static_cast<int>(cx - 10), r10 = static_cast<int>(cx + 10);
  p.drawLine(x, 34, x, 49);
  p.drawLine(x, 34, l7, 41);
  p.drawLine(x, 34, r7, 41);
  p.drawLine(l10, 49, l10, 56);
  p.drawLine(l10, 56, r10, 56);
  p.drawLine(r10, 56, r10, 49);

  const Texts& t = texts();
  p.setFont(t.first);
  p.setPen(QColor(QString::fromLatin1(_active ? ACCENT_GREEN : TEXT_PRIMARY)));
  p.drawText(QRectF(0, 80, w, 22), Qt::AlignCenter,
             _active ? QStringLiteral("Release to upload") : QStringLiteral("Drop an audio file here"));
  p.setFont(t.second);
  p.setPen(QColor(QStringLiteral("#7a7a7a")));
  p.drawText(QRectF(0, 101, w, 18), Qt::AlignCenter, QStringLiteral("or use the Browse Files button"));

  p.setFont(t.chip);
  double cx0 = (w - t.total) / 2.0;
  const double y = h - 30;
  for (qsizetype i = 0; i < t.labels.size(); ++i) {
    const double cw = t.widths[static_cast<std::size_t>(i)];
    QPainterPath chip;
    chip.addRoundedRect(QRectF(cx0 + 0.5, y + 0.5, cw - 1, 17), 9, 9);
    p.fillPath(chip, lit ? green(18) : QColor(255, 255, 255, 9));
    p.setPen(QPen(lit ? green(90) : QColor(255, 255, 255, 30), 0.8));
    p.drawPath(chip);
    p.setPen(lit ? green(210) : QColor(255, 255, 255, 110));
    p.drawText(QRect(static_cast<int>(cx0), static_cast<int>(y), static_cast<int>(cw), 18), Qt::AlignCenter, t.labels[i]);
    cx0 += cw + 6;
  }
}

void DropZone::dragEnterEvent(QDragEnterEvent* event) {
  if (_acceptable_paths(urls_of(event->mimeData())).isEmpty()) {
    event->ignore();
    return;
  }
  _set_hover();
  event->acceptProposedAction();
}

void DropZone::dragLeaveEvent(QDragLeaveEvent*) { _set_idle(); }

void DropZone::dropEvent(QDropEvent* event) {
  _set_idle();
  const QStringList paths = _acceptable_paths(urls_of(event->mimeData()));
  if (!paths.isEmpty() && on_drop) on_drop(paths.front());
}

void DropZone::_set_hover() {
  _active = true;
  update();
}

void DropZone::_set_idle() {
  _active = false;
  update();
}

}  // namespace vorlix::vorlix_gui_qt
