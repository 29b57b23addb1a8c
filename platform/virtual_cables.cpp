// The cable setup's steps on a sound server and the user's files, its removal, its status,
// and the reconnect that makes PortAudio see the new names.
#include "platform/virtual_cables.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "common/json_file.h"

namespace vorlix::platform::virtual_cables {

namespace fs = std::filesystem;

namespace {

const std::string BACKUP_SUFFIX = ".vorlix-backup";

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

bool ours(const ServerModule& m) { return m.argument.find(OWNER_PROPERTY + "=") != std::string::npos; }
bool our_listen_loopback(const ServerModule& m) {
  return m.name == "module-loopback" && m.argument.find(OWNER_PROPERTY + "=listen") != std::string::npos;
}

void check_method(const std::string& method) {
  if (method != "ab" && method != "wasapi") throw CableError("Unknown capture method '" + method + "'");
}

// The file itself when `path` is a symbolic link, so that a linked dotfile is changed where
// it lives instead of being replaced by a plain file.
fs::path real_file(const fs::path& path) {
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    fs::path target = fs::read_symlink(path, ec);
    if (!ec) return target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

std::optional<std::string> read_if_there(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    if (ec && ec != std::errc::no_such_file_or_directory)
      throw CableError("Could not read " + path.string() + ": " + ec.message());
    return std::nullopt;
  }
  std::string error;
  auto text = common::read_file(path, &error);
  if (!text) throw CableError("Could not read " + path.string() + ": " + error);
  return text;
}

void write_whole(const fs::path& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) throw CableError("Could not create the folder " + path.parent_path().string() + ": " + ec.message());
  std::string error;
  // The sound system's own configuration files, readable as such files usually are.
  if (!common::write_file_atomic(path, text, &error, common::kSharedFileMode)) throw CableError("Could not write " + error);
}

void delete_file(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) throw CableError("Could not delete " + path.string() + ": " + ec.message());
}

// The folders above `file` that do not exist yet, deepest first, up to `root` (not included).
std::vector<fs::path> missing_folders(const fs::path& file, const fs::path& root) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::path dir = file.parent_path(); !dir.empty() && dir != root && dir != dir.parent_path();
       dir = dir.parent_path()) {
    if (fs::exists(dir, ec)) break;
    out.push_back(dir);
  }
  return out;
}

// A damaged block's error names the file it is in.
[[noreturn]] void rethrow_for(const fs::path& file, const CableError& e) {
  std::string text = e.what();
  const std::string vague = "in this file";
  if (auto at = text.find(vague); at != std::string::npos) text.replace(at, vague.size(), "in " + file.string());
  throw CableError(text);
}

// Puts our block into a file shared with the user, keeping a copy of the user's own version
// beside it the first time; the folders made for it are recorded in the block.
void put_block(const fs::path& where, const std::string& body, const std::string& created_with,
               const fs::path& root) {
  const fs::path file = real_file(where);
  auto text = read_if_there(file);
  std::string updated;
  try {
    updated = with_block(text, body, created_with, missing_folders(file, root));
  } catch (const CableError& e) {
    rethrow_for(file, e);
  }
  if (text && !has_block(*text)) write_whole(fs::path(file.string() + BACKUP_SUFFIX), *text);
  if (text && updated == *text) return;
  write_whole(file, updated);
}

// Deletes the folders a setup recorded as its own once they are empty, deepest first; a
// folder that holds anything stays.
void delete_empty_folders(std::vector<fs::path> folders, Removal& out) {
  std::sort(folders.begin(), folders.end(),
            [](const fs::path& a, const fs::path& b) { return a.string().size() > b.string().size(); });
  for (const fs::path& dir : folders) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(dir, ec)) || !fs::is_empty(dir, ec) || ec) continue;
    if (fs::remove(dir, ec))
      out.done.push_back("Deleted the empty folder " + dir.string());
    else if (ec)
      out.errors.push_back("Could not delete the folder " + dir.string() + ": " + ec.message());
  }
}

