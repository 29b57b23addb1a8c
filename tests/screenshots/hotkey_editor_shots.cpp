// The hotkey editor's pieces under the editor's style sheet: the key box in its states, the
// slot guide shown and hidden, and action rows plain, changed and in a conflict.
#include <QApplication>
#include <QEnterEvent>
#include <QVBoxLayout>

#include "dialogs/hotkey_editor/hotkey_editor_qt.h"
#include "engine/hotkeys/hotkey_config.h"
#include "screenshots/shots.h"

namespace hk = vorlix::hotkey_editor_qt;
using namespace vorlix::screenshots;

namespace {

// A plate that carries the editor's style sheet, as the dialog does for its widgets.
QImage styled(const std::function<void(QVBoxLayout*)>& fill, int width) {
  QWidget plate;
  plate.setStyleSheet(hk::STYLESHEET);
  auto* lay = new QVBoxLayout(&plate);
  lay->setSpacing(10);
  fill(lay);
  plate.resize(width, plate.sizeHint().height());
  return on_plate(&plate);
}

hk::KeyCap* cap_in(const QString& state, const QString& text, bool hover = false) {
  auto* c = new hk::KeyCap;
  c->set_state(state, text);
  if (hover) {
    c->setAttribute(Qt::WA_UnderMouse, true);
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(c, &e);
  }
  return c;
}

QString full_default(const QString& action) {
  const auto& d = vorlix::hotkey_config::DEFAULT_HOTKEYS;
  const std::string a = action.toStdString();
  return d.contains(a) ? QString::fromStdString(d[a].get<std::string>()) : QString("");
}

hk::HotkeyRow* row(const QString& action, const QString& value, const QString& saved) {
  return new hk::HotkeyRow(action, QString::fromStdString(vorlix::hotkey_config::get_action_label(action.toStdString())),
                           value, saved, full_default);
}

hk::SlotTargetHint* hint(bool hidden) {
  auto* h = new hk::SlotTargetHint(QStringLiteral("+ (Plus)"), QStringLiteral("Capture"), QStringLiteral("Enter"),
                                   QStringLiteral("Play"));
  // Set directly: a picture never writes the user's stored choice.
  h->_panel->setVisible(!hidden);
  h->_show_btn->setVisible(hidden);
  return h;
}

const Register hotkey_editor_shots([](const Register::Add& add) {
  add("hotkey_editor_keycap_states", [] {
    return styled(
        [](QVBoxLayout* lay) {
          lay->addWidget(cap_in("empty", "Not set"));
          lay->addWidget(cap_in("empty", "Not set", true));
          lay->addWidget(cap_in("idle", "+ (Plus)"));
          lay->addWidget(cap_in("idle", "+ (Plus)", true));
          lay->addWidget(cap_in("recording", QStringLiteral("Press a key\u2026")));
          lay->addWidget(cap_in("recording", "Ctrl + X"));
          lay->addWidget(cap_in("conflict", "Enter"));
        },
        200);
  });
  add("hotkey_editor_slot_hint_shown", [] { return styled([](QVBoxLayout* lay) { lay->addWidget(hint(false)); }, 640); });
  add("hotkey_editor_slot_hint_hidden", [] { return styled([](QVBoxLayout* lay) { lay->addWidget(hint(true)); }, 640); });
  add("hotkey_editor_rows", [] {
    return styled(
        [](QVBoxLayout* lay) {
          lay->addWidget(row("capture", "num add", "num add"));     // plain, at its default
          lay->addWidget(row("stop", "end", "end"));                // no slot digit: an empty chip gap
          lay->addWidget(row("wobble", "ctrl+f8", "f7"));           // changed, not saved
          lay->addWidget(row("reverse", "", ""));                   // no key, no default
          auto* clash = row("pitch_up", "num multiply", "num multiply");
          auto* holder = row("play", "enter", "enter");
          clash->begin_conflict("enter", holder);
          lay->addWidget(clash);
          lay->addWidget(holder);
          auto* refused = row("local", "num decimal", "num decimal");
          refused->show_notice("Esc is reserved by the system", "error");
          lay->addWidget(refused);
        },
        720);
  });
});

}  // namespace
