// The capture-method picker over a window: each card selected, and an unselected card under
// the pointer.
#include <memory>

#include <QApplication>
#include <QEnterEvent>

#include "dialogs/audio_setup/audio_method_dialog.h"
#include "dialogs/audio_setup/audio_method_dialog_card.h"
#include "kit/popup_kit.h"
#include "screenshots/shots.h"

namespace amd = vorlix::audio_method_dialog;
using namespace vorlix::screenshots;

namespace {

// The picker as show_audio_method_dialog lays it out: backdrop first, then the dialog.
QImage picker(const char* method, bool hover_other) {
  std::unique_ptr<QWidget> parent(sample_window());
  parent->show();
  vorlix::popup_kit::_create_blur_overlay(parent.get());
  auto* dlg = new amd::AudioMethodDialog(parent.get(), std::string(method));
  if (hover_other) {
    QWidget* other = std::string(method) == "ab" ? static_cast<QWidget*>(dlg->_wasapi_card) : dlg->_ab_card;
    QEnterEvent enter(QPointF(40, 40), QPointF(40, 40), QPointF(40, 40));
    QApplication::sendEvent(other, &enter);
  }
  return over_parent(parent.get(), dlg);
}

const Register audio_method_shots([](const Register::Add& add) {
  add("audio_method_wasapi", [] { return picker("wasapi", false); });
  add("audio_method_ab", [] { return picker("ab", false); });
  add("audio_method_ab_hover_wasapi", [] { return picker("ab", true); });
});

}  // namespace
