// What a window offers a spotlight tour that walks over it: its widgets by name, and, for a
// window with tabs, showing a tab by index and its row of tab buttons. A window takes part by
// deriving from TourHost beside its widget class; a window that does not is toured through
// the callable targets of its steps only. Header only: the window's folder needs no link to
// the tour's.
#pragma once

#include <optional>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

namespace vorlix {

class TourHost {
 public:
  virtual ~TourHost() = default;

  // The widget entered under `name` in the window's name-to-widget registry: nullopt when no
  // widget was ever entered under that name; a null pointer when the widget is gone.
  virtual std::optional<QPointer<QWidget>> tour_target(const QString& name) const = 0;

  // Whether the window shows its pages by tab index.
  virtual bool has_tab_switch() const { return false; }
  // Shows the tab of `index` (0 the first); may throw, the tour reports it and goes on.
  virtual void switch_tab(int index) { (void)index; }
  // The tab buttons in tab order, every one a widget inside the window; empty without a tab row.
  virtual std::vector<QWidget*> tour_tab_buttons() const { return {}; }
};

}  // namespace vorlix
