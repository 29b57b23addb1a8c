// The setup guide screen: at rest, its card hovered, its card focused, after a refused open
// (amber hint and the copy-link row), the skip check over it; the small card, and a card
// whose picture is missing.
#include <memory>

#include <QApplication>

#include "app/resources.h"
#include "dialogs/audio_setup/setup_video_card.h"
#include "screenshots/shots.h"

namespace svc = vorlix::setup_video_card;
using namespace vorlix::screenshots;

namespace {

enum class State { rest, hovered, focused, refused };

QImage screen(State state) {
  auto dlg = std::make_unique<svc::SetupVideoDialog>();
  dlg->show();
  QApplication::processEvents();
  // A window that is not the active one shows no focus, so each picture says where it is.
  dlg->card->clearFocus();
  if (state == State::hovered) {
    dlg->card->_hover = dlg->card->_target = 1.0;
  } else if (state == State::focused) {
    dlg->activateWindow();
    QApplication::setActiveWindow(dlg.get());
    dlg->card->setFocus();
  } else if (state == State::refused) {
    dlg->activateWindow();
    QApplication::setActiveWindow(dlg.get());
    dlg->_on_watched(false);
  }
  return render_window(dlg.get());
}

QImage skip_check() {
  auto parent = std::make_unique<svc::SetupVideoDialog>();
  auto* check = new svc::SkipGuideDialog(parent.get());
  return over_parent(parent.get(), check);
}

QImage small_cards() {
  QWidget plate;
  plate.setFixedSize(128 * 2 + 16, 72);
  auto* wasapi = new svc::VideoCard(128, &plate, QStringLiteral("https://videos.vorlix.test/setup?t=287"));
  auto* hovered = new svc::VideoCard(128, &plate, QStringLiteral("https://videos.vorlix.test/setup?t=368"));
  hovered->move(128 + 16, 0);
  hovered->_hover = hovered->_target = 1.0;
  hovered->_down = true;
  (void)wasapi;
  return on_plate(&plate);
}

QImage card_without_picture() {
  vorlix::vorlix_gui_qt::set_resources_folder_for_tests(QStringLiteral("/nonexistent"));
  svc::VideoCard card(440);
  vorlix::vorlix_gui_qt::set_resources_folder_for_tests(QString());
  return on_plate(&card);
}

const Register setup_video_shots([](const Register::Add& add) {
  add("setup_video_screen", [] { return screen(State::rest); });
  add("setup_video_card_hovered", [] { return screen(State::hovered); });
  add("setup_video_card_focused", [] { return screen(State::focused); });
  add("setup_video_refused", [] { return screen(State::refused); });
  add("setup_video_skip_check", [] { return skip_check(); });
  add("setup_video_small_cards", [] { return small_cards(); });
  add("setup_video_card_no_picture", [] { return card_without_picture(); });
});

}  // namespace
