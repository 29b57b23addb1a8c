// The sliding on/off pill that starts and stops the audio engine (and, smaller, the console's
// follow-newest-line switch). It shows the state its owner sets, slides its knob towards it,
// can pulse a green ring around itself while off, and reports left presses. It never changes
// its own state: the owner decides what a press means and calls set_state.
#pragma once

#include <QWidget>

class QTimer;

namespace vorlix::vorlix_gui_qt {

class SeenWatch;

// Alphas of the attention ring's two strokes, the wide soft one under the thin one.
struct AttentionRingAlphas {
  int outer = 0;
  int inner = 0;
};

// The ring's alphas at pulse `phase`; with reduced motion the ring holds a fixed strength.
AttentionRingAlphas attention_ring_alphas(double phase, bool reduce_motion);

class EngineToggleSwitch : public QWidget {
  Q_OBJECT
 signals:
  // A left-button press reached the switch (on the press, not the release).
  void clicked();

 public:
  explicit EngineToggleSwitch(QWidget* parent = nullptr);

  // Starts or stops the attention pulse and repaints. The phase is kept, so a pulse turned
  // on again goes on from where it stopped. The pulse's timer runs only while the switch
  // can be seen and motion is not reduced (then the ring holds still and needs no timer);
  // each call looks at the reduced-motion choice again.
  void set_attention(bool on);
  void _attn_tick();
  // Shows the switch on or off: with `animate` the knob slides there, else it jumps. A
  // slide already running turns round from where the knob is.
  void set_state(bool on, bool animate = true);
  void _tick();

  bool _on = false;
  double _x = 0.0;  // knob position and colour blend: 0 off, 1 on
  bool _hovered = false;
  QTimer* _anim;  // the slide, every 12 ms while the knob moves
  bool _attention = false;
  double _phase = 0.0;  // of the attention pulse, 0 to below 1
  QTimer* _attn_timer;  // the pulse, every 40 ms while attention is wanted and can be seen
  SeenWatch* _seen;
  bool _still = false;  // the reduced-motion choice the ring was last painted with

 private:
  void _sync_attn_timer();
 public:

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vorlix::vorlix_gui_qt
