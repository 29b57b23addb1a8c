// Save of the hotkey editor: the checks in their order (open conflicts, refused keys,
// duplicates, unset Capture/Play), then the layout, the profile files and hotkeys.json.
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QTimer>

#include "app/palette.h"
#include "common/json_file.h"
#include "common/print_line.h"
#include "common/pyformat.h"
#include "dialogs/hotkey_editor/hotkey_editor_dialog.h"
#include "engine/hotkeys/hotkey_config.h"

namespace vorlix::hotkey_editor_qt {

namespace fs = std::filesystem;

namespace {

using common::print_line;

constexpr const char* kKeysReplaced =
    "Your hotkeys were replaced by a backup import or a reset while this editor was open, so the keys shown "
    "here were not saved.\n\nClose the editor and open it again to edit the hotkeys now in force.";

bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// A file whose owner may not write it counts as read-only and is left alone.
bool read_only(const fs::path& p) {
  std::error_code ec;
  const fs::perms perms = fs::status(p, ec).permissions();
  return ec || (perms & fs::perms::owner_write) == fs::perms::none;
}

}  // namespace

fs::path default_profile_path(int profile_num) {
  const fs::path dir = hotkey_config::APPDIR() / "profiles";
  const std::string stem = "profile_" + std::to_string(profile_num);
  const fs::path pending = dir / (stem + "_new.json");
  return file_exists(pending) ? pending : dir / (stem + ".json");
}

int default_active_profile() {
  const std::optional<std::string> text =
      common::read_file(hotkey_config::APPDIR() / "active_profile.txt", nullptr, common::kMaxValueFileBytes);
  const std::optional<long long> n = text ? common::parse_int(common::strip(*text)) : std::nullopt;
  return n && *n >= 1 && *n <= 9 ? static_cast<int>(*n) : 1;
}

json double_bindings(const json& hotkeys) {
  json report = json::object();
  if (!hotkeys.is_object()) return report;
  // Canonical key -> actions on it, in the order the keys were first met; found by a keyed
  // hash, so a map of many entries costs no search per entry.
  std::vector<std::pair<std::string, json>> groups;
  std::unordered_map<std::string, std::size_t, common::NameHash, std::equal_to<>> group_of;
  for (const auto& [action, key] : hotkeys.items()) {
    if (!key.is_string() || key.get<std::string>().empty()) continue;
    std::string canonical = hotkey_config::normalize_hotkey(key.get<std::string>());
    const auto [at, added] = group_of.emplace(canonical, groups.size());
    if (added) groups.emplace_back(std::move(canonical), json::array());
    groups[at->second].second.push_back(action);
  }
  for (auto& [key, actions] : groups) {
    if (actions.size() < 2) continue;
    if (actions.size() == 2 &&
        hotkey_config::may_share_key(actions[0].get<std::string>(), actions[1].get<std::string>()))
      continue;
    common::add_new_member(report, std::move(key), std::move(actions));
  }
  return report;
}

std::vector<std::string> double_binding_lines(const json& hotkeys) {
  std::vector<std::string> lines;
  const json report = double_bindings(hotkeys);
  for (const auto& [key, actions] : report.items()) {
    std::string names;
    for (const json& a : actions) {
      if (!names.empty()) names += ", ";
      names += hotkey_config::get_action_label(a.get<std::string>());
    }
    lines.push_back("[HOTKEYS] " + hotkey_config::format_hotkey_display(key) + " is bound twice: " + names);
  }
  return lines;
}

QString HotkeyEditorDialog::_shared_clash(const QString& action, const QString& key) const {
  if (action != QLatin1String("profile_switch") || key.isEmpty()) return {};
  const auto path_of = profiles_.get_profile_path ? profiles_.get_profile_path : default_profile_path;
  const int active = profiles_.active_profile ? profiles_.active_profile() : default_active_profile();
  const bool whole_map = apply_all_cb->isChecked();
  const std::string target = hotkey_config::normalize_hotkey(key.toStdString());
  for (int n = 1; n <= 9; ++n) {
    if (n == active) continue;
    // Every other profile's map in force with this key shared, whether it has a file or not;
    // a file that Save gives the whole map has nothing bound twice.
    const fs::path file = path_of(n);
    json own = nullptr;
    if (file_exists(file)) {
      const common::JsonReadResult read = common::read_json_file(file);
      if (read.value && read.value->is_object()) {
        if (whole_map && !read_only(file)) continue;
        own = read.value->value("hotkeys", json(nullptr));
      }
    }
    const json map = hotkey_config::map_in_force(own, json(target), _defaults());
    for (const auto& [other, other_key] : map.items()) {
      if (other == "profile_switch" || !other_key.is_string() || other_key.get<std::string>() != target) continue;
      if (hotkey_config::may_share_key(other, "profile_switch")) continue;
      return QString::fromStdString(hotkey_config::format_hotkey_display(key.toStdString())) +
             QStringLiteral(" is already used by ") +
             QString::fromStdString(hotkey_config::get_action_label(other)) + QStringLiteral(" in Profile %1").arg(n);
    }
  }
  return {};
}

bool default_write_profile(const fs::path& file, const json& profile, std::string* error) {
  return common::write_json_file(file, profile, error);
}

void show_error_dialog(QWidget* parent, const QString& title, const QString& message, const QStringList& items) {
  popup_kit::NoticeArgs args;
  args.items = items;
  args.heading = QStringLiteral("What to fix");
  popup_kit::critical(parent, title, message, args);
}

bool show_warning_dialog(QWidget* parent, const QString& title, const QString& message, const QStringList& items) {
  popup_kit::NoticeOptions opts;
  opts.accent = QStringLiteral("amber");
  opts.buttons = {QStringLiteral("Go Back"), QStringLiteral("Save Anyway")};
  opts.items = items;
  opts.heading = QStringLiteral("Not configured");
  opts.default_index = 0;
  popup_kit::NoticeDialog dlg(
      parent, title, message + QStringLiteral("\n\nThese hotkeys will be disabled. You can configure them later."), opts);
  QObject::connect(dlg.buttons[0], &QPushButton::clicked, &dlg, &QDialog::reject);
  QObject::connect(dlg.buttons[1], &QPushButton::clicked, &dlg, &QDialog::accept);
  return dlg.exec() == QDialog::Accepted;
}

void show_duplicate_dialog(QWidget* parent, const QString& key, const QStringList& actions,
                           const std::map<QString, QString>& action_labels) {
  QStringList names;
  for (const QString& a : actions) {
    auto it = action_labels.find(a);
    names << (it == action_labels.end() ? a : it->second);
  }
  popup_kit::NoticeArgs args;
  args.items = names;
  args.heading = QStringLiteral("Conflicting actions");
  popup_kit::warning(parent, QStringLiteral("Duplicate Hotkey"),
                     QStringLiteral("The hotkey '") + key +
                         QStringLiteral("' is assigned to multiple actions.\n\nPlease edit the hotkeys so each action "
                                        "has a unique key."),
                     args);
}

std::pair<bool, json> HotkeyEditorDialog::check_for_duplicate_hotkeys(const json& new_hotkeys) const {
  json report = double_bindings(new_hotkeys);
  return {!report.empty(), report};
}

void HotkeyEditorDialog::save_changes() {
  if (profiles_.save_refused)
    if (const std::optional<QString> why = profiles_.save_refused()) {
      popup_kit::warning(this, QStringLiteral("Not Saved"), *why);
      return;
    }
  // Keys read before the data folder was replaced would put the old ones back over what came
  // in: Save can never write them, so the sentence sends the user to the keys in force.
  if (!common::data_folder::current(read_at_)) {
    popup_kit::warning(this, QStringLiteral("Not Saved"), QString::fromLatin1(kKeysReplaced));
    return;
  }
  try {
    // 1. An open conflict blocks saving; the status line says so.
    for (const auto& [action, row] : hotkey_rows) {
      if (!row->pending) continue;
      scroll->ensureWidgetVisible(row);
      _update_state();
      return;
    }

    // 2-3. Every assigned key is checked before any is reported.
    json new_hotkeys = json::object();
    QStringList errors;
    for (const auto& [action, row] : hotkey_rows) {
      const QString key = row->get_value();
      if (key.isEmpty()) continue;
      const auto [ok, message] = hotkey_config::validate_hotkey(json(key.toStdString()));
      if (!ok) errors << row->label + QStringLiteral(": ") + QString::fromStdString(message);
      else new_hotkeys[row->action.toStdString()] = key.toStdString();
    }
    if (!errors.isEmpty()) {
      show_error_dialog(this, QStringLiteral("Validation Errors"), QStringLiteral("Please fix the following errors:"),
                        errors);
      return;
    }

    // 4. One notice per duplicated key.
    const auto [duplicated, report] = check_for_duplicate_hotkeys(new_hotkeys);
    if (duplicated) {
      std::map<QString, QString> labels;
      for (const auto& [action, row] : hotkey_rows) labels[row->action] = row->label;
      for (const auto& [key, actions] : report.items()) {
        QStringList names;
        for (const json& a : actions) names << QString::fromStdString(a.get<std::string>());
        show_duplicate_dialog(this, QString::fromStdString(key).toUpper(), names, labels);
      }
      return;
    }

    // The shared profile-switch key, against the maps of the other profiles it goes to.
    if (new_hotkeys.contains("profile_switch")) {
      const QString clash = _shared_clash(QStringLiteral("profile_switch"),
                                          QString::fromStdString(new_hotkeys["profile_switch"].get<std::string>()));
      if (!clash.isEmpty()) {
        popup_kit::warning(this, QStringLiteral("Duplicate Hotkey"),
                           clash + QStringLiteral(".\n\nThe Profile Switch key is shared by all profiles: choose a "
                                                  "key no profile uses, or tick \"Apply to all profiles\"."));
        return;
      }
    }

    // 5. Capture and Play may stay unset only when the user says so.
    QStringList missing;
    for (const char* essential : {"capture", "play"}) {
      HotkeyRow* row = row_for(QLatin1String(essential));
      if (row && !new_hotkeys.contains(essential)) missing << row->label;
    }
    if (!missing.isEmpty() &&
        !show_warning_dialog(this, QStringLiteral("Essential Hotkeys Not Set"),
                             QStringLiteral("These hotkeys are needed to capture and play clips:"), missing))
      return;

    // 6. Unassigned actions are written as "", so they stay unassigned when read back.
    for (const auto& [action, row] : hotkey_rows) {
      const std::string name = row->action.toStdString();
      if (!new_hotkeys.contains(name)) new_hotkeys[name] = "";
    }

    // 7-9. A layout that cannot be written is reported by the model and does not stop the
    // save; a profile file or hotkeys.json that cannot be written makes it a failed one.
    // All three in the state the keys were read at: a change of the whole folder waits for
    // them, and one that came while the questions above were open refuses them.
    const common::data_folder::WriteLease lease(read_at_);
    if (!lease.ok()) {
      popup_kit::warning(this, QStringLiteral("Not Saved"), QString::fromLatin1(kKeysReplaced));
      return;
    }
    hotkey_config::save_keyboard_layout(json(current_layout.toStdString()), read_at_);
    const bool profiles_ok = _save_profiles(new_hotkeys);
    const bool hotkeys_ok = hotkey_config::save_hotkeys(new_hotkeys, read_at_);

    if (profiles_ok && hotkeys_ok) {
      _saved = true;
      status_label->setText(QStringLiteral("Saved"));
      status_label->setStyleSheet(
          QStringLiteral("color: %1; font-size: 11px;").arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN)));
      // Unless a Cancel or a close has ended it meanwhile (accepted all the same).
      QTimer::singleShot(600, this, [this] {
        if (isVisible()) accept();
      });
      return;
    }
  } catch (const std::exception& e) {
    print_line(std::string("Failed to save hotkeys: ") + e.what());
  }
  status_label->setText(QStringLiteral("Save failed"));
  status_label->setStyleSheet(QStringLiteral("color: #ff6b6b; font-size: 11px;"));
}