// Takes our block out again and deletes a file that only we wrote; the folders that were made
// for it are added to `folders`.
void take_block(const fs::path& where, Removal& out, std::vector<fs::path>& folders) {
  const fs::path file = real_file(where);
  auto text = read_if_there(file);
  bool there = false;
  try {
    there = text && has_block(*text);
  } catch (const CableError& e) {
    rethrow_for(file, e);
  }
  if (!there) return;
  for (const fs::path& f : recorded_folders(*text)) folders.push_back(f);
  auto rest = without_block(*text);
  if (rest) {
    write_whole(file, *rest);
    out.done.push_back("Took the Vorlix lines out of " + file.string() + " (your own lines are kept)");
  } else {
    delete_file(file);
    out.done.push_back("Deleted " + file.string() + " (Vorlix had created it)");
  }
  const fs::path backup(file.string() + BACKUP_SUFFIX);
  std::error_code ec;
  if (fs::exists(backup, ec)) {
    delete_file(backup);
    out.done.push_back("Deleted the backup copy " + backup.string());
  }
}

bool file_has_block(const fs::path& where) {
  try {
    auto text = read_if_there(real_file(where));
    return text && has_block(*text);
  } catch (const CableError&) {
    return false;
  }
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : ", ") + ("\"" + s + "\"");
  return out;
}

}  // namespace

bool CableStatus::ready() const {
  if (!server_reachable) return false;
  for (const auto& [name, there] : sinks)
    if (!there) return false;
  for (const auto& [name, there] : sources)
    if (!there) return false;
  for (const auto& [name, there] : alsa_defined)
    if (!there) return false;
  return !sinks.empty();
}

CableLayer::CableLayer(std::shared_ptr<CableServer> server, Paths paths, AlsaNameCheck alsa_check,
                       DeviceNameLister lister)
    : server_(std::move(server)), paths_(std::move(paths)), alsa_check_(std::move(alsa_check)), lister_(std::move(lister)) {}

Plan CableLayer::plan(const std::string& method) {
  Plan p;
  for (const Cable& c : cables_for(method)) {
    p.sinks.push_back(c.input_name);
    p.sources.push_back(c.output_name);
  }
  p.listen_loopback = method == "ab";
  p.alsa_file = alsa_user_file(paths_);
  bool pipewire = false;
  try {
    pipewire = server_->is_pipewire();
  } catch (const std::exception&) {
  }
  p.login_file = pipewire ? pipewire_dropin_file(paths_) : pulse_default_pa_file(paths_);
  return p;
}

CableStatus CableLayer::status(const std::string& method) {
  CableStatus st;
  const auto names = alsa_names_for(method);
  for (const Cable& c : cables_for(method)) {
    st.sinks[c.sink] = false;
    st.sources[c.source] = false;
  }
  for (const auto& n : names) st.alsa_defined[n] = false;
  try {
    st.pipewire = server_->is_pipewire();
    const auto sinks = server_->sink_names();
    for (auto& [sink, there] : st.sinks) there = contains(sinks, sink);
    const auto sources = server_->source_names();
    for (auto& [source, there] : st.sources) there = contains(sources, source);
    const auto modules = server_->modules();
    st.listen_loopback = std::any_of(modules.begin(), modules.end(), our_listen_loopback);
    st.server_reachable = true;
  } catch (const std::exception& e) {
    st.server_error = e.what();
  }
  try {
    const auto defined = alsa_check_ ? alsa_check_(names) : std::set<std::string>{};
    for (auto& [n, there] : st.alsa_defined) there = defined.count(n) > 0;
  } catch (const std::exception&) {
  }
  if (lister_) {
    try {
      const auto listed = lister_();
      std::map<std::string, bool> out;
      for (const auto& n : names) out[n] = contains(listed, n);
      st.listed = out;
    } catch (const std::exception&) {
    }
  }
  std::error_code ec;
  const bool dropin = fs::exists(pipewire_dropin_file(paths_), ec);
  const bool script = file_has_block(pulse_default_pa_file(paths_));
  st.persistent = st.server_reachable ? (st.pipewire ? dropin : script) : (dropin || script);
  return st;
}

