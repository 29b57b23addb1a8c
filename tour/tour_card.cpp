// The tour's sheet, buttons, bullets, step bar and card.
#include "tour/tour_card.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QLayoutItem>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vorlix::gui_tour {

namespace ob = onboarding_ui;

void _paint_sheet(QWidget* widget, const ob::Rgb& rgb, std::optional<double> hairline_y) {
  ob::paint_sheet(widget, rgb, hairline_y, CARD_CUT);
}

QPushButton* _btn(const QString& text, bool primary, int height, int min_w) {
  QPushButton* b = ob::button(text, primary, QStringLiteral("green"), height, min_w);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

namespace detail {

BulletMark::BulletMark(QWidget* parent) : QWidget(parent) { setFixedSize(12, 16); }

void BulletMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor(QLatin1String(ACCENT)), 1.9);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QPointF points[] = {{3, 3.5}, {8, 8}, {3, 12.5}};
  p.drawPolyline(points, 3);
}

BulletList::BulletList(QWidget* parent) : QWidget(parent), _lay(new QVBoxLayout(this)) {
  _lay->setContentsMargins(0, 0, 0, 0);
  _lay->setSpacing(4);
}

void BulletList::set_items(const QStringList& items) {
  while (QLayoutItem* item = _lay->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  for (const QString& text : items) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(new BulletMark, 0, Qt::AlignTop);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setStyleSheet(QStringLiteral("color: #c4c8c4; font-size: 12px; background: transparent;"));
    h->addWidget(label, 1);
    _lay->addWidget(row);
  }
}

Segments::Segments(int total, QWidget* parent) : QWidget(parent), _total(std::max(1, total)) {
  setFixedHeight(10);
  setCursor(Qt::ArrowCursor);
}

void Segments::set_index(int i) {
  _index = i;
  update();
}

std::pair<double, int> Segments::_seg_w() const {
  constexpr int gap = 3;
  return {(width() - gap * (_total - 1)) / static_cast<double>(_total), gap};
}

int Segments::_hit(double x) const {
  const auto [w, gap] = _seg_w();
  const double step = w + gap;
  // A bar narrower than its gaps has no room for segments: everything is the first one.
  const double idx = step > 0 ? std::floor(x / step) : 0.0;
  if (!std::isfinite(idx)) return 0;
  return static_cast<int>(std::clamp(idx, 0.0, static_cast<double>(_total - 1)));
}

void Segments::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const auto [w, gap] = _seg_w();
  for (int i = 0; i < _total; ++i) {
    QPainterPath path;
    path.addRoundedRect(QRectF(i * (w + gap), 3, w, 4), 2, 2);
    QColor c = i == _index  ? QColor(57, 255, 20, 255)
               : i < _index ? QColor(57, 255, 20, 110)
                            : QColor(255, 255, 255, 30);
    p.fillPath(path, c);
  }
}

void Segments::mousePressEvent(QMouseEvent* e) {
  emit clicked(_hit(e->position().x()));
  e->accept();
}

TourCard::TourCard(int total, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedWidth(CARD_W);
  lay = new QVBoxLayout(this);
  lay->setContentsMargins(24, 20, 24, 16);
  lay->setSpacing(8);

  section_lbl = new QLabel;
  section_lbl->setFont(ob::kicker_font());
  section_lbl->setStyleSheet(QStringLiteral("color: ") + QLatin1String(ACCENT) +
                             QStringLiteral("; background: transparent;"));
  count_lbl = new QLabel;
  count_lbl->setStyleSheet(
      QStringLiteral("color: #7d817d; font-size: 11px; font-weight: 600; background: transparent;"));
  title = new ob::MarkTitle(QString(), 12);
  desc = new QLabel;
  desc->setWordWrap(true);
  desc->setStyleSheet(QStringLiteral("color: #d4d8d4; font-size: 12px; background: transparent;"));
  bullets = new BulletList;
  segments = new Segments(total);
  skip_btn = ob::link_button(QStringLiteral("Skip tour"));
  prev_btn = _btn(QStringLiteral("Back"), false, 34, 72);
  next_btn = _btn(QStringLiteral("Next"), true, 34, 96);
  hint = new ob::KeyHint;

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(section_lbl);
  top->addStretch(1);
  top->addWidget(count_lbl);
  lay->addLayout(top);
  lay->addWidget(title);
  lay->addWidget(desc);
  lay->addWidget(bullets);
  lay->addSpacing(4);
  lay->addWidget(segments);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->setContentsMargins(0, 4, 0, 0);
  buttons->addWidget(skip_btn);
  buttons->addStretch(1);
  buttons->addWidget(prev_btn);
  buttons->addWidget(next_btn);
  lay->addLayout(buttons);
  lay->addSpacing(6);
  lay->addWidget(hint);
}

void TourCard::fit_height() {
  for (int pass = 0; pass < 2; ++pass) {
    bullets->updateGeometry();
    bullets->_lay->invalidate();
    bullets->_lay->activate();
    lay->invalidate();
    lay->activate();
    int h = lay->totalHeightForWidth(CARD_W);
    if (h <= 0) h = sizeHint().height();
    setFixedHeight(h + 6);
    resize(CARD_W, h + 6);
    QCoreApplication::sendPostedEvents();
  }
}

void TourCard::paintEvent(QPaintEvent*) { _paint_sheet(this); }

}  // namespace detail

}  // namespace vorlix::gui_tour
