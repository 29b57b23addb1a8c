// The program's slider: a standard horizontal slider whose whole look is a style sheet
// it sets on itself (thin translucent groove, green stretch left of the handle, a round
// dark handle with a green core). The core grows while the pointer is over the handle
// and shrinks while the handle is held, through the animated property "greenSize".
#pragma once

#include <QPropertyAnimation>
#include <QSize>
#include <QSlider>

class QEnterEvent;
class QEvent;
class QMouseEvent;

namespace vorlix::vorlix_gui_qt {

class AudioWaveSlider : public QSlider {
  Q_OBJECT

 public:
  explicit AudioWaveSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
  explicit AudioWaveSlider(QWidget* parent) : AudioWaveSlider(Qt::Horizontal, parent) {}

  // Radius of the handle's green core as a fraction of the handle's radius.
  double getGreenSize() const { return _green_size; }
  // Every write rebuilds the style sheet, so each animation step restyles the handle.
  void setGreenSize(double value);
  Q_PROPERTY(double greenSize READ getGreenSize WRITE setGreenSize)

  // Replaces the slider's whole style sheet with the one for the current core size.
  void updateStyleSheet();

  QSize sizeHint() const override { return {200, 20}; }
  QSize minimumSizeHint() const override { return {100, 20}; }

  // Drives "greenSize": 150 ms, linear; owned by the slider.
  QPropertyAnimation* animation;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool on_handle(const QMouseEvent* event) const;
  // A fresh run from wherever the core is now to `size`.
  void animate_to(double size);

  double _green_size = 0.4;
  bool _is_handle_pressed = false;
};

}  // namespace vorlix::vorlix_gui_qt
