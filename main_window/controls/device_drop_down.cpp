/*
 * Joins a face button, a painted arrow and a DropList into one control that remembers its entries
 * and the current row. A click on the face goes to the DropList, which reports back through the
 * hooks set up in the constructor; a picked row arrives in on_select, which updates the face,
 * closes the list and then tells the owner. setItems changes the same state without telling the
 * owner.
 */
#include "main_window/controls/device_drop_down.h"

#include <QPainter>

#include "app/palette.h"
#include "common/qt_text.h"
#include "kit/owner_callback.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// Works together with the 26-pixel right padding in the style sheet. On a face 200 wide the arrow
// covers 178 to 188, while the text ends at 173 (26 of padding and 1 of border), so a long entry
// does not run under it.
constexpr int CHEVRON_FROM_RIGHT = 22;
constexpr int MAX_ROWS = 8;

QString button_qss() {
  return QStringLiteral(
             "QPushButton { background: rgba(0,0,0,90); color: %1; border: 1px solid rgba(255,255,255,30);"
             " border-radius: 5px; padding: 6px 26px 6px 10px; font-size: 11px; text-align: left; }\n"
             "QPushButton:hover { border-color: rgba(57,255,20,140); background: rgba(0,0,0,120); }\n")
      .arg(QString::fromLatin1(TEXT_PRIMARY));
}

}  // namespace

DropChevron::DropChevron(QWidget* parent) : QWidget(parent) {
  setFixedSize(10, 6);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DropChevron::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x9a, 0x9a, 0x9a), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(1, 1), QPointF(5, 5));
  p.drawLine(QPointF(5, 5), QPointF(9, 1));
}

DeviceDropDown::DeviceDropDown(ChangeCallback on_change, std::function<void()> before_open,
                               QWidget* parent)
    : QWidget(parent), _on_change(std::move(on_change)), _before_open(std::move(before_open)) {
  setFixedHeight(32);

  _btn = detail::make_face_button(this, QString(), button_qss());
  connect(_btn, &QPushButton::clicked, this,
          [this] { detail::guarded("Device list refresh", [this] { _show_popup(); }); });

  // Made after the button, so it stacks above it.
  _arrow = new DropChevron(this);

  detail::DropList::Hooks hooks;
  hooks.before_open = _before_open;
  // The hook members are read when the list opens or closes, not here, so the owner can set them
  // after construction.
  hooks.about_to_show = [this] { detail::call_owner("Drop-down open hook", on_popup_open, this); };
  hooks.closed = [this] { detail::call_owner("Drop-down close hook", on_popup_close, this); };
  hooks.picked = [this](int row, const QString& text) { on_select(row, text); };
  // Built last because it is handed the finished button and hooks.
  _popup = std::make_unique<detail::DropList>(this, _btn, detail::DropList::Look{"4px 10px", MAX_ROWS},
                                              _items, _current, std::move(hooks));
}

void DeviceDropDown::setItems(const QStringList& items, int current) {
  _items = items;
  // With three entries, a `current` of 3 or -1 becomes 0. An empty list also gives 0, so the row
  // alone does not prove that an entry exists, and currentText checks the range again.
  _current = current >= 0 && current < _items.size() ? current : 0;
  _btn->setText(_items.isEmpty() ? QString() : _items[_current]);
  _btn->setToolTip(common::plain_tool_tip(_btn->text()));
}

QString DeviceDropDown::currentText() const {
  return _current >= 0 && _current < _items.size() ? _items[_current] : QString();
}

void DeviceDropDown::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _arrow->move(width() - CHEVRON_FROM_RIGHT, (height() - _arrow->height()) / 2);
}

// A `before_open` that throws ends the opening there: no list opens.
void DeviceDropDown::_show_popup() { _popup->click(); }

void DeviceDropDown::_close_popup() { _popup->close(); }

void DeviceDropDown::on_select(int row, const QString& text) {
  // Compared before _current is overwritten. Picking the current row again still refreshes the
  // face and closes the list, but the owner hears nothing.
  const bool changed = row != _current;
  _current = row;
  _btn->setText(text);
  _btn->setToolTip(common::plain_tool_tip(text));
  _close_popup();
  if (changed) detail::call_owner("Device change handler", _on_change, row, text);
}

}  // namespace vorlix::vorlix_gui_qt
