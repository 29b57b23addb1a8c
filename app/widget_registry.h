// Names to widgets: the windows enter the widgets that the guided tour spotlights (and that
// tests look for) under fixed names, and readers find them here instead of reaching into a
// window's members. A widget that was never entered and one that has been deleted since
// both read as none; entering a name again replaces the earlier widget.
#pragma once

#include <map>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

namespace vorlix {

class WidgetRegistry {
 public:
  // Enters `widget` under `name` and gives it that object name, so that lookups by either
  // route agree. A null widget enters nothing.
  void enter(const QString& name, QWidget* widget) {
    if (!widget) return;
    widget->setObjectName(name);
    entries_[name] = widget;
  }

  // nullopt when nothing was ever entered under `name`; a null pointer when the widget is gone.
  std::optional<QPointer<QWidget>> lookup(const QString& name) const {
    const auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }

  // The live widget under `name`, or nullptr.
  QWidget* get(const QString& name) const {
    const auto found = lookup(name);
    return found ? found->data() : nullptr;
  }

 private:
  std::map<QString, QPointer<QWidget>> entries_;
};

}  // namespace vorlix
