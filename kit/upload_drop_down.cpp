#include "kit/upload_drop_down.h"

#include <QPainter>

#include "app/palette.h"
#include "kit/owner_callback.h"

namespace vorlix::vorlix_gui_qt {

namespace {

constexpr int CHEVRON_FROM_RIGHT = 26;

QString button_qss() {
  return QStringLiteral(
             "QPushButton { background: #111; color: %1; border: 1px solid %2; border-radius: 5px;"
             " padding: 7px 34px 7px 12px; font-size: 12px !important; text-align: left; }\n"
             "QPushButton:hover { border-color: rgba(57,255,20,120); background: rgba(20,24,20,225); }\n")
      .arg(QString::fromLatin1(TEXT_PRIMARY), QString::fromLatin1(BORDER));
}

}  // namespace

UploadChevron::UploadChevron(QWidget* parent) : QWidget(parent) {
  setFixedSize(12, 8);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void UploadChevron::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(57, 255, 20, 200), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(1, 2), QPointF(6, 6));
  p.drawLine(QPointF(6, 6), QPointF(11, 2));
}

UploadDropDown::UploadDropDown(const QStringList& items, QWidget* parent)
    : QWidget(parent), _items(items) {
  setFixedHeight(38);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  _btn = detail::make_face_button(this, _items.isEmpty() ? QString() : _items.front(), button_qss());
  connect(_btn, &QPushButton::clicked, this, [this] { _show_popup(); });

  _chev = new UploadChevron(this);
  _chev->raise();
  _popup = std::make_unique<detail::DropList>(
      this, _btn, detail::DropList::Look{"3px 12px", 0}, _items, _current,
      detail::DropList::Hooks{{}, {}, {}, [this](int row, const QString& text) { on_select(row, text); }});
}

void UploadDropDown::setCurrentIndex(int idx) {
  _current = idx;
  if (idx >= 0 && idx < _items.size()) _btn->setText(_items[idx]);
}

void UploadDropDown::addItem(const QString& text) { _items.append(text); }

void UploadDropDown::addItems(const QStringList& texts) {
  for (const QString& text : texts) addItem(text);
}

void UploadDropDown::clear() {
  _items.clear();
  _current = 0;
  _btn->setText(QString());
}

QString UploadDropDown::itemText(int idx) const {
  return idx >= 0 && idx < _items.size() ? _items[idx] : QString();
}

void UploadDropDown::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _chev->move(width() - CHEVRON_FROM_RIGHT, (height() - _chev->height()) / 2);
}

void UploadDropDown::_show_popup() { _popup->click(); }

void UploadDropDown::_close_popup() { _popup->close(); }

void UploadDropDown::on_select(int row, const QString& text) {
  _current = row;
  _btn->setText(text);
  _close_popup();
  detail::call_owner("Drop-down change handler", on_change);
}

}  // namespace vorlix::vorlix_gui_qt
