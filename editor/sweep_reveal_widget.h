// The editor's animated title line: the text shows letter by letter as an invisible sweep
// passes from left to right, turns solid accent green, then one white sheen glides across
// it and the widget rests. The title font's family comes from load_title_font.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

class QTimer;

namespace vorlix::trim_editor {

// The title font's family: the program's own title font, added to the application's fonts
// the first time, or "Arial" when that file is missing or unreadable. The answer, the
// fallback included, is kept for the life of the process. GUI thread only.
QString load_title_font();

class SweepRevealWidget : public QWidget {
  Q_OBJECT

 public:
  explicit SweepRevealWidget(QString text, QWidget* parent = nullptr);

  // One animation step (the timer's slot, every 16 ms).
  void _update_animation();
  // Starts the sheen from 60 px left of the text; nothing before the first paint.
  void _start_shine();

  // The title font and the text's width and height in it.
  QFont title_font() const { return _font; }
  int text_width() const;
  int text_height() const;

  QString text;
  int sweep_width = 80;  // width of the fade-in band behind the sweep front
  bool animation_complete = false;
  std::optional<int> sweep_position;  // x of the sweep front, set at the first paint
  std::optional<int> text_start_x;    // x where the text started at the first paint
  bool shine_active = false;
  int shine_position = -100;  // x of the sheen's centre
  QTimer* timer;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont _font;
};

}  // namespace vorlix::trim_editor
