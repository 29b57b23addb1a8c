// The values of the Beatloom settings window: its tables, the engine services it edits
// through, and how the settings travel between the file and the controls.
#include <algorithm>
#include <cstdint>
#include <limits>

#include <QLabel>

#include "dialogs/effect_settings/beatloom_settings_qt.h"
#include "engine/beatloom/beatloom.h"
#include "kit/tick_box.h"
#include "kit/notices.h"

namespace vorlix::beatloom_settings_qt {

// Moves the settings between a JSON object and the dialog's controls. Loading reads each key
// leniently, so a missing or mistyped value still gives every control a usable state, and then
// dims the groups that do not apply. The style and chop choices live in two key strings that the
// pick methods keep in step with the chips; the other values live in the widgets themselves.
// Collecting reads both back into a full settings object, which reaches the engine's writer only
// through the save step.
const std::vector<Choice> BEAT_STYLES = {
    {"classic", QStringLiteral("Classic"), QStringLiteral("The original Vorlix beat.")},
    {"drop", QStringLiteral("Bass Drop"),
     QStringLiteral("A build-up that gets faster and faster, then your whole clip plays, then a heavy wobble bass drop "
                    "at 128 BPM. Repeats.")},
    {"random", QStringLiteral("Random"), QStringLiteral("A different style every time you start a loop.")},
};

const std::vector<Choice> CHOP_SIZES = {
    {"short", QStringLiteral("Short"), QStringLiteral("Lots of small chops, more chaotic.")},
    {"normal", QStringLiteral("Normal"), QStringLiteral("Chops at the natural pauses and word breaks.")},
    {"long", QStringLiteral("Long"), QStringLiteral("Longer phrases, easier to understand.")},
};

// Each key here is also the name of a boolean setting: loading and collecting use it unchanged as
// the JSON member name.
const std::vector<Choice> EFFECTS = {
    {"fx_echo", QStringLiteral("Echo"), {}},           {"fx_robot", QStringLiteral("Robot"), {}},
    {"fx_stutter", QStringLiteral("Stutter"), {}},     {"fx_wobble", QStringLiteral("Wobble"), {}},
    {"fx_pitch_up", QStringLiteral("Pitch up"), {}},   {"fx_pitch_down", QStringLiteral("Pitch down"), {}},
    {"fx_reverse", QStringLiteral("Reverse"), {}},
};

const EngineServices& _engine() {
  // The engine is linked into the program: its defaults and its settings file are the ones
  // the running loop uses.
  static const EngineServices services{vorlix_engine_embeddable::DEFAULT_RAP_SETTINGS,
                                       &vorlix_engine_embeddable::load_rap_settings,
                                       &vorlix_engine_embeddable::save_rap_settings};
  return services;
}

namespace {

// The row of `key` in `table`; the table's default row (`fallback`) for any other key.
const Choice& choice_of(const std::vector<Choice>& table, const QString& key, const char* fallback) {
  for (const Choice& c : table)
    if (key == QLatin1String(c.key)) return c;
  // Reached for an unknown key, including the empty one that text_of gives for a missing or
  // non-text value. The returned reference points into a table that lives as long as the program.
  for (const Choice& c : table)
    if (QLatin1String(c.key) == QLatin1String(fallback)) return c;
  return table.front();
}

// A text setting as a key; empty when the value is no text.
QString text_of(const Settings& s, const char* key) {
  auto it = s.find(key);
  return it != s.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// An integer setting as a slider position (the slider bounds it to its range); the default
// when the value is no integer.
int int_of(const Settings& s, const char* key, const Settings& defaults) {
  auto it = s.find(key);
  // The fallback is a lookup in a const object, which must find its key, so every key passed here
  // has to exist in the defaults.
  const Settings& v = it != s.end() && it->is_number_integer() ? *it : defaults[key];
  // An unsigned value is capped before the cast, since one above the signed 64-bit range would
  // turn negative. A stored 3000000000 becomes 2147483647 and the slider ends at its top, not its
  // bottom.
  const long long n = v.is_number_unsigned() ? static_cast<long long>(std::min<std::uint64_t>(v.get<std::uint64_t>(), std::numeric_limits<int>::max()))
                                             : v.get<long long>();
  return static_cast<int>(std::clamp<long long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A switch: true only for a stored true; `absent` when the key is missing.
bool flag_of(const Settings& s, const char* key, bool absent) {
  auto it = s.find(key);
  if (it == s.end()) return absent;
  // A stored 1 or "true" therefore reads as false; `absent` does not apply once the key exists.
  return it->is_boolean() && it->get<bool>();
}

}  // namespace

void RapSettingsDialog::_pick_style(const QString& key) {
  const Choice& c = choice_of(BEAT_STYLES, key, "classic");
  // Taken from the table row, not from the argument, so the key collected later is one of the
  // table's even if the stored one was unknown.
  _style_key = QString::fromUtf8(c.key);
  // Every chip is set, the clicked one too: a checkable button toggles on a click, so clicking the
  // selected chip would otherwise leave the row with none checked.
  for (auto& [k, chip] : _style_chips) chip->setChecked(k == _style_key);
  _style_desc->setText(c.desc);
  if (_drop_box) _drop_box->setVisible(_style_key == QLatin1String("drop"));
}

void RapSettingsDialog::_pick_chop(const QString& key) {
  const Choice& c = choice_of(CHOP_SIZES, key, "normal");
  _chop_key = QString::fromUtf8(c.key);
  for (auto& [k, chip] : _chop_chips) chip->setChecked(k == _chop_key);
  _chop_desc->setText(c.desc);
}

void RapSettingsDialog::_refresh_enabled() {
  // The tempo slider counts only when automatic tempo is off, and the length below only when the
  // loop is not endless.
  _dim(_tempo_box, !_tempo_auto->isChecked());
  _dim(_len_box, !_endless->isChecked());
  const bool any_fx = std::any_of(_fx_boxes.begin(), _fx_boxes.end(), [](const auto& e) { return e.second->isChecked(); });
  _dim(_fx_chance_box, any_fx);
}

void RapSettingsDialog::_load_values(const Settings& s) {
  const Settings& d = _engine->DEFAULT_RAP_SETTINGS;
  _pick_style(text_of(s, "beat_style"));
  _pick_chop(text_of(s, "chop_size"));
  _beat_vol->setValue(int_of(s, "beat_volume", d));
  _tempo_auto->setChecked(flag_of(s, "tempo_auto", d["tempo_auto"].get<bool>()));
  _tempo->setValue(int_of(s, "tempo_bpm", d));
  _repeat->setValue(int_of(s, "repeat_chance", d));
  _gap->setValue(int_of(s, "gap_chance", d));
  _random_order->setChecked(flag_of(s, "random_order", d["random_order"].get<bool>()));
  // The temporary byte array lives until the end of this full statement, so the pointer stays
  // valid during the lookup.
  for (auto& [key, box] : _fx_boxes) box->setChecked(flag_of(s, key.toUtf8().constData(), false));
  _fx_chance->setValue(int_of(s, "fx_chance", d));
  _endless->setChecked(flag_of(s, "endless", d["endless"].get<bool>()));
  _length->setValue(int_of(s, "length_seconds", d));
  _drop_build->setValue(int_of(s, "drop_build_len", d));
  _drop_bars->setValue(int_of(s, "drop_len", d));
  _drop_voice->setChecked(flag_of(s, "drop_voice", false));
  _drop_random->setChecked(flag_of(s, "drop_build_random", true));
  // Has to come last, as it reads the tick boxes set above.
  _refresh_enabled();
}

Settings RapSettingsDialog::_collect() const {
  // Starting from a copy of the defaults keeps their member order and gives any key without a
  // control its default value.
  Settings m = _engine->DEFAULT_RAP_SETTINGS;
  m["beat_style"] = _style_key.toStdString();
  m["beat_volume"] = _beat_vol->value();
  m["tempo_auto"] = _tempo_auto->isChecked();
  m["tempo_bpm"] = _tempo->value();
  m["chop_size"] = _chop_key.toStdString();
  m["repeat_chance"] = _repeat->value();
  m["gap_chance"] = _gap->value();
  m["random_order"] = _random_order->isChecked();
  m["fx_chance"] = _fx_chance->value();
  m["endless"] = _endless->isChecked();
  m["length_seconds"] = _length->value();
  m["drop_build_len"] = _drop_build->value();
  m["drop_len"] = _drop_bars->value();
  m["drop_voice"] = _drop_voice->isChecked();
  m["drop_build_random"] = _drop_random->isChecked();
  for (const auto& [key, box] : _fx_boxes) m[key.toStdString()] = box->isChecked();
  return m;
}

// Changes the controls only; the settings file stays as it is until Save.
void RapSettingsDialog::_reset_defaults() { _load_values(_engine->DEFAULT_RAP_SETTINGS); }

void RapSettingsDialog::_save() {
  _stop_preview();
  std::string why;
  // On failure the dialog stays open with the user's choices intact, so Save can be tried again;
  // the preview has been stopped either way.
  if (_engine->save_rap_settings(_collect(), &why)) {
    accept();
    return;
  }
  vorlix_gui_qt::show_window_settings_not_saved(this, QStringLiteral("rap_settings.json"), why);
}

}  // namespace vorlix::beatloom_settings_qt