void CableLayer::write_files(const std::string& method, bool pipewire) {
  put_block(alsa_user_file(paths_), alsa_entries(method), "", paths_.home);
  if (pipewire) {
    // A drop-in written before keeps the folders it recorded.
    const fs::path dropin = pipewire_dropin_file(paths_);
    auto folders = missing_folders(dropin, paths_.home);
    if (auto before = read_if_there(dropin))
      for (const fs::path& f : recorded_folders(*before)) folders.push_back(f);
    write_whole(dropin, pipewire_dropin_text(method, folders));
  } else {
    put_block(pulse_default_pa_file(paths_), pulse_script_lines(method),
              ".include " + paths_.system_default_pa.string() + "\n", paths_.home);
  }
}

namespace {

// Unloads a module; a failure counts as an error only while the server still lists the
// module (a loopback whose source went away ends itself). Throws when the server cannot be
// asked.
void unload_unless_gone(CableServer& server, unsigned index, std::vector<std::string>& errors) {
  try {
    server.unload_module(index);
  } catch (const std::exception& e) {
    const auto now = server.modules();
    if (std::any_of(now.begin(), now.end(), [&](const ServerModule& m) { return m.index == index; }))
      errors.push_back(e.what());
  }
}

// Throws CableError with every error, joined, when there is any.
void throw_if_any(const std::vector<std::string>& errors) {
  if (errors.empty()) return;
  std::string text;
  for (const auto& e : errors) text += (text.empty() ? "" : "; ") + e;
  throw CableError(text);
}

// What one setup changed, so that a failure later in it takes back exactly that: the modules
// it loaded, the files it wrote (with what they held before) and the folders it created.
// What an earlier setup made is left alone.
class Attempt {
 public:
  explicit Attempt(CableServer& server) : server_(server) {}

  unsigned load(const std::string& name, const std::string& argument) {
    const unsigned index = server_.load_module(name, argument);
    loaded_.push_back(index);
    return index;
  }

  // Remembers a file (and the folders above it, up to `root`) before it is written.
  void keep(const fs::path& file, const fs::path& root) {
    files_.emplace_back(file, read_if_there(file));
    for (const fs::path& dir : missing_folders(file, root)) new_dirs_.push_back(dir);  // deepest first
  }

  // Throws CableError with every step that could not be taken back.
  void undo() {
    std::vector<std::string> errors;
    for (auto it = loaded_.rbegin(); it != loaded_.rend(); ++it) {
      try {
        unload_unless_gone(server_, *it, errors);
      } catch (const std::exception& e) {
        errors.push_back(e.what());
      }
    }
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
      try {
        std::error_code ec;
        if (it->second)
          write_whole(it->first, *it->second);
        else if (fs::exists(fs::symlink_status(it->first, ec)))
          delete_file(it->first);
      } catch (const std::exception& e) {
        errors.push_back(e.what());
      }
    }
    for (const fs::path& dir : new_dirs_) {
      std::error_code ec;
      fs::remove(dir, ec);  // only when empty: a folder that got files of others stays
    }
    throw_if_any(errors);
  }

 private:
  CableServer& server_;
  std::vector<unsigned> loaded_;
  std::vector<std::pair<fs::path, std::optional<std::string>>> files_;
  std::vector<fs::path> new_dirs_;
};

}  // namespace

