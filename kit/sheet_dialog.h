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

#include "kit/popup_kit_buttons.h"
#include "kit/popup_kit_logo.h"
#include "kit/popup_kit_mixins.h"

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
// The palette's name for `accent`: itself when the palette has it, else "green".
QString palette_accent(const QString& accent);
// The sheet over the whole window in `accent` at the current sheet phase (from paintEvent).
void paint_breathing_sheet(QWidget* window, const QString& accent);
// After the base's show handling: the glow timer runs, the cross (if any) is raised.
void sheet_shown(QWidget* window, QWidget* cross);
// Before the base's hide handling: the glow timer stops.
void sheet_hidden(QWidget* window);

// What an emblem reads from the window that shows it, under the window's own names.
struct EmblemFields : EmblemHost {
  QString accent_name;
  QString icon;           // empty: the emblem's default glyph
  QPixmap emblem_pixmap;  // null: the logo
  double _pulse = 0.0;    // advanced by the window, if at all

  QString emblem_accent() const override { return accent_name; }
  double emblem_phase() const override { return _pulse; }
  QString emblem_icon() const override { return icon.isEmpty() ? EmblemHost::emblem_icon() : icon; }
  QPixmap emblem_picture() const override { return emblem_pixmap; }
};

// A modal pop-up over its blurred parent, dragged by its sheet, that may refuse to be
// dismissed: then Escape, reject and a system close leave it open with its backdrop.
// Finishing it (done, also through accept and reject) takes the backdrop away first.
class DismissablePopup : public Draggable<Blurred<QDialog>> {
 public:
  DismissablePopup(QWidget* parent, bool dismissable) : Draggable(parent), _dismissable(dismissable) {}

  void reject() override;
  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent*) override;

 private:
  const bool _dismissable;
};
}  // namespace detail

class SheetDialog : public detail::DismissablePopup, public detail::EmblemFields {
  Q_OBJECT

 public:
  // Not closable: no cross, and Escape, reject and a system close leave the sheet open. An
  // empty title leaves the window title unset. The caller sizes the dialog. The emblem
  // fields serve an emblem placed in the sheet; the sheet leaves them empty and still.
  explicit SheetDialog(QWidget* parent = nullptr, const QString& accent = QStringLiteral("green"), bool blur = true,
                       bool closable = true, const QString& title = QString());

  const bool _closable;
  QVBoxLayout* const content;
  detail::CloseX* const _x;  // null when not closable

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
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
    accent_name = detail::palette_accent(accent);
    this->_drag_from.reset();
    _sheet_x = detail::make_sheet(this);
  }

  void paintEvent(QPaintEvent*) override { detail::paint_breathing_sheet(this, accent_name); }

  void resizeEvent(QResizeEvent* e) override {
    Base::resizeEvent(e);
    if (_sheet_x) detail::place_close_x(this, _sheet_x);
  }

  void showEvent(QShowEvent* e) override {
    Base::showEvent(e);
    detail::sheet_shown(this, _sheet_x);
  }

  void hideEvent(QHideEvent* e) override {
    detail::sheet_hidden(this);
    Base::hideEvent(e);
  }
};

}  // namespace vorlix::popup_kit
