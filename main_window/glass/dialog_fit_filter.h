// Keeps a fixed-height dialog at its designed height: without it the dialog's layout forces
// the window to the height its content asks for, and a pop-up set shorter than its content
// stops taking clicks correctly once it is moved. Installed once on the application.
#pragma once

#include <QObject>

namespace vorlix::vorlix_gui_qt::detail {

class DialogFitFilter : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // At every show of a dialog whose minimum and maximum heights are equal, its layout stops
  // constraining the window. Never consumes an event.
  bool eventFilter(QObject* obj, QEvent* event) override;
};

}  // namespace vorlix::vorlix_gui_qt::detail
