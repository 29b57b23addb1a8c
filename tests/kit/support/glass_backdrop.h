// A top-level window that offers a glass backdrop, for the tests of what paints glass over it.
#pragma once

#include <utility>

#include <QPixmap>
#include <QWidget>

#include "kit/glass_paint.h"

namespace vorlix::test {

// A top-level window that offers a glass backdrop of its own size.
class BackdropWindow : public QWidget, public vorlix_gui_qt::GlassBackdrop {
 public:
  explicit BackdropWindow(QPixmap glass) : glass_(std::move(glass)) { resize(glass_.size()); }
  void _ensure_background_cache() override { ++ensured; }
  const QPixmap* glass_pixmap() const override { return &glass_; }
  int ensured = 0;

 private:
  QPixmap glass_;
};

}  // namespace vorlix::test
