// What the declarations of the tab area, the Home page and the Settings page in
// main_window.h need: the settings value type, the name-to-widget registry and the widget
// classes they hold by pointer.
#pragma once

#include "app/widget_registry.h"
#include "common/json_file.h"

class QCheckBox;
class QStackedWidget;

namespace vorlix::vorlix_gui_qt {

class AudioWaveSlider;
class AutoTrimButton;
class Panel;
class SettingsBG;
class SliderCard;
class SlotBtn;

}  // namespace vorlix::vorlix_gui_qt
