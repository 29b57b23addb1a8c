#include "main_window/console/backup_archive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/slots/slot_files.h"
#include "platform/registry.h"

namespace vorlix::backup_archive {

namespace {

using json = nlohmann::ordered_json;

detail::SourceOpener& opener() {
  static detail::SourceOpener o;
  return o;
}

std::unique_ptr<std::istream> open_source(const fs::path& path) {
  if (opener()) return opener()(path);
  auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*in) return nullptr;
  return in;
}

bool ends_with_wav(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".wav";
}

// Only a regular file is taken: a link could lead anywhere and a FIFO would never end.
bool is_plain_file(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::regular;
}

bool is_plain_folder(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

// The gain files of the folder's recordings, each while it applies: a gain file older than its
// recording is ignored by the gain rule, and imported as a fresh file it would apply again.
void add_gains(std::vector<Member>& out, const fs::path& folder, const std::string& prefix) {
  namespace eng = vorlix_engine_embeddable;
  if (!is_plain_folder(folder)) return;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::optional<int> slot = gain_file_slot(name);
    if (!slot || !is_plain_file(it->path())) continue;
    // Only a gain that belongs to the recording beside it, by the slot's own rule.
    const eng::SlotFiles files(folder, *slot);
    if (!is_plain_file(files.recording()) || !files.own_gain_percent()) continue;
    out.push_back({prefix + name, it->path()});
  }
}

void add_wavs(std::vector<Member>& out, const fs::path& folder, const std::string& prefix) {
  if (!is_plain_folder(folder)) return;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (ends_with_wav(name) && is_plain_file(it->path())) out.push_back({prefix + name, it->path()});
  }
}

// A member's bytes, read through the opener while libzip writes the archive.
struct FileSource {
  fs::path path;
  std::time_t mtime = 0;
  zip_uint64_t size = 0;
  std::unique_ptr<std::istream> in;
  zip_error_t error{};
  const std::atomic<bool>* stop = nullptr;
};

zip_int64_t file_source(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* src = static_cast<FileSource*>(user);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      errno = 0;
      src->in = open_source(src->path);
      if (!src->in) {
        zip_error_set(&src->error, ZIP_ER_OPEN, errno ? errno : EACCES);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_READ: {
      if (src->stop && src->stop->load()) {
        zip_error_set(&src->error, ZIP_ER_CANCELLED, 0);
        return -1;
      }
      if (!src->in) {
        zip_error_set(&src->error, ZIP_ER_READ, EBADF);
        return -1;
      }
      errno = 0;
      src->in->read(static_cast<char*>(data), static_cast<std::streamsize>(len));
      const std::streamsize got = src->in->gcount();
      if (src->in->bad() || (got == 0 && !src->in->eof())) {
        zip_error_set(&src->error, ZIP_ER_READ, errno ? errno : EIO);
        return -1;
      }
      return got;
    }
    case ZIP_SOURCE_CLOSE:
      src->in.reset();
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = src->size;
      st->mtime = src->mtime;
      st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&src->error, data, len);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&src->error);
      delete src;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&src->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

bool is_ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

std::string zip_message(zip_t* za) { return zip_error_strerror(zip_get_error(za)); }

std::string zip_error_strerror_code(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string why = zip_error_strerror(&e);
  zip_error_fini(&e);
  return why;
}

// Adds `src` (owned by the archive from here on, also when this fails) as `name`, deflated
// at the default level and stamped with `mtime`.
std::optional<std::string> add_member(zip_t* za, const std::string& name, zip_source_t* src, std::time_t mtime) {
  const zip_flags_t enc = is_ascii(name) ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_UTF_8;
  const zip_int64_t idx = zip_file_add(za, name.c_str(), src, enc);
  if (idx < 0) {
    zip_source_free(src);
    return name + ": " + zip_message(za);
  }
  if (zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 6) != 0 ||
      zip_file_set_mtime(za, static_cast<zip_uint64_t>(idx), mtime, 0) != 0)
    return name + ": " + zip_message(za);
  return std::nullopt;
}

std::optional<std::string> add_text(zip_t* za, const std::string& name, const std::string& text) {
  void* copy = std::malloc(text.size() ? text.size() : 1);
  if (!copy) return name + ": out of memory";
  std::memcpy(copy, text.data(), text.size());
  zip_source_t* src = zip_source_buffer(za, copy, text.size(), 1);
  if (!src) {
    std::free(copy);
    return name + ": " + zip_message(za);
  }
  return add_member(za, name, src, std::time(nullptr));
}

std::optional<std::string> add_file(zip_t* za, const Member& m, const std::atomic<bool>* stop) {
  struct stat st {};
  if (::lstat(m.source.c_str(), &st) != 0) return m.source.filename().string() + ": " + std::strerror(errno);
  auto* user = new FileSource{m.source, st.st_mtime, static_cast<zip_uint64_t>(st.st_size), nullptr, {}, stop};
  zip_error_init(&user->error);
  zip_source_t* src = zip_source_function(za, &file_source, user);
  if (!src) {
    zip_error_fini(&user->error);
    delete user;
    return m.name + ": " + zip_message(za);
  }
  return add_member(za, m.name, src, st.st_mtime);
}

}  // namespace

