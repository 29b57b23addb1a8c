// The pictures of scripts/screenshots: each window family registers its shots from a file of
// its own in this folder; the program renders them all on the offscreen platform.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QHBoxLayout>
#include <QImage>
#include <QWidget>

namespace vorlix::screenshots {

struct Shot {
  std::string name;             // the file name without ".png"
  std::function<QImage()> take;  // builds the window in its state and renders it
};

std::vector<Shot>& registry();

// At namespace scope: `static const Register kit_shots([](auto& add) { add("name", [] {...}); });`
struct Register {
  using Add = std::function<void(const std::string&, std::function<QImage()>)>;
  explicit Register(const std::function<void(const Add&)>& fill);
};

// Shows `w` (a window) and renders it with its children; translucent parts stay transparent.
QImage render_window(QWidget* w);

// `w` (not shown as a window of its own) on a dark plate of its size plus `margin` around it.
QImage on_plate(QWidget* w, int margin = 16);

// `dialog` shown over `parent` (shown first), centred on it, as one picture of the parent:
// what the user sees, the backdrop the dialog lays included.
QImage over_parent(QWidget* parent, QWidget* dialog);

// `widgets` side by side, `spacing` apart, on one dark plate; the plate owns them.
inline QImage row_on_plate(const std::vector<QWidget*>& widgets, int spacing = 12) {
  QWidget plate;
  auto* lay = new QHBoxLayout(&plate);
  lay->setSpacing(spacing);
  for (QWidget* w : widgets) lay->addWidget(w);
  plate.resize(plate.sizeHint());
  return on_plate(&plate);
}

// A window with some content for dialogs to cover.
QWidget* sample_window(int w = 900, int h = 620);

}  // namespace vorlix::screenshots
