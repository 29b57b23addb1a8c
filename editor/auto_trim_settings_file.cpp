/*
 * Loads the settings object, picks single values out of it with fallbacks, and merges edited
 * values back into the file. Loading always yields an object, while saving treats an unreadable
 * file as a reason to stop. A save takes the data folder's lease, reads the file again, checks
 * that it may be replaced, merges, and writes last, so each earlier failure leaves the file
 * untouched.
 */
#include "editor/auto_trim_settings_file.h"

#include "common/data_folder_state.h"
#include "common/print_line.h"
#include "common/private_files.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vorlix::auto_trim_settings_qt {

namespace fs = std::filesystem;
using common::json;

namespace {

using common::print_line;

detail::WriteFile& write_step() {
  static detail::WriteFile write;
  return write;
}

bool write_text(const fs::path& path, std::string_view text, std::string* error) {
  // An empty function tests false, which leads to the real writer.
  if (const detail::WriteFile& w = write_step()) return w(path, text, error);
  return common::write_file_atomic(path, text, error);
}

// Why the file as it is now must not be replaced; empty when it may be. A missing file
// may always be made.
std::string refusal(const fs::path& path, const common::JsonReadResult& now) {
  if (now.missing) return {};
  if (!now.value) return "the settings file could not be read (" + now.error + "); it was left as it is";
  if (!now.value->is_object()) return "the settings file does not hold a JSON object; it was left as it is";
  // Replacing a file by renaming needs write permission on its folder only, so the file's own
  // permissions are checked here. The mode bits are tested as well as access(), since access()
  // lets root write to a file whose write bits are all off.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return "the settings file is read-only: " + path.string();
  if (::access(path.c_str(), W_OK) != 0) return "the settings file may not be written: " + path.string();
  return {};
}

}  // namespace

json default_settings() {
  json d = json::object();
  d[THRESHOLD_KEY] = DEFAULT_THRESHOLD_DB;
  d[MODE_KEY] = DEFAULT_MODE;
  d[MIN_GAP_KEY] = DEFAULT_MIN_GAP_MS;
  return d;
}

json load_settings(const fs::path& path) {
  common::JsonReadResult r = common::read_json_file(path);
  if (r.missing) return default_settings();
  if (r.value && r.value->is_object()) return std::move(*r.value);
  print_line("Error loading config: " + (r.value ? std::string("the settings file does not hold a JSON object") : r.error));
  return default_settings();
}

int whole_setting(const json& settings, const char* key, int fallback) {
  auto it = settings.find(key);
  if (it == settings.end() || !it->is_number()) return fallback;
  const double v = it->get<double>();
  // 500.0 passes as 500, while 500.5 takes the fallback.
  if (!std::isfinite(v) || v != std::trunc(v)) return fallback;
  // Limits come before the cast, because casting a double outside int's range is undefined.
  if (v <= INT_MIN) return INT_MIN;
  if (v >= INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

std::string text_setting(const json& settings, const char* key, const std::string& fallback) {
  auto it = settings.find(key);
  if (it == settings.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

bool save_settings(const fs::path& path, json& edited) {
  // Read and written in one whole state of the data folder.
  const common::data_folder::WriteLease lease(common::data_folder::generation());
  // The lease is a local object and so lasts until the function returns, covering the read, the
  // merge and the write.
  if (!lease.ok()) {
    print_line(std::string("Error saving config: ") + common::data_folder::kBeingReplaced);
    return false;
  }
  const common::JsonReadResult now = common::read_json_file(path);
  if (std::string why = refusal(path, now); !why.empty()) {
    print_line("Error saving config: " + why);
    return false;
  }
  json out = now.missing ? edited : *now.value;
  for (const char* key : {THRESHOLD_KEY, MODE_KEY, MIN_GAP_KEY}) {
    // A key absent from the edited object leaves the file's own value alone.
    if (auto it = edited.find(key); it != edited.end()) out[key] = *it;
  }
  out.erase(OLD_SMART_KEY);

  std::error_code ec;
  if (const fs::path folder = path.parent_path(); !folder.empty()) {
    common::create_private_folders(folder, ec);
    if (ec) {
      print_line("Error saving config: cannot create the folder " + folder.string() + ": " + ec.message());
      return false;
    }
  }
  std::string error;
  if (!write_text(path, common::dump_settings_style(out), &error)) {
    print_line("Error saving config: " + error);
    return false;
  }
  // Assigned only after the write succeeded, so after a failure the caller still holds its edits
  // and can try again.
  edited = std::move(out);
  return true;
}

namespace detail {
void set_write_file_for_tests(WriteFile write) { write_step() = std::move(write); }
}  // namespace detail

}  // namespace vorlix::auto_trim_settings_qt
