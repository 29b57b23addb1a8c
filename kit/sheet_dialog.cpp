// The sheet dialog, and the set-up a sheet frame runs at a tool window's first showing.
#include "kit/sheet_dialog.h"

#include "kit/popup_kit.h"

namespace vorlix::popup_kit {

namespace detail {

// Only the width matters: a window 400 px wide puts the cross at (360, 8). It must be called again
// after each width change. Raising keeps widgets created later from covering the cross.
void place_close_x(QWidget* window, QWidget* cross) {
  cross->move(close_x_pos(window->width()));
  cross->raise();
}

// Changing window flags hides a window that is already showing, so this belongs before the first
// show; SheetFrame calls it from setVisible ahead of the base. The style rule is appended, which
// keeps the tool window's own styles.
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

QString palette_accent(const QString& accent) { return QString::fromLatin1(_acc(accent).name); }

void paint_breathing_sheet(QWidget* window, const QString& accent) { paint_sheet(window, accent, _sheet_phase()); }

void sheet_shown(QWidget* window, QWidget* cross) {
  _start_glow_timer(window);
  if (cross) cross->raise();
}

void sheet_hidden(QWidget* window) { _stop_glow_timer(window); }

// Escape and QDialog's close handling both arrive here, so this one test refuses them all.
// accept() does not pass through it and still ends a pop-up that cannot be dismissed.
void DismissablePopup::reject() {
  if (_dismissable) QDialog::reject();
}

void DismissablePopup::done(int result) {
  _blur_drop();
  QDialog::done(result);
}

void DismissablePopup::closeEvent(QCloseEvent* e) {
  // A close that ends the pop-up has taken the backdrop away through done; one that it
  // refuses keeps the backdrop, since the pop-up stays open.
  QDialog::closeEvent(e);
  // After an ordinary close this is the second _blur_drop, following the one in done, so that call
  // has to tolerate repeats.
  if (!isVisible()) _blur_drop();
}

}  // namespace detail

// `closable` sets two things that must agree: whether the base lets reject through, and whether a
// cross exists. Without the cross _x is null, and each use of it has to check.
SheetDialog::SheetDialog(QWidget* parent, const QString& accent, bool blur, bool closable, const QString& title)
    : DismissablePopup(parent, closable),
      _closable(closable),
      content(new QVBoxLayout(this)),
      _x(closable ? new detail::CloseX(this) : nullptr) {
  accent_name = detail::palette_accent(accent);
  _blur_parent = blur ? parent : nullptr;
  if (!title.isEmpty()) setWindowTitle(title);
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(0);
  if (_x) connect(_x, &QPushButton::clicked, this, &SheetDialog::reject);
}

void SheetDialog::paintEvent(QPaintEvent*) { detail::paint_breathing_sheet(this, accent_name); }

void SheetDialog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // The constructor does not place the cross; the resize event that comes before the first showing
  // does.
  if (_x) detail::place_close_x(this, _x);
}

void SheetDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  _blur_show();
  detail::sheet_shown(this, _x);
}

void SheetDialog::hideEvent(QHideEvent* e) {
  // The glow timer runs only between show and hide, so a hidden sheet causes no repaints.
  detail::sheet_hidden(this);
  QDialog::hideEvent(e);
}

}  // namespace vorlix::popup_kit
