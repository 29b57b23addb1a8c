// Hotkeys drawn as glass key caps: a badge for one action's key with a slim accent bar, a
// small badge standing for the slot digits ("0-9"), and an arrow between badges. Fixed
// sizes, transparent apart from what they paint, no behaviour but their painting.
#pragma once

#include <QString>
#include <QWidget>

namespace vorlix::vorlix_gui_qt {

class HotkeyBadge : public QWidget {
  Q_OBJECT
 public:
  explicit HotkeyBadge(const QString& text, bool is_set = true, QWidget* parent = nullptr);

  // The label as drawn: `text` cut at the right to the badge's text room.
  QString elided_text() const;

  QString text;
  bool is_set;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class SlotBadge : public QWidget {
  Q_OBJECT
 public:
  explicit SlotBadge(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class HotkeyArrow : public QWidget {
  Q_OBJECT
 public:
  explicit HotkeyArrow(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vorlix::vorlix_gui_qt
