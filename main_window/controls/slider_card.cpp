/*
 * Builds a titled slider card and wires its change reporting. A slider change runs the connected
 * lambda, which rewrites the label and then hands the value on to the caller's handler. The card's
 * layout owns the arrangement, and the pointers left in the card let other code reach the slider
 * and label later.
 */
#include "main_window/controls/slider_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/palette.h"
#include "kit/owner_callback.h"

namespace vorlix::vorlix_gui_qt {

SliderCard* make_slider_card(const QString& title, int min_v, int max_v, int val,
                             const QString& suffix, std::function<void(int)> on_change) {
  auto* card = new SliderCard;
  card->setStyleSheet(QStringLiteral("QFrame { background: transparent; border: none; }"));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  auto* header = new QHBoxLayout;
  auto* title_label = new QLabel(title);
  title_label->setStyleSheet(QStringLiteral("font-size: 11px; color: %1; font-weight: 500;")
                                 .arg(QString::fromLatin1(TEXT_SECONDARY)));
  auto* value_label = new QLabel(QString::number(val) + suffix);
  value_label->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600; color: %1;")
                                 .arg(QString::fromLatin1(ACCENT_GREEN)));
  header->addWidget(title_label);
  header->addStretch();
  header->addWidget(value_label);

  auto* slider = new AudioWaveSlider(Qt::Horizontal);
  slider->setMinimum(min_v);
  slider->setMaximum(max_v);
  // The range must be in place first, since QSlider clamps to its current range: 150 set under the
  // default 0 to 99 would stay 99 even after the maximum became 200.
  slider->setValue(val);

  // Connected only now, so that setting the starting value reports nothing.
  QObject::connect(slider, &QSlider::valueChanged, value_label,
                   [value_label, suffix, on_change = std::move(on_change)](int v) {
                     value_label->setText(QString::number(v) + suffix);
                     detail::call_owner("Slider change handler", on_change, v);
                   });

  // Adding to the card's layout makes the card the parent of labels and slider, which card_of
  // relies on.
  layout->addLayout(header);
  layout->addWidget(slider);
  card->slider = slider;
  card->value_label = value_label;
  return card;
}

}  // namespace vorlix::vorlix_gui_qt
