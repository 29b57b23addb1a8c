// Bigger windows on the pop-up sheet: SheetDialog, a frameless modal sheet built from scratch
// (the caller fills `content`), and SheetFrame, which turns an existing tool window into a
// sheet with the close cross and the drag at its first showing. Both breathe with the slow
// sheet glow while shown.
#pragma once

#include <type_traits>

#include <QCloseEvent>
#include <QDialog>
#include <QPixmap>
#include <QResizeEvent>
#include <QShowEvent>
#include <QString>
#include <QVBoxLayout>

#include "kit/popup_kit.h"

namespace vorlix::popup_kit {

namespace detail {
// Top-left corner of a sheet's close cross: 10 px in from the right edge, 8 px down.
inline QPoint close_x_pos(int window_width) { return QPoint(window_width - 40, 8); }
// Moves the cross to its corner of `window` and raises it.
void place_close_x(QWidget* window, QWidget* cross);
// Turns `window` into a frameless translucent sheet: flags, attributes, the style-sheet
// line that keeps rules from painting the window's own background, and a close cross
// connected to the window's `reject`, placed and raised. Returns the cross.
CloseX* make_sheet(QDialog* window);
}  // namespace detail

class SheetDialog : public detail::Draggable<detail::Blurred<QDialog>>, public detail::EmblemHost {
  Q_OBJECT

 public:
  // Not closable: no cross, and Escape, reject and a system close leave the sheet open. An
  // empty title leaves the window title unset. The caller sizes the dialog.
  explicit SheetDialog(QWidget* parent = nullptr, const QString& accent = QStringLiteral("green"), bool blur = true,
                       bool closable = true, const QString& title = QString());

  QString accent_name;
  // For an emblem placed in the sheet; the sheet itself leaves them empty and still.
  QString icon;
  QPixmap emblem_pixmap;
  double _pulse = 0.0;
  const bool _closable;
  QVBoxLayout* const content;
  detail::CloseX* const _x;  // null when not closable

  void reject() override;
  void done(int result) override;

  QString emblem_accent() const override { return accent_name; }
  double emblem_phase() const override { return _pulse; }
  QString emblem_icon() const override { return icon.isEmpty() ? EmblemHost::emblem_icon() : icon; }
  QPixmap emblem_picture() const override { return emblem_pixmap; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void closeEvent(QCloseEvent*) override;
};

// Joins the sheet look to a tool window's dialog class: `class Tool : public
// SheetFrame<QDialog>`. Its operations stand between the tool window's and the dialog's.
template <class Base>
class SheetFrame : public detail::Draggable<Base> {
  static_assert(std::is_base_of_v<QDialog, Base>, "a sheet frame wraps a dialog class");

 public:
  using detail::Draggable<Base>::Draggable;

  bool _sheet_ready = false;  // true from the first showing on
  QString accent_name;        // empty (green) until then
  detail::CloseX* _sheet_x = nullptr;

  void setVisible(bool visible) override {
    if (visible && !_sheet_ready) {
      _sheet_ready = true;
      _sheet_init();
    }
    Base::setVisible(visible);
  }

 protected:
  // The sheet is always green: the set-up runs with the default accent.
  void _sheet_init(const QString& accent = QStringLiteral("green")) {
    accent_name = QString::fromLatin1(_acc(accent).name);
    this->_drag_from.reset();
    _sheet_x = detail::make_sheet(this);
  }

  void paintEvent(QPaintEvent*) override { paint_sheet(this, accent_name, _sheet_phase()); }

  void resizeEvent(QResizeEvent* e) override {
    Base::resizeEvent(e);
    if (_sheet_x) detail::place_close_x(this, _sheet_x);
  }

  void showEvent(QShowEvent* e) override {
    Base::showEvent(e);
    _start_glow_timer(this);
    if (_sheet_x) _sheet_x->raise();
  }

  void hideEvent(QHideEvent* e) override {
    _stop_glow_timer(this);
    Base::hideEvent(e);
  }
};

}  // namespace vorlix::popup_kit
