// The dialog fit filter.
#include "main_window/glass/dialog_fit_filter.h"
#include "common/print_line.h"

#include <cstdio>
#include <exception>

#include <QByteArray>
#include <QDialog>
#include <QEvent>
#include <QLayout>

namespace vorlix::vorlix_gui_qt::detail {

namespace {
// The class's own name, without its namespaces.
QByteArray class_name(const QObject* obj) {
  const QByteArray full = obj->metaObject()->className();
  const qsizetype cut = full.lastIndexOf("::");
  // Skips the two colons as well: "a::b::Card" gives "Card".
  return cut < 0 ? full : full.mid(cut + 2);
}
}  // namespace

bool DialogFitFilter::eventFilter(QObject* obj, QEvent* event) {
  // An application-wide filter sees the events of all the GUI thread's objects, so the cheap type
  // test comes before the cast.
  if (event->type() != QEvent::Show) return false;
  auto* dlg = qobject_cast<QDialog*>(obj);
  if (!dlg) return false;
  try {
    QLayout* lay = dlg->layout();
    // Equal limits are what setFixedHeight leaves behind. The filter runs before the dialog
    // handles its show event, so the constraint is gone by then.
    if (lay && dlg->minimumHeight() == dlg->maximumHeight()) lay->setSizeConstraint(QLayout::SetNoConstraint);
  } catch (const std::exception& e) {
    // Qt does not support exceptions leaving an event handler, so a failure is printed and the
    // show goes on.
    common::print_line(std::string("[UI] Could not size ") + class_name(dlg).constData() + ": " + e.what());
  } catch (...) {
    common::print_line(std::string("[UI] Could not size ") + class_name(dlg).constData() + ": unknown error");
  }
  return false;
}

}  // namespace vorlix::vorlix_gui_qt::detail
