#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/data_folder_state.h"
#include "common/print_line.h"
#include "common/private_files.h"
#include "dialogs/effect_settings/wobble_settings_qt.h"
#include "engine/setting_checks.h"
#include "platform/app_data_dir.h"

namespace vorlix::wobble_settings_qt {

namespace fs = std::filesystem;

std::optional<fs::path> APPDIR() { return platform::app_data_dir(); }

std::optional<fs::path> CFG_PATH() {
  auto dir = APPDIR();
  if (!dir) return std::nullopt;
  return *dir / "wobble_settings.json";
}

const Settings& DEFAULT_SETTINGS() {
  static const Settings* d = new Settings{{"wobble_rate_hz", 5.0}, {"wobble_depth", 4.5}};
  return *d;
}

Settings load_wobble_settings() {
  Settings out = DEFAULT_SETTINGS();
  const auto path = CFG_PATH();
  if (!path) return out;
  const common::JsonReadResult r = common::read_json_file(*path);
  if (!r.value || !r.value->is_object()) return out;
  for (const auto& [key, value] : r.value->items()) out[key] = value;
  // Held to the sliders' ranges as the engine's own reading holds them.
  for (const std::string& line : vorlix_engine_embeddable::hold_to_rules(out, vorlix_engine_embeddable::wobble_settings_rules()))
    common::print_line(line);
  return out;
}

std::string wobble_settings_text(const Settings& settings) {
  const std::string lf = settings.dump(2, ' ', true);  // strict: bad UTF-8 throws
  std::string text;
  text.reserve(lf.size() + lf.size() / 8);
  for (char c : lf) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

bool save_wobble_settings(const Settings& settings, std::string* error) {
  const auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  const auto path = CFG_PATH();
  if (!path) return fail("the data folder cannot be found");
  // A backup import brings no effect settings: what the dialog read stays valid across it,
  // and only the swap itself holds the write off.
  const common::data_folder::WriteLease lease(common::data_folder::generation());
  if (!lease.ok()) return fail(common::data_folder::kBeingReplaced);
  std::error_code ec;
  common::create_private_folders(path->parent_path(), ec);
  if (ec) return fail("cannot create " + path->parent_path().string() + ": " + ec.message());
  std::string text;
  try {
    text = wobble_settings_text(settings);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // A rename replaces a read-only file as readily as any other: refuse it here, as a write in
  // place would. The owner's write bit counts, so that the refusal holds for every user.
  struct stat st {};
  if (::stat(path->c_str(), &st) == 0 && (!(st.st_mode & S_IWUSR) || ::access(path->c_str(), W_OK) != 0))
    return fail(path->string() + " is read-only");
  return common::write_file_atomic(*path, text, error);
}

}  // namespace vorlix::wobble_settings_qt
