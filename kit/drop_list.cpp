#include "kit/drop_list.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QApplicationStateChangeEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/palette.h"
#include "kit/popup_kit.h"

namespace vorlix::vorlix_gui_qt::detail {

namespace {

// The row rule carries a transparent background: the toolkit draws a row's padding only
// for a row rule that draws something, and without it the current row would stand
// indented from the others.
QString list_qss(const char* item_padding) {
  return QStringLiteral(
             "QListWidget { background: #111; border: 1px solid %1; border-radius: 4px; outline: none; }\n"
             "QListWidget::item { color: %2; padding: %4; font-size: 11px; background: transparent; }\n"
             "QListWidget::item:hover, QListWidget::item:selected { background: %3; color: #000; }\n"
             "QScrollBar:vertical { background: #0a0a0a; width: 8px; border-radius: 4px; }\n"
             "QScrollBar::handle:vertical { background: rgba(57,255,20,0.3); border-radius: 4px; min-height: 20px; }\n"
             "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }\n")
      .arg(QString::fromLatin1(BORDER), QString::fromLatin1(TEXT_PRIMARY),
           QString::fromLatin1(ACCENT_GREEN), QString::fromLatin1(item_padding));
}

constexpr int EMPTY_ROW_HEIGHT = 26;

}  // namespace

QPushButton* make_face_button(QWidget* control, const QString& text, const QString& qss) {
  auto* button = new QPushButton(text, control);
  button->setStyleSheet(qss);
  // A push button keeps to its own height by default; the face takes the control's.
  button->setSizePolicy(button->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
  auto* layout = new QVBoxLayout(control);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(button);
  return button;
}

bool AppFilter::eventFilter(QObject* /*obj*/, QEvent* ev) {
  if (ev->type() == QEvent::MouseButtonPress) {
    owner_.on_press(static_cast<QMouseEvent*>(ev)->globalPosition().toPoint());
  } else if (ev->type() == QEvent::ApplicationStateChange &&
             static_cast<QApplicationStateChangeEvent*>(ev)->applicationState() != Qt::ApplicationActive) {
    owner_.close();
  }
  return false;
}

DropList::DropList(QWidget* control, QPushButton* button, Look look, const QStringList& items,
                   const int& current, Hooks hooks)
    : control_(control), button_(button), look_(look), items_(items), current_(current),
      hooks_(std::move(hooks)) {}

DropList::~DropList() { discard(); }

void DropList::click() {
  if (_suppress_next_click) {
    _suppress_next_click = false;
    return;
  }
  if (_list_widget) {
    close();
    return;
  }
  open();
}

void DropList::open() {
  if (hooks_.before_open) hooks_.before_open();

  auto* list = new QListWidget;
  list->setParent(control_->window(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  list->setAttribute(Qt::WA_DeleteOnClose);
  list->setStyleSheet(list_qss(look_.item_padding));
  popup_kit::style_scrollbars(list);
  list->addItems(items_);
  list->setCurrentRow(current_);  // an index outside the entries selects no row

  // The row height is what the style sheet gives a row, so the sheet must be in force.
  list->ensurePolished();
  const int row_h = list->count() > 0 ? list->sizeHintForRow(0) : EMPTY_ROW_HEIGHT;
  const int rows = look_.max_rows > 0 ? std::min(list->count(), look_.max_rows) : list->count();
  list->setFixedWidth(button_->width());
  list->setFixedHeight(row_h * rows + 4);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (look_.max_rows <= 0) list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // On the face's last pixel row, over its bottom border.
  list->move(button_->mapToGlobal(button_->rect().bottomLeft()));

  if (hooks_.about_to_show) hooks_.about_to_show();
  list->raise();
  list->show();
  list->setFocus();

  QObject::connect(list, &QListWidget::itemClicked, control_, [this, list](QListWidgetItem* item) {
    if (hooks_.picked) hooks_.picked(list->row(item), item->text());
  });
  _list_widget = list;
  _app_filter = new AppFilter(control_, *this);
  qApp->installEventFilter(_app_filter);
}

void DropList::close() {
  if (discard() && hooks_.closed) hooks_.closed();
}

bool DropList::discard() {
  const auto taken = std::exchange(_list_widget, std::nullopt);
  if (taken && *taken) {
    (*taken)->hide();
    (*taken)->deleteLater();
  }
  if (_app_filter) {
    qApp->removeEventFilter(_app_filter);
    _app_filter->deleteLater();
    _app_filter = nullptr;
  }
  return taken.has_value();
}

void DropList::on_press(const QPoint& at) {
  if (!_list_widget) {
    forget();
    return;
  }
  const bool on_button = QRect(button_->mapToGlobal(QPoint(0, 0)), button_->size()).contains(at);
  QListWidget* window = *_list_widget;
  if (!window) {
    forget();
    return;
  }
  if (window->rect().contains(window->mapFromGlobal(at))) return;
  close();
  if (on_button) _suppress_next_click = true;
}

// The list window is gone (or there is none): drop it and the filter without the closing
// steps, and let the press go on.
void DropList::forget() {
  _list_widget.reset();
  discard();
}

}  // namespace vorlix::vorlix_gui_qt::detail
