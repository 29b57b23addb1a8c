// The hotkey editor dialog: as it opens over the stored keys, after a switch to the TKL
// preset with a clash and a refused key open on their rows, scrolled down to the last cards,
// in the first-run setup mode, and saving refused for a number key.
#include <memory>

#include <QScrollBar>

#include "dialogs/hotkey_editor/hotkey_editor_qt.h"
#include "engine/hotkeys/hotkey_config.h"
#include "screenshots/shots.h"

namespace hk = vorlix::hotkey_editor_qt;
using namespace vorlix::screenshots;

namespace {

void record(hk::HotkeyEditorDialog& d, const QString& action, const QString& key) {
  emit d.row_for(action)->cap->captured(key);
}

QImage editor(bool setup, const std::function<void(hk::HotkeyEditorDialog&)>& edit) {
  auto d = std::make_unique<hk::HotkeyEditorDialog>(nullptr, setup);
  edit(*d);
  return render_window(d.get());
}

const Register hotkey_editor_dialog_shots([](const Register::Add& add) {
  add("hotkey_editor_dialog", [] { return editor(false, [](hk::HotkeyEditorDialog&) {}); });
  add("hotkey_editor_dialog_edited", [] {
    return editor(false, [](hk::HotkeyEditorDialog& d) {
      d.apply_layout_preset("tkl");
      record(d, "stop", "enter");  // held by Play: the clash opens on the row
      record(d, "pause", "f9");
      record(d, "play", "5");      // refused: a number key
    });
  });
  add("hotkey_editor_dialog_scrolled", [] {
    return editor(false, [](hk::HotkeyEditorDialog& d) {
      d.resize(d.width(), 640);
      d.show();
      d.scroll->verticalScrollBar()->setValue(d.scroll->verticalScrollBar()->maximum());
      record(d, "overlay_toggle", "f10");
    });
  });
  add("hotkey_editor_dialog_setup_mode", [] { return editor(true, [](hk::HotkeyEditorDialog&) {}); });
});

}  // namespace
