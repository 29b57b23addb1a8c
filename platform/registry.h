// The current user's registry: the program's per-user values (capture method, saved audio
// device, statistics, ...) under case-insensitive key paths, kept as a typed key/value store in
// one JSON file ($XDG_CONFIG_HOME/Vorlix/registry.json, or the file that the environment
// variable VORLIX_REGISTRY_FILE names).
//
// - Every value keeps its type (REG_SZ, REG_DWORD, ...).
// - Key paths are relative to the current user's root, with '\' or '/' between the parts,
//   and are matched without regard to case ("Software\Vorlix" and "SOFTWARE\Vorlix" are one
//   key); a key keeps the case with which it was first created. Value names are matched
//   without regard to case as well.
// - A missing key and a missing value are told apart (Status::KeyMissing, ValueMissing).
// - Nothing is cached: every call reads the file, so a write by any thread or process is
//   seen by the very next query. Every write is a read-modify-write under a file lock
//   followed by an atomic replace, so concurrent writers lose nothing.
// - A store file that cannot be parsed is moved aside to "<file>.bad", or "<file>.bad.N"
//   when earlier damaged copies exist (one line on standard error), and the store starts
//   empty.
//
// Typical use: open or create a key, then set or query its values:
//   auto key = registry::create_key("SOFTWARE\\Vorlix");            // create or open
//   if (key) key->set_value("AudioMethod", registry::Value::sz("ab"));
//   auto v = registry::open_key("SOFTWARE\\Vorlix").query_value("AudioMethod");
//   if (v.status == registry::Status::Ok && v.value.as_string()) ...
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorlix::platform::registry {

// The value types. Their names ("REG_SZ", ...) are what registry.json stores beside each
// value, so a value reads back with the type it was written with.
enum class ValueType { REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_QWORD, REG_MULTI_SZ };

// "REG_SZ" etc.
const char* type_name(ValueType type);

class Value {
 public:
  using Data = std::variant<std::string, std::uint64_t, std::vector<std::uint8_t>, std::vector<std::string>>;

  static Value sz(std::string text);
  static Value expand_sz(std::string text);  // stored and read back unexpanded
  static Value dword(std::uint32_t number);
  static Value qword(std::uint64_t number);
  static Value binary(std::vector<std::uint8_t> bytes);
  static Value multi_sz(std::vector<std::string> strings);

  ValueType type() const { return type_; }
  // The text of a REG_SZ or REG_EXPAND_SZ value; nullopt for any other type.
  std::optional<std::string> as_string() const;
  // The number of a REG_DWORD or REG_QWORD value; nullopt for any other type.
  std::optional<std::uint64_t> as_number() const;
  // The bytes of a REG_BINARY value; nullopt for any other type.
  std::optional<std::vector<std::uint8_t>> as_binary() const;
  // The strings of a REG_MULTI_SZ value; nullopt for any other type.
  std::optional<std::vector<std::string>> as_multi_string() const;

  const Data& data() const { return data_; }
  bool operator==(const Value& other) const = default;

 private:
  Value(ValueType type, Data data) : type_(type), data_(std::move(data)) {}
  ValueType type_ = ValueType::REG_SZ;
  Data data_;
};

enum class Status {
  Ok,
  KeyMissing,    // the key (or one of its parents) does not exist
  ValueMissing,  // the key exists, the value does not
  Error,         // the store could not be read or written; `error` says why
};

// Outcome of an operation that gives nothing back.
struct Result {
  Status status = Status::Ok;
  std::string error;  // empty when Ok; otherwise a message for the user or the log
  bool ok() const { return status == Status::Ok; }
  explicit operator bool() const { return ok(); }
};

// Outcome of a query: `value` is meaningful only when status is Ok.
struct QueryResult {
  Status status = Status::Ok;
  std::string error;
  Value value = Value::sz("");
  bool ok() const { return status == Status::Ok; }
  explicit operator bool() const { return ok(); }
};

struct NamedValue {
  std::string name;
  Value value;
};

struct EnumResult {
  Status status = Status::Ok;
  std::string error;
  std::vector<NamedValue> values;  // in the order in which they were first set
  bool ok() const { return status == Status::Ok; }
  explicit operator bool() const { return ok(); }
};

// An open key: a key path that was found (open_key) or made (create_key). Like a key
// handle it names the key, not a copy of it: every call reads the store afresh, and
// once the key has been deleted its calls give KeyMissing.
class Key {
 public:
  const std::string& path() const { return path_; }

  QueryResult query_value(const std::string& name) const;
  // Creates or replaces the value; a replaced value takes the new type. A key deleted
  // since it was opened gives KeyMissing and nothing is written.
  Result set_value(const std::string& name, const Value& value) const;
  // ValueMissing when there is no such value.
  Result delete_value(const std::string& name) const;
  EnumResult enum_values() const;

 private:
  friend struct KeyAccess;
  explicit Key(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Outcome of opening or creating a key.
struct KeyResult {
  Status status = Status::Ok;
  std::string error;
  std::optional<Key> key;
  bool ok() const { return status == Status::Ok; }
  explicit operator bool() const { return ok(); }
  const Key* operator->() const { return &*key; }
  const Key& operator*() const { return *key; }
};

// Opens an existing key: KeyMissing when it does not exist. The empty path is the
// current user's root, which always exists.
KeyResult open_key(const std::string& path);
// Opens the key, creating it and every missing parent first.
KeyResult create_key(const std::string& path);
// Deletes a key that has no subkeys, with its values: KeyMissing when it does not
// exist, Error when it has subkeys or is the root.
Result delete_key(const std::string& path);

// Shorthands for a single read or write: open (or create) the key, run the one call.
QueryResult query_value(const std::string& key_path, const std::string& name);
Result set_value(const std::string& key_path, const std::string& name, const Value& value);

// The store's file: $VORLIX_REGISTRY_FILE when set and not empty, else
// $XDG_CONFIG_HOME/Vorlix/registry.json (XDG_CONFIG_HOME only when absolute), else
// ~/.config/Vorlix/registry.json. nullopt when no home folder can be found.
std::optional<std::filesystem::path> store_file();

}  // namespace vorlix::platform::registry
