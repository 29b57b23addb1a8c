// The sheet dialog, and the set-up a sheet frame runs at a tool window's first showing.
#include "kit/sheet_dialog.h"

#include "kit/popup_kit.h"

namespace vorlix::popup_kit {

namespace detail {

void place_close_x(QWidget* window, QWidget* cross) {
  cross->move(close_x_pos(window->width()));
  cross->raise();
}

CloseX* make_sheet(QDialog* window) {
  window->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  window->setAttribute(Qt::WA_TranslucentBackground, true);
  window->setAttribute(Qt::WA_StyledBackground, false);
  window->setStyleSheet(window->styleSheet() + QStringLiteral("\nQDialog { background: transparent; border: none; }"));
  auto* cross = new CloseX(window);
  QObject::connect(cross, &QPushButton::clicked, window, &QDialog::reject);
  place_close_x(window, cross);
  return cross;
}

}  // namespace detail

SheetDialog::SheetDialog(QWidget* parent, const QString& accent, bool blur, bool closable, const QString& title)
    : Draggable(parent),
      accent_name(QString::fromLatin1(_acc(accent).name)),
      _closable(closable),
      content(new QVBoxLayout(this)),
      _x(closable ? new detail::CloseX(this) : nullptr) {
  _blur_parent = blur ? parent : nullptr;
  if (!title.isEmpty()) setWindowTitle(title);
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(0);
  if (_x) connect(_x, &QPushButton::clicked, this, &SheetDialog::reject);
}

void SheetDialog::paintEvent(QPaintEvent*) { paint_sheet(this, accent_name, _sheet_phase()); }

void SheetDialog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  if (_x) detail::place_close_x(this, _x);
}

void SheetDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  _blur_show();
  _start_glow_timer(this);
  if (_x) _x->raise();
}

void SheetDialog::hideEvent(QHideEvent* e) {
  _stop_glow_timer(this);
  QDialog::hideEvent(e);
}

void SheetDialog::reject() {
  if (_closable) QDialog::reject();
}

void SheetDialog::done(int result) {
  _blur_drop();
  QDialog::done(result);
}

void SheetDialog::closeEvent(QCloseEvent* e) {
  // A close that ends the sheet has taken the backdrop away through done; one that a
  // sheet which may not be dismissed refuses keeps it, since the sheet stays open.
  QDialog::closeEvent(e);
  if (!isVisible()) _blur_drop();
}

}  // namespace vorlix::popup_kit