void CableLayer::setup(const std::string& method) {
  check_method(method);
  if (!alsa_pulse_plugin(paths_))
    throw CableError(
        "The ALSA pulse plugin is missing (Debian package libasound2-plugins): without it the audio library "
        "cannot reach the cables. Install it, then try again.");
  // A setup of the base cable keeps a second cable that an earlier setup made.
  std::string scope = method;
  if (method != "ab") {
    try {
      auto text = read_if_there(real_file(alsa_user_file(paths_)));
      if (text && has_block(*text) && text->find("\"" + SINK_CABLE_B + "\"") != std::string::npos) scope = "ab";
    } catch (const CableError&) {
    }
  }

  bool pipewire = false;
  std::vector<std::string> sinks;
  std::vector<std::string> sources;
  std::vector<ServerModule> modules;
  try {
    pipewire = server_->is_pipewire();
    sinks = server_->sink_names();
    sources = server_->source_names();
    modules = server_->modules();
  } catch (const std::exception& e) {
    throw CableError(e.what());  // nothing was changed yet
  }

  Attempt attempt(*server_);
  try {
    for (const Cable& c : cables_for(method)) {
      if (!contains(sinks, c.sink)) {  // reused, never made twice
        try {
          attempt.load("module-null-sink", null_sink_arguments(c));
        } catch (const std::exception& e) {
          throw CableError("The sound server refused to create \"" + c.input_name + "\": " + e.what());
        }
        if (!contains(server_->sink_names(), c.sink))
          throw CableError("The sound server did not create \"" + c.input_name + "\"");
      }
      if (!contains(sources, c.source)) {
        try {
          attempt.load("module-remap-source", remap_source_arguments(c));
        } catch (const std::exception& e) {
          throw CableError("The sound server refused to create \"" + c.output_name + "\": " + e.what());
        }
        if (!contains(server_->source_names(), c.source))
          throw CableError("The sound server did not create \"" + c.output_name + "\"");
      }
    }
    if (method == "ab" && std::none_of(modules.begin(), modules.end(), our_listen_loopback)) {
      try {
        attempt.load("module-loopback", listen_loopback_arguments());
      } catch (const std::exception& e) {
        throw CableError("The sound server refused to play \"" + CABLE_B_OUTPUT + "\" on the default device: " +
                         e.what());
      }
    }
    for (const fs::path& f : files_written(pipewire)) attempt.keep(f, paths_.home);
    write_files(scope, pipewire);
    if (alsa_check_) {
      const auto names = alsa_names_for(scope);
      const auto defined = alsa_check_(names);
      std::vector<std::string> missing;
      for (const auto& n : names)
        if (!defined.count(n)) missing.push_back(n);
      if (!missing.empty())
        throw CableError("ALSA does not read the new device names (" + joined(missing) + ") from " +
                         alsa_user_file(paths_).string() + " (is ALSA_CONFIG_PATH set?)");
    }
  } catch (const std::exception& e) {
    std::string why = e.what();
    try {
      attempt.undo();
    } catch (const std::exception& undo) {
      why += "; undoing the setup failed too: " + std::string(undo.what());
    }
    throw CableError(why);
  }
}

std::vector<fs::path> CableLayer::files_written(bool pipewire) const {
  const fs::path alsa = real_file(alsa_user_file(paths_));
  std::vector<fs::path> out{alsa, fs::path(alsa.string() + BACKUP_SUFFIX)};
  if (pipewire) {
    out.push_back(pipewire_dropin_file(paths_));
  } else {
    const fs::path pa = real_file(pulse_default_pa_file(paths_));
    out.push_back(pa);
    out.push_back(fs::path(pa.string() + BACKUP_SUFFIX));
  }
  return out;
}

namespace {

// A module of ours as the user knows it: the device it made, or the loopback.
std::string module_text(const ServerModule& m) {
  const std::string key = OWNER_PROPERTY + "=";
  const auto at = m.argument.find(key);
  std::string owner = m.argument.substr(at + key.size());
  owner = owner.substr(0, owner.find_first_of(" '\""));
  for (const Cable& c : cables_for("ab")) {
    if (owner == c.sink) return "the playback device \"" + c.input_name + "\"";
    if (owner == c.source) return "the recording device \"" + c.output_name + "\"";
  }
  if (owner == "listen") return "the loopback that played \"" + CABLE_B_OUTPUT + "\" on your default device";
  return m.name + " " + std::to_string(m.index);
}

}  // namespace

