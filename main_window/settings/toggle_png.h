// The switch pictures of the Settings page's check boxes: one 38 x 20 PNG per state, drawn at
// twice the size and scaled down smoothly, under a fixed name in the program's private
// runtime folder and replaced at every build, so the style sheet can show them by path.
#pragma once

#include <QImage>
#include <QString>

namespace vorlix::vorlix_gui_qt {

// The picture of one state, 38 x 20 with transparent corners.
QImage toggle_image(bool on, bool enabled, bool hover = false);

// The file name of that state's picture ("settings_toggle_on_hover.png" and so on).
QString toggle_file_name(bool on, bool enabled, bool hover = false);

struct TogglePng {
  QString path;   // with forward slashes; empty when the picture could not be written
  QString error;  // why not, when `path` is empty
};

// Draws the state's picture and writes it (atomically) into the runtime folder.
TogglePng _toggle_png(bool on, bool enabled, bool hover = false);

}  // namespace vorlix::vorlix_gui_qt