std::string suggested_name(std::time_t now) {
  std::tm t{};
  localtime_r(&now, &t);
  char buf[64];
  std::strftime(buf, sizeof buf, "Vorlix_Backup_%Y-%m-%d_%H%M%S", &t);
  return std::string(buf) + EXTENSION;
}

std::string with_extension(const std::string& path) {
  const std::string ext = EXTENSION;
  if (path.size() >= ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0) return path;
  return path + ext;
}

std::optional<int> gain_file_slot(const std::string& file_name) {
  const std::string head = "slot";
  const std::string tail = vorlix_engine_embeddable::SlotFiles::kGainEnding;
  const std::size_t fixed = head.size() + tail.size();
  if (file_name.size() <= fixed || file_name.size() > fixed + 3) return std::nullopt;
  if (file_name.compare(0, head.size(), head) != 0) return std::nullopt;
  if (file_name.compare(file_name.size() - tail.size(), tail.size(), tail) != 0) return std::nullopt;
  int slot = 0;
  for (std::size_t i = head.size(); i < file_name.size() - tail.size(); ++i) {
    const char c = file_name[i];
    if (c < '0' || c > '9') return std::nullopt;
    slot = slot * 10 + (c - '0');
  }
  return slot;
}

std::vector<Member> collect_members(const fs::path& appdir, const std::function<fs::path(int)>& profile_path) {
  std::vector<Member> out;
  for (const char* name : {"config.json", "hotkeys.json", "keyboard_layout.json"})
    if (is_plain_file(appdir / name)) out.push_back({name, appdir / name});
  const fs::path profiles = appdir / "profiles";
  for (int n = 1; n <= PROFILES_COUNT; ++n) {
    const std::string stem = "profile_" + std::to_string(n);
    // The store's fallback file holds the profile while the usual one is locked; the
    // archive keeps the usual name so that the import finds it.
    const fs::path file = profile_path(n);
    if (is_plain_file(file)) out.push_back({"profiles/" + stem + ".json", file});
    add_wavs(out, profiles / (stem + "_data"), "profiles/" + stem + "_data/");
    add_gains(out, profiles / (stem + "_data"), "profiles/" + stem + "_data/");
    add_wavs(out, profiles / (stem + "_favorites"), "profiles/" + stem + "_favorites/");
  }
  return out;
}

std::string metadata_json(std::chrono::system_clock::time_point when, const std::string& app_version) {
  using namespace std::chrono;
  const auto us = duration_cast<microseconds>(when.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(us / 1000000);
  long frac = static_cast<long>(us % 1000000);
  if (frac < 0) {
    frac += 1000000;
    --secs;
  }
  std::tm t{};
  localtime_r(&secs, &t);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &t);
  std::string date = buf;
  if (frac != 0) {
    char f[16];
    std::snprintf(f, sizeof f, ".%06ld", frac);
    date += f;
  }
  json j;
  j["export_date"] = date;
  j["app_version"] = app_version;
  j["profiles_count"] = PROFILES_COUNT;
  return j.dump(2, ' ', true);
}

std::optional<std::string> stats_json() {
  namespace reg = platform::registry;
  try {
    const reg::KeyResult key = reg::open_key(STATS_KEY);
    if (!key) return std::nullopt;
    json j = json::object();
    for (const char* name : STATS_VALUES) {
      const reg::QueryResult q = key->query_value(name);
      if (!q.ok()) continue;
      if (auto s = q.value.as_string())
        j[name] = *s;
      else if (auto n = q.value.as_number())
        j[name] = *n;
    }
    return j.dump(2, ' ', true);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> write_archive(const fs::path& target, const std::string& metadata,
                                         const std::vector<Member>& members, const std::optional<std::string>& stats,
                                         const std::atomic<bool>* stop) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string tmpl = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return std::string(std::strerror(errno));
  ::close(fd);
  const fs::path tmp = tmpl;
  auto fail = [&tmp](std::string why) -> std::optional<std::string> {
    std::error_code ec;
    fs::remove(tmp, ec);
    return why;
  };

  int zerr = 0;
  zip_t* za = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
  if (!za) return fail(zip_error_strerror_code(zerr));
  std::optional<std::string> err = add_text(za, "metadata.json", metadata);
  for (size_t i = 0; !err && i < members.size(); ++i) err = add_file(za, members[i], stop);
  if (!err && stats) add_text(za, "stats.json", *stats);  // the statistics never fail an export
  if (err) {
    zip_discard(za);
    return fail(*err);
  }
  // libzip reads the sources and compresses here; a source that fails ends it.
  if (zip_close(za) != 0) {
    std::string why = zip_message(za);
    zip_discard(za);
    return fail(why);
  }
  // Stopped after the last read: still no archive.
  if (stop && stop->load()) return fail(zip_error_strerror_code(ZIP_ER_CANCELLED));
  std::error_code ec;
  fs::rename(tmp, target, ec);
  if (ec) return fail(ec.message());
  return std::nullopt;
}

void detail::set_source_opener_for_testing(SourceOpener o) { opener() = std::move(o); }

}  // namespace vorlix::backup_archive
