#include "main_window/glass/panel.h"

#include <algorithm>

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QPainter>

#include "app/palette.h"
#include "main_window/glass/glass_paint.h"
#include "main_window/glass/gradient_label.h"

namespace vorlix::vorlix_gui_qt {

Panel::Panel(const QString& title, bool /*compact*/) : QFrame(nullptr) {
  setStyleSheet("QFrame { background: transparent; border: none; }");
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(30);
  shadow->setOffset(0, 6);
  shadow->setColor(QColor(0, 0, 0, 140));
  setGraphicsEffect(shadow);

  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(12, 12, 12, 12);
  layout_->setSpacing(8);
  layout_->setAlignment(Qt::AlignTop);

  if (!title.isEmpty()) {
    auto* label = new GradientLabel(title);
    QFont font(TITLE_FONT, 11);
    font.setWeight(QFont::ExtraBold);
    label->setFont(font);
    label->setStyleSheet(
        "background: transparent;\n"
        "padding: 0px; margin: 0px; border: none;\n"
        "text-transform: uppercase;");
    layout_->addWidget(label);
    layout_->addSpacing(2);
    set_header({label});
  }
}

void Panel::set_header(std::initializer_list<QWidget*> widgets) {
  set_header(std::vector<QWidget*>(widgets));
}

void Panel::set_header(const std::vector<QWidget*>& widgets) {
  _header_widgets.assign(widgets.begin(), widgets.end());
  update();
}

int Panel::_header_bottom() const {
  int bottom = 0;
  for (const QPointer<QWidget>& w : _header_widgets) {
    if (!w || !w->isVisibleTo(this)) continue;
    bottom = std::max(bottom, w->geometry().bottom());
  }
  return bottom > 10 ? bottom + 4 : 0;
}

void Panel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = width() - 1;
  const int h = height() - 1;
  paint_glass(p, this, card_path(w, h));
  if (const int y = _header_bottom()) {
    const int inset = layout_->contentsMargins().left();
    p.setPen(QPen(QColor(255, 255, 255, 18), 1.0));
    p.drawLine(QPointF(inset, y + 0.5), QPointF(w - inset, y + 0.5));
  }
  p.end();
}

}  // namespace vorlix::vorlix_gui_qt
