// Where a window shows the engine's start/stop switch, for the hint that points at it: the
// switch and the label beside it, each null when the window has none.
#pragma once

class QWidget;

namespace vorlix::host {

class EngineSwitchHost {
 public:
  virtual ~EngineSwitchHost() = default;

  virtual QWidget* engine_switch() const = 0;
  virtual QWidget* engine_switch_label() const = 0;
};

}  // namespace vorlix::host
