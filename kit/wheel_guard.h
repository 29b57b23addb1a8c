// The wheel in a scrolling area scrolls the area. A slider, drop-down or spin box that passes
// under the pointer while the user scrolls a list of settings must not change its setting:
// a guarded control takes the wheel only once the user has chosen it, by clicking it or by
// moving to it with the keyboard, as desktop programs do. Until then its wheel turns go to
// the scroll area around it. Outside any scroll area a guarded control keeps the wheel.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace vorlix::popup_kit {

class WheelGuard : public QObject {
  Q_OBJECT

 public:
  // Guards `control`, whose child it becomes (it goes with the control). The control's
  // focus policy becomes StrongFocus: a click or the keyboard chooses it, the wheel never
  // does, and neither does the focus a window hands to its first control when it opens.
  explicit WheelGuard(QWidget* control);

  // Whether the control takes the wheel now: it has the focus, given by the user.
  bool chosen() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _control;
  bool _by_user = false;
};

// Guards `control` once (a second call keeps the first guard) and returns it.
template <class W>
W* guard_wheel(W* control) {
  if (control && !control->template findChild<WheelGuard*>(QString(), Qt::FindDirectChildrenOnly)) new WheelGuard(control);
  return control;
}

}  // namespace vorlix::popup_kit
