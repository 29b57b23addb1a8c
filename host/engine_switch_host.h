// Where a window shows the engine's start/stop switch, for the hint that points at it: the
// switch and the label beside it, each null when the window has none; and what the engine
// lacks to start, so that the hint never says all is set when it is not.
#pragma once

#include <QString>

class QWidget;

namespace vorlix::host {

class EngineSwitchHost {
 public:
  virtual ~EngineSwitchHost() = default;

  virtual QWidget* engine_switch() const = 0;
  virtual QWidget* engine_switch_label() const = 0;
  // Empty when the engine can start; else the user's text of what is missing and how to get it.
  virtual QString engine_start_missing() const { return {}; }
};

}  // namespace vorlix::host
