#include "main_window/glass/panel.h"

#include <algorithm>

#include <QColor>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>

#include "app/palette.h"
#include "kit/glass_paint.h"
#include "main_window/glass/gradient_label.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// Draws its card's kept shadow picture; never takes the mouse or the focus.
class PanelShadow final : public QWidget {
 public:
  explicit PanelShadow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }
  QSize card;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (card.isEmpty()) return;
    QPainter p(this);
    p.drawPixmap(0, 0, Panel::shadow_picture(card));
  }
};

}  // namespace

QRect Panel::shadow_rect(const QSize& size) {
  return QRect(QPoint(0, 0), size).translated(0, kShadowDy).adjusted(-kShadowBlur, -kShadowBlur, kShadowBlur, kShadowBlur);
}

QPixmap Panel::shadow_picture(const QSize& size) {
  const QString key = QStringLiteral("vorlix-panel-shadow-%1x%2").arg(size.width()).arg(size.height());
  QPixmap cached;
  if (QPixmapCache::find(key, &cached)) return cached;

  // The card is opaque inside its outline (its first layer is an opaque fill), so the shadow
  // is the outline's blurred alpha. Qt's own drop shadow draws it: its offset carries the
  // shadow clear of the outline, and only the shadow is taken from the scene.
  QImage outline(size, QImage::Format_ARGB32_Premultiplied);
  outline.fill(Qt::transparent);
  {
    QPainter p(&outline);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(card_path(size.width() - 1, size.height() - 1), Qt::black);
  }
  const int apart = size.width() + 4 * kShadowBlur;
  QGraphicsScene scene;
  auto* item = scene.addPixmap(QPixmap::fromImage(outline));
  auto* effect = new QGraphicsDropShadowEffect;
  effect->setBlurRadius(kShadowBlur);
  effect->setOffset(apart, kShadowDy);
  effect->setColor(QColor(0, 0, 0, kShadowAlpha));
  item->setGraphicsEffect(effect);
  // The whole scene is drawn, the outline with it: Qt takes the effect's source from what the
  // target can hold, so a target holding only the shadow would blur nothing.
  const QRect area = shadow_rect(size);
  const QRect whole = QRect(QPoint(0, 0), size).united(area.translated(apart, 0));
  QImage both(whole.size(), QImage::Format_ARGB32_Premultiplied);
  both.fill(Qt::transparent);
  {
    QPainter p(&both);
    scene.render(&p, QRectF(QPointF(0, 0), whole.size()), QRectF(whole), Qt::IgnoreAspectRatio);
  }
  const QImage shadow = both.copy(area.translated(apart, 0).translated(-whole.topLeft()));
  cached = QPixmap::fromImage(shadow);
  QPixmapCache::insert(key, cached);
  return cached;
}

Panel::~Panel() { delete shadow_.data(); }

bool Panel::event(QEvent* event) {
  const bool handled = QFrame::event(event);
  switch (event->type()) {
    case QEvent::ParentChange:
      delete shadow_.data();
      if (parentWidget()) shadow_ = new PanelShadow(parentWidget());
      _sync_shadow(true);
      break;
    case QEvent::ShowToParent:
    case QEvent::ZOrderChange:
      _sync_shadow(true);
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::HideToParent:
      _sync_shadow(false);
      break;
    default:
      break;
  }
  return handled;
}

void Panel::_sync_shadow(bool restack) {
  auto* shadow = static_cast<PanelShadow*>(shadow_.data());
  if (!shadow) return;
  if (shadow->card != size()) {
    shadow->card = size();
    shadow->update();
  }
  shadow->setGeometry(shadow_rect(size()).translated(pos()));
  shadow->setVisible(!isHidden());
  if (restack) shadow->stackUnder(this);
}

Panel::Panel(const QString& title, bool /*compact*/) : QFrame(nullptr) {
  setStyleSheet("QFrame { background: transparent; border: none; }");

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
