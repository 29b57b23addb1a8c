#include "dialogs/presence/discord_presence_drop_down.h"

#include <utility>

#include <QApplication>
#include <QApplicationStateChangeEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "dialogs/presence/discord_presence_palette.h"

namespace vorlix::discord_presence_dialog::detail {

namespace {

constexpr int ROW_HEIGHT = 34;

QString face_qss() {
  return QStringLiteral(
             "QPushButton { background: #111; color: %1; border: 1px solid %2; border-radius: 5px; "
             "padding: 8px 12px; font-size: 12px; text-align: left; }\n"
             "QPushButton:hover { border-color: #444; background: #1a1a1a; }")
      .arg(QLatin1String(TEXT_PRIMARY), QLatin1String(BORDER));
}

// The row rule carries a transparent background: the toolkit draws a row's padding only
// for a row rule that draws something, and without it the highlighted row alone would
// stand indented.
QString list_qss() {
  return QStringLiteral(
             "QListWidget { background: #111; border: 1px solid %1; border-radius: 5px; outline: none; }\n"
             "QListWidget::item { color: %2; padding: 8px 12px; font-size: 12px; background: transparent; }\n"
             "QListWidget::item:hover, QListWidget::item:selected { background: %3; color: #000; }")
      .arg(QLatin1String(BORDER), QLatin1String(TEXT_PRIMARY), QLatin1String(ACCENT_GREEN));
}

}  // namespace

AppFilter::AppFilter(DropDown& owner) : QObject(&owner), owner_(owner) {}

bool AppFilter::eventFilter(QObject* /*obj*/, QEvent* ev) {
  if (ev->type() == QEvent::MouseButtonPress) {
    owner_.on_press(static_cast<QMouseEvent*>(ev)->globalPosition().toPoint());
  } else if (ev->type() == QEvent::ApplicationStateChange &&
             static_cast<QApplicationStateChangeEvent*>(ev)->applicationState() != Qt::ApplicationActive) {
    owner_._close_popup();
  }
  return false;
}

FocusOutFilter::FocusOutFilter(QObject* list, DropDown& owner) : QObject(list), owner_(&owner) {}

bool FocusOutFilter::eventFilter(QObject* /*obj*/, QEvent* ev) {
  if ((ev->type() == QEvent::FocusOut || ev->type() == QEvent::WindowDeactivate) && owner_) owner_->_close_popup();
  return false;
}

DropDown::DropDown(const QStringList& items, QWidget* parent)
    : QWidget(parent), _items(items), _btn(new QPushButton(items.isEmpty() ? QString() : items.front(), this)) {
  setFixedHeight(36);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_btn);
  _btn->setStyleSheet(face_qss());
  connect(_btn, &QPushButton::clicked, this, [this] { _show_popup(); });
}

DropDown::~DropDown() {
  _close_popup();
  delete _focus_filter;  // nothing of a drop-down that is gone may run any more
}

void DropDown::setCurrentIndex(int idx) {
  _current = idx;
  if (idx >= 0 && idx < count()) _btn->setText(_items.at(idx));
}

QString DropDown::itemText(int idx) const { return idx >= 0 && idx < count() ? _items.at(idx) : QString(); }

void DropDown::_show_popup() {
  if (_suppress_next_click) {
    _suppress_next_click = false;
    return;
  }
  if (_list_widget) {
    _close_popup();
    return;
  }

  auto* list = new QListWidget(window());
  list->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  list->setAttribute(Qt::WA_TranslucentBackground, false);
  list->setAttribute(Qt::WA_DeleteOnClose);
  list->setAutoFillBackground(true);
  list->setStyleSheet(list_qss());
  for (const QString& text : _items) {
    auto* item = new QListWidgetItem(text, list);
    item->setSizeHint(QSize(0, ROW_HEIGHT));
  }
  list->setCurrentRow(_current);  // an index outside the entries highlights no row
  list->setFixedWidth(_btn->width());
  list->setFixedHeight(count() * ROW_HEIGHT + 4);
  list->move(_btn->mapToGlobal(_btn->rect().bottomLeft()));
  list->raise();
  list->show();
  list->setFocus();
  list->repaint();

  connect(list, &QListWidget::itemClicked, this, [this, list](QListWidgetItem* item) { on_select(list, item); });
  _list_widget = list;
  _focus_filter = new FocusOutFilter(list, *this);
  list->installEventFilter(_focus_filter);
  _app_filter = new AppFilter(*this);
  qApp->installEventFilter(_app_filter);
}

void DropDown::on_select(QListWidget* list, QListWidgetItem* item) {
  const int idx = list->row(item);
  setCurrentIndex(idx);
  _close_popup();
  emit currentIndexChanged(idx);
}

void DropDown::on_press(const QPoint& global) {
  // No list, or one the toolkit has destroyed meanwhile: nothing to close any more.
  if (!_list_widget) {
    detach_app_filter();
    return;
  }
  const bool on_button = QRect(_btn->mapToGlobal(QPoint(0, 0)), _btn->size()).contains(global);
  if (_list_widget->rect().contains(_list_widget->mapFromGlobal(global))) return;  // the list's own
  _close_popup();
  // The face gets this press too; the click it completes must not open the list again.
  if (on_button) _suppress_next_click = true;
}

void DropDown::_close_popup() {
  // Forget the list first: the focus filter reacts to the hiding below and must find
  // nothing more to close.
  const QPointer<QListWidget> list = std::exchange(_list_widget, nullptr);
  if (list) {
    list->hide();
    list->deleteLater();
  }
  detach_app_filter();
}

void DropDown::detach_app_filter() {
  AppFilter* filter = _app_filter;
  _app_filter = nullptr;
  if (!filter) return;
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(filter);
  // It may be the filter that is running now.
  filter->deleteLater();
}

}  // namespace vorlix::discord_presence_dialog::detail
