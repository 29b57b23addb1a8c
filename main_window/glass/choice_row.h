// The main window's choices: one selectable option card of a glass dialog (a ring or a tick
// box, a bold title, an optional description) that leaves what a click means to its owner,
// and the choice pop-up, the pop-up kit's selection pop-up with the main window's defaults.
#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QWidget>

#include "kit/select_dialog.h"

namespace vorlix::vorlix_gui_qt {

namespace detail {

class ChoiceRow : public QWidget {
  Q_OBJECT

 public:
  // An accent name that GLASS_ACCENTS lacks paints in green.
  ChoiceRow(const QString& key, const QString& label, const QString& desc, bool multi, QWidget* parent = nullptr,
            const QString& accent = QStringLiteral("green"));

  const QString key;  // the owner's; the row never reads it
  const bool multi;   // tick box instead of ring; the row enforces no single choice
  const std::array<int, 3> _rgb;
  bool checked = false;
  bool _hover = false;
  // Set by the owner; each is called with the row (left button only).
  std::function<void(ChoiceRow*)> on_click;
  std::function<void(ChoiceRow*)> on_double;

  // Stores the state and repaints; emits `toggled` only when the state changed.
  void set_checked(bool value);
  bool isChecked() const { return checked; }
  void setChecked(bool value) { set_checked(value); }

 signals:
  void toggled(bool checked);

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;
};

}  // namespace detail

struct ChoiceOptions {
  bool multi = false;
  QStringList selected = {};
  QString ok_text = QStringLiteral("Continue");
  QString cancel_text = QStringLiteral("Cancel");
  int width = 480;
};

// The selection pop-up in the kit's green: nothing when cancelled or closed, the picked key
// (single mode; with nothing pre-picked the first option starts picked) or the picked keys
// in option order (multi mode).
popup_kit::SelectResult show_choice_dialog(QWidget* parent, const QString& title, const QString& subtitle,
                                           const std::vector<popup_kit::SelectOption>& options,
                                           const ChoiceOptions& opts = {});

}  // namespace vorlix::vorlix_gui_qt
