#include "main_window/settings/setting_row.h"

#include <QCheckBox>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "kit/glass_paint.h"

namespace vorlix::vorlix_gui_qt {

void SettingsBG::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paint_glass_container(p, this);
  p.end();
}

SettingRow::SettingRow(QCheckBox* cb, QWidget* parent) : QWidget(parent), _cb(cb) {
  setAttribute(Qt::WA_Hover);
}

void SettingRow::enterEvent(QEnterEvent*) {
  _hover = true;
  update();
}

void SettingRow::leaveEvent(QEvent*) {
  _hover = false;
  update();
}

void SettingRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && _cb && _cb->isEnabled()) _cb->toggle();
}

void SettingRow::paintEvent(QPaintEvent*) {
  if (!_hover || !_cb || !_cb->isEnabled()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 10));
  p.drawRoundedRect(QRectF(rect().adjusted(0, 1, 0, -1)), 6, 6);
}

RowEnableSync::RowEnableSync(QCheckBox* cb, std::vector<QWidget*> labels) : QObject(cb) {
  for (QWidget* l : labels) _labels.emplace_back(l);
  cb->installEventFilter(this);
  _apply(cb->isEnabled());
}

void RowEnableSync::_apply(bool enabled) {
  for (const auto& l : _labels)
    if (l) l->setEnabled(enabled);
}

bool RowEnableSync::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::EnabledChange)
    if (auto* cb = qobject_cast<QCheckBox*>(watched)) _apply(cb->isEnabled());
  return false;
}

}  // namespace vorlix::vorlix_gui_qt
