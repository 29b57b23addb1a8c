/*
 * Builds, shows and tears down the list window, and watches the application for reasons to close
 * it. The control owns the state: the open list, the filter pointer and the click flag are its
 * fields, which the filter reaches by reference. Closing normally runs from the filter through the
 * control's callback, while discard_drop_list does the teardown of window and filter. If the
 * window has vanished by itself, the filter clears the fields and removes itself instead.
 */
#include "main_window/controls/drop_list.h"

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
  // The four-argument form of arg fills all the markers in one pass, so the order of the arguments
  // must match %1 to %4.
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

QListWidget* build_drop_list(QPushButton* button, const QStringList& items, int current,
                             const char* item_padding, int max_rows) {
  auto* list = new QListWidget;
  // The flags make the list a window of its own, so the control's edges do not clip it, while the
  // parent still owns it.
  list->setParent(button->window(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // A close from the window system destroys the widget, which empties the QPointer in OpenList.
  list->setAttribute(Qt::WA_DeleteOnClose);
  list->setStyleSheet(list_qss(item_padding));
  popup_kit::style_scrollbars(list);

  list->addItems(items);
  list->setCurrentRow(current);

  // The row height is what the style sheet gives a row, so the sheet must be in force.
  list->ensurePolished();
  const int row_h = list->count() > 0 ? list->sizeHintForRow(0) : EMPTY_ROW_HEIGHT;
  // With 12 entries, a cap of 8 and rows 22 high, the list is 22 * 8 + 4 = 180 high; with a cap of
  // 0 it would be 268.
  const int rows = max_rows > 0 ? std::min<int>(list->count(), max_rows) : list->count();
  list->setFixedWidth(button->width());
  list->setFixedHeight(row_h * rows + 4);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (max_rows <= 0) list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  list->move(button->mapToGlobal(button->rect().bottomLeft()));
  return list;
}

void show_drop_list(QListWidget* list) {
  list->raise();
  list->show();
  list->setFocus();
}

bool discard_drop_list(OpenList& list, QObject*& filter) {
  // The field is emptied before the window is touched, so code that runs during hide() already
  // sees the list as closed.
  const OpenList taken = std::exchange(list, std::nullopt);
  if (taken && *taken) {
    (*taken)->hide();
    (*taken)->deleteLater();
  }
  if (filter) {
    qApp->removeEventFilter(filter);
    // Deletion waits for the event loop, because this can be called from inside the filter's own
    // eventFilter.
    filter->deleteLater();
    filter = nullptr;
  }
  // Also true when the window was already gone, since the control still counted as open.
  return taken.has_value();
}

AppFilter::AppFilter(QWidget* control, QPushButton* button, OpenList& list, QObject*& app_filter,
                     bool& suppress_next_click, std::function<void()> close_popup)
    : QObject(control),
      button_(button),
      list_(list),
      app_filter_(app_filter),
      suppress_next_click_(suppress_next_click),
      close_popup_(std::move(close_popup)) {}

bool AppFilter::eventFilter(QObject* /*obj*/, QEvent* ev) {
  if (ev->type() == QEvent::MouseButtonPress) {
    on_press(static_cast<QMouseEvent*>(ev)->globalPosition().toPoint());
  } else if (ev->type() == QEvent::ApplicationStateChange &&
             static_cast<QApplicationStateChangeEvent*>(ev)->applicationState() != Qt::ApplicationActive) {
    // Any state other than active closes the list, not just the inactive one.
    close_popup_();
  }
  // Returning false lets the event go on to its target, so a press that closes the list also acts
  // on what lies under it.
  return false;
}

void AppFilter::on_press(const QPoint& at) {
  if (!list_) {
    forget();
    return;
  }
  // Compared in global coordinates, because the press may have landed in another window.
  const bool on_button = QRect(button_->mapToGlobal(QPoint(0, 0)), button_->size()).contains(at);
  QListWidget* window = *list_;
  if (!window) {
    forget();
    return;
  }
  if (window->rect().contains(window->mapFromGlobal(at))) return;
  close_popup_();
  // Touching a member after the callback relies on the filter being discarded with deleteLater,
  // which keeps it alive until this call has returned.
  if (on_button) suppress_next_click_ = true;
}

void AppFilter::forget() {
  list_.reset();
  qApp->removeEventFilter(this);
  // Cleared only when it still names this filter, so that the pointer to another one is not lost.
  if (app_filter_ == this) app_filter_ = nullptr;
  deleteLater();
}

// Does not write to `app_filter`, which is only bound by reference. The caller has to store the
// returned pointer there for discard_drop_list to find the filter.
AppFilter* install_app_filter(QWidget* control, QPushButton* button, OpenList& list,
                              QObject*& app_filter, bool& suppress_next_click,
                              std::function<void()> close_popup) {
  auto* filter = new AppFilter(control, button, list, app_filter, suppress_next_click,
                               std::move(close_popup));
  qApp->installEventFilter(filter);
  return filter;
}

}  // namespace vorlix::vorlix_gui_qt::detail