Removal CableLayer::remove() {
  Removal out;
  try {
    // Newest first: the listening loopback goes before the sink it listens to (a loopback
    // whose source goes away ends itself, and is then no error).
    auto mods = server_->modules();
    std::sort(mods.begin(), mods.end(), [](const ServerModule& a, const ServerModule& b) { return a.index > b.index; });
    for (const ServerModule& m : mods) {
      if (!ours(m)) continue;
      const auto failed = out.errors.size();
      unload_unless_gone(*server_, m.index, out.errors);
      if (out.errors.size() == failed) out.done.push_back("Removed " + module_text(m) + " from the sound server");
    }
  } catch (const std::exception& e) {
    out.errors.push_back(e.what());
  }
  const fs::path dot = paths_.home / ".asoundrc";
  const fs::path xdg = paths_.config_home / "alsa" / "asoundrc";
  // Gone once every file is: one file's folder can hold another's.
  std::vector<fs::path> folders;
  for (const fs::path& f : {dot, xdg, pulse_default_pa_file(paths_)}) {
    try {
      take_block(f, out, folders);
    } catch (const std::exception& e) {
      out.errors.push_back(e.what());
    }
  }
  try {
    const fs::path dropin = pipewire_dropin_file(paths_);
    std::error_code ec;
    if (fs::exists(dropin, ec)) {
      const auto text = read_if_there(dropin);
      delete_file(dropin);
      out.done.push_back("Deleted " + dropin.string());
      if (text)
        for (const fs::path& f : recorded_folders(*text)) folders.push_back(f);
    }
  } catch (const std::exception& e) {
    out.errors.push_back(e.what());
  }
  delete_empty_folders(std::move(folders), out);
  return out;
}

void HookReconnect::reconnect(const std::vector<std::string>& expected) {
  const bool ran = hooks_.engine_running && hooks_.engine_running();
  auto start_engine_again = [&]() -> std::optional<std::string> {
    if (!ran || !hooks_.start_engine) return std::nullopt;
    try {
      return hooks_.start_engine();
    } catch (const std::exception& e) {
      return std::string(e.what());
    } catch (...) {
      return std::string("unknown error");
    }
  };
  if (ran && hooks_.stop_engine) {
    try {
      hooks_.stop_engine();
    } catch (const std::exception& e) {
      throw CableError(std::string("Could not stop the engine: ") + e.what());
    }
  }
  if (hooks_.shutdown_audio_library && !hooks_.shutdown_audio_library()) {
    // The library still runs as before: the engine can go on on the old device list.
    auto engine = start_engine_again();
    throw CableError("Could not shut the audio library down (a stream is still busy); try again in a moment" +
                     (engine ? "; the engine did not start again: " + *engine : std::string()));
  }
  free_alsa_configuration_cache();
  if (hooks_.start_audio_library && !hooks_.start_audio_library())
    throw CableError("The audio library (PortAudio) did not start again");
  if (hooks_.rescan_devices) hooks_.rescan_devices();
  auto engine = start_engine_again();
  if (hooks_.device_names && !expected.empty()) {
    std::vector<std::string> names;
    try {
      names = hooks_.device_names();
    } catch (const std::exception& e) {
      throw CableError(std::string("Could not read the audio devices after the reconnect: ") + e.what());
    }
    std::vector<std::string> missing;
    for (const auto& n : expected)
      if (!contains(names, n)) missing.push_back(n);
    if (!missing.empty())
      throw CableError("The audio library still does not list " + joined(missing) + " after the reconnect");
  }
  if (engine) throw CableError("The engine did not start again: " + *engine);
}

bool listen_loopback_loaded(double timeout_s) {
  try {
    const auto mods = make_pulse_cable_server("", timeout_s)->modules();
    return std::any_of(mods.begin(), mods.end(), our_listen_loopback);
  } catch (const std::exception&) {
    return false;
  }
}

std::shared_ptr<VirtualCables> make_virtual_cables(DeviceNameLister lister) {
  return std::make_shared<CableLayer>(make_pulse_cable_server(), Paths::from_environment(), alsa_defined_names,
                                      std::move(lister));
}

}  // namespace vorlix::platform::virtual_cables