void HotkeyEditorDialog::done(int result) {
  popup_kit::SheetFrame<QDialog>::done(_saved ? QDialog::Accepted : result);
}

bool HotkeyEditorDialog::_save_profiles(const json& new_hotkeys) {
  const fs::path dir = hotkey_config::APPDIR() / "profiles";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return true;
  const auto path_of = profiles_.get_profile_path ? profiles_.get_profile_path : default_profile_path;
  const auto write = profiles_.write_profile ? profiles_.write_profile : default_write_profile;
  const bool whole_map = apply_all_cb->isChecked();
  json profile_switch = "'";
  if (row_for(QStringLiteral("profile_switch"))) profile_switch = new_hotkeys.value("profile_switch", json(""));

  bool all_written = true;
  for (int n = 1; n <= 9; ++n) {
    const fs::path file = path_of(n);
    // A file that is missing, unreadable, not a JSON object or read-only is left as it is.
    if (!file_exists(file) || read_only(file)) continue;
    common::JsonReadResult read = common::read_json_file(file);
    if (!read.value || !read.value->is_object()) continue;
    json data = std::move(*read.value);
    if (whole_map) {
      data["hotkeys"] = new_hotkeys;
    } else {
      if (!data.contains("hotkeys")) data["hotkeys"] = json::object();
      if (!data["hotkeys"].is_object()) continue;
      data["hotkeys"]["profile_switch"] = profile_switch;
    }
    std::string error;
    if (!write(file, data, &error)) {
      print_line("Failed to save hotkeys to profile " + std::to_string(n) + ": " + error);
      all_written = false;
    }
  }
  return all_written;
}

}  // namespace vorlix::hotkey_editor_qt
