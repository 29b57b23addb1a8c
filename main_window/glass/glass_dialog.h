// The main window's own pop-up family: the tick box of its glass dialogs.
#pragma once

#include <QString>

#include "kit/tick_box.h"

namespace vorlix::vorlix_gui_qt {

// The program's one tick box under the main window's argument order. The accent is taken
// for callers written against an accented box and ignored: every tick box looks the same.
class GlassCheckBox : public popup_kit::TickBox {
  Q_OBJECT

 public:
  explicit GlassCheckBox(const QString& text, const QString& accent = QStringLiteral("green"),
                         QWidget* parent = nullptr);
};

}  // namespace vorlix::vorlix_gui_qt
