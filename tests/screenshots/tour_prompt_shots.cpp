// Around the first-run tour: the offer and the restart prompt over their blurred parent, and the
// engine-start hint over the main window.
#include <memory>

#include <QLabel>
#include <QPainter>

#include "kit/engine_toggle_switch.h"
#include "main_window/main_window.h"
#include "screenshots/shots.h"
#include "tour/engine_start_hint.h"
#include "tour/tour_prompt.h"

namespace tour = vorlix::gui_tour;
using namespace vorlix::screenshots;

namespace {

QImage prompt_shot() {
  std::unique_ptr<QWidget> parent(sample_window(900, 620));
  parent->show();
  auto* dlg = new tour::TourPromptDialog(parent.get());
  dlg->show();
  QImage img = over_parent(parent.get(), dlg);
  dlg->done(0);
  return img;
}

QImage restart_shot() {
  std::unique_ptr<QWidget> parent(sample_window(900, 620));
  parent->show();
  auto* dlg = tour::_build_restart_prompt(parent.get());
  dlg->show();
  QImage img = over_parent(parent.get(), dlg);
  dlg->done(0);
  return img;
}

// The hint as it stands once faded in, with the ring at its brightest.
QImage hint_shot() {
  vorlix::vorlix_gui_qt::MainWindow w;
  auto* sw = new vorlix::vorlix_gui_qt::EngineToggleSwitch(&w);
  sw->move(180, 330);
  auto* label = new QLabel(QStringLiteral("Off"), &w);
  label->setStyleSheet(QStringLiteral("color: #666; font-size: 11px; font-weight: 600; background: transparent;"));
  label->setGeometry(180 + sw->width() + 8, 330, 28, sw->height());
  w.engine_toggle_btn = sw;
  w._engine_toggle_label = label;
  w.show();
  auto* hint = new tour::EngineStartHint(&w);
  hint->_start();
  hint->_pulse = 1.0;
  QImage img = w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&img);
    hint->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  delete hint;
  return img;
}

const Register tour_prompt_shots([](const Register::Add& add) {
  add("tour_prompt", prompt_shot);
  add("tour_restart_prompt", restart_shot);
  add("engine_start_hint", hint_shot);
});

}  // namespace
