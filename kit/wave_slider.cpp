#include "kit/wave_slider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include "app/palette.h"
#include "common/pyformat.h"

namespace vorlix::vorlix_gui_qt {

namespace {

constexpr double AT_REST = 0.4;
constexpr double HOVERED = 0.6;
constexpr double HELD = 0.3;
// A move restarts the run only when the core is on the wrong side of these.
constexpr double GROWN = 0.59;
constexpr double SHRUNK = 0.41;

QString number(double v) { return QString::fromStdString(common::float_repr(v)); }

}  // namespace

AudioWaveSlider::AudioWaveSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {
  _green_size = AT_REST;
  _is_handle_pressed = false;
  updateStyleSheet();
  setMouseTracking(true);
  animation = new QPropertyAnimation(this, "greenSize", this);
  animation->setDuration(150);
}

void AudioWaveSlider::setGreenSize(double value) {
  _green_size = value;
  updateStyleSheet();
}

void AudioWaveSlider::updateStyleSheet() {
  const QString green = QString::fromLatin1(ACCENT_GREEN);
  setStyleSheet(QStringLiteral(
                    "QSlider::groove:horizontal {\n"
                    "    background: rgba(255, 255, 255, 20);\n"
                    "    height: 6px;\n"
                    "    border-radius: 3px;\n"
                    "}\n"
                    "QSlider::handle:horizontal {\n"
                    "    background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,\n"
                    "        stop:0 %1, stop:%2 %1, stop:%3 #3c3f3c, stop:1 #2a2c2a);\n"
                    "    width: 20px;\n"
                    "    height: 20px;\n"
                    "    margin: -7px 0;\n"
                    "    border-radius: 10px;\n"
                    "}\n"
                    "QSlider::sub-page:horizontal {\n"
                    "    background: qlineargradient(x1:0, y1:0, x2:1, y2:0,\n"
                    "        stop:0 rgba(57, 255, 20, 150), stop:1 %1);\n"
                    "    border-radius: 3px;\n"
                    "}\n")
                    .arg(green, number(_green_size), number(_green_size + 0.15)));
}

bool AudioWaveSlider::on_handle(const QMouseEvent* event) const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  return handle.contains(event->position().toPoint());
}

void AudioWaveSlider::animate_to(double size) {
  animation->stop();
  animation->setStartValue(getGreenSize());
  animation->setEndValue(size);
  animation->start();
}

void AudioWaveSlider::mouseMoveEvent(QMouseEvent* event) {
  QSlider::mouseMoveEvent(event);
  if (_is_handle_pressed) return;
  if (on_handle(event)) {
    if (_green_size < GROWN) animate_to(HOVERED);
  } else if (_green_size > SHRUNK) {
    animate_to(AT_REST);
  }
}

void AudioWaveSlider::enterEvent(QEnterEvent* event) {
  QSlider::enterEvent(event);
  setMouseTracking(true);
}

void AudioWaveSlider::leaveEvent(QEvent* event) {
  QSlider::leaveEvent(event);
  animate_to(AT_REST);
}

// Only a press on the handle does anything: a press on the groove neither jumps nor
// pages, and the right button is ignored altogether.
void AudioWaveSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) return;
  if (!on_handle(event)) {
    _is_handle_pressed = false;
    return;
  }
  _is_handle_pressed = true;
  animate_to(HELD);
  QSlider::mousePressEvent(event);
}

void AudioWaveSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (!_is_handle_pressed) return;
  QSlider::mouseReleaseEvent(event);
  _is_handle_pressed = false;
  animate_to(on_handle(event) ? HOVERED : AT_REST);
}

}  // namespace vorlix::vorlix_gui_qt
