// The one-time engine-start hint: at the end of the first run, a blurred,
// darkened snapshot of the main window with a sharp hole over the engine switch and its
// On/Off label, a pulsing green ring around it and a small card that tells the user to flip
// the switch. It only points: a press in the hole closes it and never reaches the switch.
// GUI thread only.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPropertyAnimation;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace vorlix::gui_tour {

namespace detail {

// The hint's card: "READY", the title, the line and "Got It", on the tour's sheet. With
// `missing` (what the engine lacks to start) it says that instead of "You're All Set".
class HintCard : public QWidget {
 public:
  explicit HintCard(QWidget* parent = nullptr, const QString& missing = QString());

  // Fixes the height to what the content needs at the card's width.
  void fit_height();

  QVBoxLayout* lay;
  QPushButton* ok_btn;

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace detail

// A frameless stay-on-top window owned by the main window, lying over its client area. It is
// transparent until it starts 100 ms after it is built, then fades in; confirmed ("Got It" or
// a press in the hole) it fades out and deletes itself.
class EngineStartHint : public QWidget {
  Q_OBJECT

 public:
  // `restart_after`: the restart prompt follows the fade-out.
  explicit EngineStartHint(QWidget* main_window, bool restart_after = false);

  void _start();
  void _position_hole();
  void _reposition_panel();
  void _tick_pulse();
  // Later confirmations are ignored: the fade-out and what follows it run once.
  void _confirm();

  // The ring's alpha for the current phase (120 to 255).
  int ring_alpha() const;

  QPointer<QWidget> main_window;
  bool _restart_after;
  QPixmap _sharp_pix;
  QPixmap _blurred_pix;
  double _pulse = 0.0;
  int _pulse_dir = 1;
  QRect _hole_rect;
  detail::HintCard* _panel;
  QTimer* _pulse_timer;
  QPropertyAnimation* _fade_in;
  QPointer<QPropertyAnimation> _fade_out;
  bool _confirmed = false;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
};

}  // namespace vorlix::gui_tour
