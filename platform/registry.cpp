#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/json_file.h"
#include "common/private_files.h"
#include "common/pyformat.h"
#include "platform/xdg_dirs.h"
#include "common/print_line.h"

namespace vorlix::platform::registry {

namespace fs = std::filesystem;
using common::json;

const char* type_name(ValueType type) {
  switch (type) {
    case ValueType::REG_SZ: return "REG_SZ";
    case ValueType::REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case ValueType::REG_BINARY: return "REG_BINARY";
    case ValueType::REG_DWORD: return "REG_DWORD";
    case ValueType::REG_QWORD: return "REG_QWORD";
    case ValueType::REG_MULTI_SZ: return "REG_MULTI_SZ";
  }
  return "REG_NONE";
}

Value Value::sz(std::string text) { return Value(ValueType::REG_SZ, std::move(text)); }
Value Value::expand_sz(std::string text) { return Value(ValueType::REG_EXPAND_SZ, std::move(text)); }
Value Value::dword(std::uint32_t number) { return Value(ValueType::REG_DWORD, std::uint64_t{number}); }
Value Value::qword(std::uint64_t number) { return Value(ValueType::REG_QWORD, number); }
Value Value::binary(std::vector<std::uint8_t> bytes) { return Value(ValueType::REG_BINARY, std::move(bytes)); }
Value Value::multi_sz(std::vector<std::string> strings) {
  return Value(ValueType::REG_MULTI_SZ, std::move(strings));
}

std::optional<std::string> Value::as_string() const {
  if (type_ != ValueType::REG_SZ && type_ != ValueType::REG_EXPAND_SZ) return std::nullopt;
  return std::get<std::string>(data_);
}
std::optional<std::uint64_t> Value::as_number() const {
  if (type_ != ValueType::REG_DWORD && type_ != ValueType::REG_QWORD) return std::nullopt;
  return std::get<std::uint64_t>(data_);
}
std::optional<std::vector<std::uint8_t>> Value::as_binary() const {
  if (type_ != ValueType::REG_BINARY) return std::nullopt;
  return std::get<std::vector<std::uint8_t>>(data_);
}
std::optional<std::vector<std::string>> Value::as_multi_string() const {
  if (type_ != ValueType::REG_MULTI_SZ) return std::nullopt;
  return std::get<std::vector<std::string>>(data_);
}

struct KeyAccess {
  static Key make(std::string path) { return Key(std::move(path)); }
};

namespace {

// ---- the store in memory ---------------------------------------------------------------

struct KeyEntry {
  std::string path;   // as first created, parts joined by '\'
  std::string lower;  // the path for matching
  std::vector<NamedValue> values;
};

// The root (path "") is always the first entry.
struct Store {
  std::vector<KeyEntry> keys;
};

Store empty_store() {
  Store s;
  s.keys.push_back(KeyEntry{"", "", {}});
  return s;
}

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

std::string join(const std::vector<std::string>& parts, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  return out;
}

std::string match_form(const std::string& path) {
  auto parts = split_path(path);
  return common::ascii_lower(join(parts, parts.size()));
}

KeyEntry* find_key(Store& s, const std::string& lower) {
  for (auto& k : s.keys)
    if (k.lower == lower) return &k;
  return nullptr;
}

NamedValue* find_value(KeyEntry& k, const std::string& name) {
  std::string lower = common::ascii_lower(name);
  for (auto& v : k.values)
    if (common::ascii_lower(v.name) == lower) return &v;
  return nullptr;
}

// ---- file format -----------------------------------------------------------------------
// {"keys": {"<path>": {"<value name>": {"type": "REG_DWORD", "data": 1}, ...}, ...}}
// REG_SZ/REG_EXPAND_SZ data is a string, REG_DWORD/REG_QWORD a number, REG_BINARY a
// string of hex digits, REG_MULTI_SZ an array of strings.

std::optional<ValueType> type_from_name(const std::string& name) {
  for (ValueType t : {ValueType::REG_SZ, ValueType::REG_EXPAND_SZ, ValueType::REG_BINARY, ValueType::REG_DWORD,
                      ValueType::REG_QWORD, ValueType::REG_MULTI_SZ})
    if (name == type_name(t)) return t;
  return std::nullopt;
}

std::string to_hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> from_hex(const std::string& text) {
  if (text.size() % 2) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> out;
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

json value_to_json(const Value& v) {
  json data;
  switch (v.type()) {
    case ValueType::REG_SZ:
    case ValueType::REG_EXPAND_SZ: data = *v.as_string(); break;
    case ValueType::REG_DWORD:
    case ValueType::REG_QWORD: data = *v.as_number(); break;
    case ValueType::REG_BINARY: data = to_hex(*v.as_binary()); break;
    case ValueType::REG_MULTI_SZ: data = *v.as_multi_string(); break;
  }
  json out = json::object();
  out["type"] = type_name(v.type());
  out["data"] = std::move(data);
  return out;
}

// Throws std::runtime_error with the reason when the entry does not describe a value.
Value value_from_json(const json& j) {
  if (!j.is_object() || !j.contains("type") || !j.contains("data") || !j["type"].is_string())
    throw std::runtime_error("value without type and data");
  auto type = type_from_name(j["type"].get<std::string>());
  if (!type) throw std::runtime_error("unknown value type " + j["type"].get<std::string>());
  const json& d = j["data"];
  switch (*type) {
    case ValueType::REG_SZ:
    case ValueType::REG_EXPAND_SZ:
      if (!d.is_string()) break;
      return *type == ValueType::REG_SZ ? Value::sz(d.get<std::string>()) : Value::expand_sz(d.get<std::string>());
    case ValueType::REG_DWORD:
      if (!d.is_number_unsigned() || d.get<std::uint64_t>() > 0xFFFFFFFFull) break;
      return Value::dword(static_cast<std::uint32_t>(d.get<std::uint64_t>()));
    case ValueType::REG_QWORD:
      if (!d.is_number_unsigned()) break;
      return Value::qword(d.get<std::uint64_t>());
    case ValueType::REG_BINARY:
      if (d.is_string()) {
        if (auto bytes = from_hex(d.get<std::string>())) return Value::binary(std::move(*bytes));
      }
      break;
    case ValueType::REG_MULTI_SZ:
      if (!d.is_array()) break;
      {
        std::vector<std::string> strings;
        for (const auto& s : d) {
          if (!s.is_string()) throw std::runtime_error("REG_MULTI_SZ entry that is not a string");
          strings.push_back(s.get<std::string>());
        }
        return Value::multi_sz(std::move(strings));
      }
  }
  throw std::runtime_error(std::string("bad data for ") + type_name(*type));
}

Store store_from_json(const json& j) {
  if (!j.is_object() || !j.contains("keys") || !j["keys"].is_object())
    throw std::runtime_error("no \"keys\" object");
  Store s = empty_store();
  for (const auto& [path, values] : j["keys"].items()) {
    if (!values.is_object()) throw std::runtime_error("key \"" + path + "\" is not an object");
    std::string lower = match_form(path);
    KeyEntry* k = find_key(s, lower);
    if (k && !lower.empty()) throw std::runtime_error("key \"" + path + "\" appears twice");
    if (!k) {
      auto parts = split_path(path);
      s.keys.push_back(KeyEntry{join(parts, parts.size()), lower, {}});
      k = &s.keys.back();
    }
    for (const auto& [name, v] : values.items()) {
      if (find_value(*k, name)) throw std::runtime_error("value \"" + name + "\" appears twice");
      k->values.push_back(NamedValue{name, value_from_json(v)});
    }
  }
  // A key whose parent is missing (a hand-edited file) gets its parents back.
  for (size_t i = 0; i < s.keys.size(); ++i) {
    auto parts = split_path(s.keys[i].path);
    for (size_t n = 1; n < parts.size(); ++n) {
      std::string prefix = join(parts, n);
      if (!find_key(s, common::ascii_lower(prefix)))
        s.keys.push_back(KeyEntry{prefix, common::ascii_lower(prefix), {}});
    }
  }
  return s;
}

json store_to_json(const Store& s) {
  json keys = json::object();
  for (const auto& k : s.keys) {
    if (k.path.empty() && k.values.empty()) continue;
    json values = json::object();
    for (const auto& v : k.values) values[v.name] = value_to_json(v.value);
    keys[k.path] = std::move(values);
  }
  json out = json::object();
  out["keys"] = std::move(keys);
  return out;
}

// ---- the file --------------------------------------------------------------------------

std::string errno_text() { return std::strerror(errno); }

struct Loaded {
  bool ok = false;
  std::string error;
  Store store;
};

std::mutex g_log_mu;

// Moves a damaged store file aside to "<file>.bad" (or the first free "<file>.bad.N", so
// that an earlier damaged copy is kept too). Runs under the store lock.
void keep_damaged(const fs::path& file, const std::string& why) {
  std::string error;
  std::optional<fs::path> bad = common::keep_aside_as_bad(file, &error);
  std::string line = bad ? "[REGISTRY] " + file.string() + " could not be read (" + why + "); kept as " +
                               bad->string() + ", starting with an empty store"
                         : "[REGISTRY] " + file.string() + " could not be read (" + why +
                               ") and could not be moved aside: " + error;
  std::lock_guard<std::mutex> lock(g_log_mu);
  common::print_error_line(line);
}

enum class Parse { Ok, Missing, Damaged, Unreadable };

// The program keeps a few dozen small values here; a store beyond this is not one it wrote.
constexpr size_t kMaxStoreBytes = 16u << 20;

Parse parse_file(const fs::path& file, Store& out, std::string& why) {
  // Through the one bounded reader: a named pipe or a device in the store's place is
  // refused at once (never waited on) and kept aside like a damaged store; a folder there
  // is the user's and is only reported.
  common::ReadFailure failure = common::ReadFailure::none;
  const std::optional<std::string> text = common::read_file(file, &why, kMaxStoreBytes, &failure);
  if (!text) {
    std::error_code ec;
    switch (failure) {
      case common::ReadFailure::missing: return Parse::Missing;
      case common::ReadFailure::not_regular: return fs::is_directory(file, ec) ? Parse::Unreadable : Parse::Damaged;
      case common::ReadFailure::too_large: return Parse::Damaged;
      default: return Parse::Unreadable;
    }
  }
  try {
    out = store_from_json(common::parse_json_bounded<json>(*text));
    return Parse::Ok;
  } catch (const std::exception& e) {
    why = e.what();
    return Parse::Damaged;
  }
}

// Holds the store's lock file (beside the store) locked for as long as it lives. The
// lock is taken on a descriptor of its own, so it also keeps threads of this process
// apart.
class FileLock {
 public:
  explicit FileLock(const fs::path& store) {
    std::error_code ec;
    common::create_private_folders(store.parent_path(), ec);
    fs::path lock_path = store;
    lock_path += ".lock";
    fd_ = common::open_private_file(lock_path, O_RDWR);
    if (fd_ < 0) {
      error_ = "cannot open lock file " + lock_path.string() + ": " + errno_text();
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      error_ = "cannot lock " + lock_path.string() + ": " + errno_text();
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool ok() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

// Reads the store with the lock held by the caller (`locked`) or without it. Writers
// replace the file atomically, so an unlocked reader sees either the old or the new
// whole file; a damaged file is only moved aside under the lock, after reading it again
// there, so that a writer's good file is never taken for a damaged one.
Loaded load(const fs::path& file, bool locked) {
  Loaded r;
  std::string why;
  Parse p = parse_file(file, r.store, why);
  if (p == Parse::Damaged && !locked) {
    FileLock lock(file);
    if (!lock.ok()) {
      r.error = lock.error();
      return r;
    }
    return load(file, true);
  }
  switch (p) {
    case Parse::Ok: r.ok = true; break;
    case Parse::Missing: r.ok = true; r.store = empty_store(); break;
    case Parse::Damaged:
      keep_damaged(file, why);
      r.ok = true;
      r.store = empty_store();
      break;
    case Parse::Unreadable: r.error = why; break;
  }
  return r;
}

bool save(const fs::path& file, const Store& s, std::string& error) {
  std::string text;
  try {
    text = store_to_json(s).dump(2, ' ', true, json::error_handler_t::strict);
  } catch (const std::exception& e) {
    error = std::string("cannot store the value: ") + e.what();
    return false;
  }
  text += '\n';
  return common::write_file_atomic(file, text, &error);
}

std::optional<fs::path> resolve_file(std::string& error) {
  auto f = store_file();
  if (!f) error = "no home folder for the registry store";
  return f;
}

Status fail(std::string& out, std::string text) {
  out = std::move(text);
  return Status::Error;
}

// Runs `change` on the store under the lock and writes the store back when `change`
// returned Ok and reported a change.
template <typename Change>
Result modify(Change change) {
  Result r;
  auto file = resolve_file(r.error);
  if (!file) {
    r.status = Status::Error;
    return r;
  }
  FileLock lock(*file);
  if (!lock.ok()) {
    r.status = fail(r.error, lock.error());
    return r;
  }
  Loaded l = load(*file, true);
  if (!l.ok) {
    r.status = fail(r.error, l.error);
    return r;
  }
  bool changed = false;
  r.status = change(l.store, changed, r.error);
  if (r.status == Status::Ok && changed && !save(*file, l.store, r.error)) r.status = Status::Error;
  return r;
}

// Reads the store without the lock.
Loaded read_store(std::string& error) {
  Loaded l;
  auto file = resolve_file(error);
  if (!file) return l;
  l = load(*file, false);
  if (!l.ok) error = l.error;
  return l;
}

std::string key_missing(const std::string& path) { return "registry key not found: " + path; }
std::string value_missing(const std::string& name) { return "registry value not found: " + name; }

// Reads the store without the lock into `l` and finds the key `path` in it. nullptr when
// the store cannot be read (Error) or the key does not exist (KeyMissing), with `r`'s
// status and error set.
template <typename R>
KeyEntry* read_key(Loaded& l, const std::string& path, R& r) {
  l = read_store(r.error);
  if (!l.ok) {
    r.status = Status::Error;
    return nullptr;
  }
  KeyEntry* k = find_key(l.store, match_form(path));
  if (!k) {
    r.status = Status::KeyMissing;
    r.error = key_missing(path);
  }
  return k;
}

// Runs `change` on the key `path` under the lock, as modify does; KeyMissing, with nothing
// written, when the key does not exist.
template <typename Change>
Result modify_key(const std::string& path, Change change) {
  std::string lower = match_form(path);
  return modify([&](Store& s, bool& changed, std::string& error) {
    KeyEntry* k = find_key(s, lower);
    if (!k) {
      error = key_missing(path);
      return Status::KeyMissing;
    }
    return change(*k, changed, error);
  });
}

}  // namespace

// ---- operations ------------------------------------------------------------------------

std::optional<fs::path> store_file() {
  std::string over = xdg::env("VORLIX_REGISTRY_FILE");
  if (!over.empty()) return fs::path(over);
  auto base = xdg::config_home();
  if (!base) return std::nullopt;
  return *base / "Vorlix" / "registry.json";
}

KeyResult open_key(const std::string& path) {
  KeyResult r;
  Loaded l;
  KeyEntry* k = read_key(l, path, r);
  if (!k) return r;
  r.key = KeyAccess::make(k->path);
  return r;
}

KeyResult create_key(const std::string& path) {
  auto parts = split_path(path);
  std::string stored;
  Result m = modify([&](Store& s, bool& changed, std::string&) {
    std::string parent;
    for (size_t n = 1; n <= parts.size(); ++n) {
      std::string lower = common::ascii_lower(join(parts, n));
      if (KeyEntry* k = find_key(s, lower)) {
        parent = k->path;
        continue;
      }
      // A new part is added below its parent as that parent is spelt.
      std::string full = parent.empty() ? parts[n - 1] : parent + "\\" + parts[n - 1];
      s.keys.push_back(KeyEntry{full, lower, {}});
      parent = full;
      changed = true;
    }
    stored = parent;
    return Status::Ok;
  });
  KeyResult r;
  r.status = m.status;
  r.error = m.error;
  if (m.ok()) r.key = KeyAccess::make(stored);
  return r;
}

Result delete_key(const std::string& path) {
  std::string lower = match_form(path);
  return modify([&](Store& s, bool& changed, std::string& error) {
    if (lower.empty()) return fail(error, "the registry root cannot be deleted");
    auto it = std::find_if(s.keys.begin(), s.keys.end(), [&](const KeyEntry& k) { return k.lower == lower; });
    if (it == s.keys.end()) {
      error = key_missing(path);
      return Status::KeyMissing;
    }
    std::string prefix = lower + "\\";
    for (const auto& k : s.keys)
      if (k.lower.compare(0, prefix.size(), prefix) == 0)
        return fail(error, "registry key has subkeys and cannot be deleted: " + path);
    s.keys.erase(it);
    changed = true;
    return Status::Ok;
  });
}

QueryResult Key::query_value(const std::string& name) const {
  QueryResult r;
  Loaded l;
  KeyEntry* k = read_key(l, path_, r);
  if (!k) return r;
  NamedValue* v = find_value(*k, name);
  if (!v) {
    r.status = Status::ValueMissing;
    r.error = value_missing(name);
    return r;
  }
  r.value = v->value;
  return r;
}

Result Key::set_value(const std::string& name, const Value& value) const {
  return modify_key(path_, [&](KeyEntry& k, bool& changed, std::string&) {
    if (NamedValue* v = find_value(k, name)) {
      if (v->value == value) return Status::Ok;
      v->value = value;  // the name keeps its first spelling, as a key does
    } else {
      k.values.push_back(NamedValue{name, value});
    }
    changed = true;
    return Status::Ok;
  });
}

Result Key::delete_value(const std::string& name) const {
  return modify_key(path_, [&](KeyEntry& k, bool& changed, std::string& error) {
    NamedValue* v = find_value(k, name);
    if (!v) {
      error = value_missing(name);
      return Status::ValueMissing;
    }
    k.values.erase(k.values.begin() + (v - k.values.data()));
    changed = true;
    return Status::Ok;
  });
}

EnumResult Key::enum_values() const {
  EnumResult r;
  Loaded l;
  KeyEntry* k = read_key(l, path_, r);
  if (!k) return r;
  r.values = k->values;
  return r;
}

QueryResult query_value(const std::string& key_path, const std::string& name) {
  KeyResult k = open_key(key_path);
  if (!k) {
    QueryResult r;
    r.status = k.status;
    r.error = k.error;
    return r;
  }
  return k->query_value(name);
}

Result set_value(const std::string& key_path, const std::string& name, const Value& value) {
  KeyResult k = create_key(key_path);
  if (!k) return Result{k.status, k.error};
  return k->set_value(name, value);
}

}  // namespace vorlix::platform::registry
