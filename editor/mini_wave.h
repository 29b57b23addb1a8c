// The small waveform in every remix piece row: the piece's whole source as thin bars, bright
// green inside the kept range and dim grey outside. It reads the piece at every paint and
// has no interaction of its own.
#pragma once

#include <QWidget>

#include <memory>

#include "editor/mix_segment.h"

namespace vorlix::trim_editor::detail {

class MiniWave : public QWidget {
 public:
  explicit MiniWave(std::shared_ptr<const MixSegment> seg, QWidget* parent = nullptr);

  std::shared_ptr<const MixSegment> seg;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vorlix::trim_editor::detail
