// The second cable's listening how-to over its blurred parent: with the guide playing (a frame
// from the middle of the walk-through), with the cable setup's loopback loaded and without
// it, and with the notice that replaces a guide that cannot play.
#include <memory>

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "app/resources.h"
#include "dialogs/audio_setup/cable_b_listen_dialog.h"
#include "kit/popup_kit.h"
#include "screenshots/shots.h"

namespace cbl = vorlix::cable_b_listen_dialog;
using namespace vorlix::screenshots;

namespace {

void run_events(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The how-to over a blurred window, as show_cable_b_listen_dialog lays it out; `prepare`
// brings the guide into the state to show.
QImage how_to(const std::function<void(cbl::CableBListenDialog*)>& prepare, bool loopback = true) {
  std::unique_ptr<QWidget> parent(sample_window(1000, 860));
  parent->show();
  QWidget* backdrop = vorlix::popup_kit::_create_blur_overlay(parent.get());
  // As the engine's start shows it: with the offer of the cable setup.
  auto* dlg = new cbl::CableBListenDialog(nullptr, parent.get(), [loopback] { return loopback; }, true);
  dlg->show();
  prepare(dlg);
  QImage img = over_parent(parent.get(), dlg);
  vorlix::popup_kit::_remove_overlay(backdrop);
  return img;
}

// Step 3 of the walk-through: the drop-down open on the cable's monitor.
void at_step_3(cbl::CableBListenDialog* dlg) {
  run_events(100);
  if (QMovie* m = dlg->_video_widget->_movie) {
    m->setPaused(true);
    while (m->currentFrameNumber() < 13 && m->jumpToNextFrame()) {
    }
  }
  run_events(50);
}

const Register cable_b_listen_shots([](const Register::Add& add) {
  add("cable_b_listen_guide", [] { return how_to(at_step_3); });
  add("cable_b_listen_no_loopback", [] { return how_to(at_step_3, false); });
  add("cable_b_listen_notice", [] {
    QTemporaryDir empty;
    vorlix::vorlix_gui_qt::set_resources_folder_for_tests(empty.path());
    QImage img = how_to([](cbl::CableBListenDialog* dlg) {
      // The last of the four loads has failed its check.
      dlg->_video_widget->_tries = cbl::detail::GlowVideoWidget::MAX_TRIES;
      dlg->_video_widget->_check_gif();
    });
    vorlix::vorlix_gui_qt::set_resources_folder_for_tests(QString());
    return img;
  });
});

}  // namespace
