// A wave slider in a titled card: the title and a live value label on a header row, the
// slider below. Code that holds only the slider reaches the label through the slider's
// parent card.
#pragma once

#include <functional>

#include <QFrame>
#include <QLabel>
#include <QString>

#include "kit/wave_slider.h"

namespace vorlix::vorlix_gui_qt {

class SliderCard : public QFrame {
  Q_OBJECT
 public:
  using QFrame::QFrame;

  AudioWaveSlider* slider = nullptr;
  QLabel* value_label = nullptr;
};

// The card of a horizontal slider from min_v to max_v at val. The label shows the value
// followed directly by `suffix` and follows every change; `on_change` (when set) is called
// with each new value after the label is updated, never for the starting value. A val
// outside the range shows as given until the first change, while the slider holds the
// clamped value.
SliderCard* make_slider_card(const QString& title, int min_v, int max_v, int val,
                             const QString& suffix = QString(),
                             std::function<void(int)> on_change = {});

// The card that holds `slider`, or nullptr when the slider is not in one.
inline SliderCard* card_of(const QSlider* slider) {
  return slider ? qobject_cast<SliderCard*>(slider->parentWidget()) : nullptr;
}

}  // namespace vorlix::vorlix_gui_qt
