#include "common/json_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <vector>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlix::common {

namespace fs = std::filesystem;

std::optional<std::string> read_file(const fs::path& path, std::string* error, std::uintmax_t max_bytes,
                                     ReadFailure* failure) {
  if (failure) *failure = ReadFailure::none;
  auto fail = [&](ReadFailure kind, const std::string& what) {
    if (error) *error = what;
    if (failure) *failure = kind;
    return std::nullopt;
  };
  auto not_regular = [&] { return fail(ReadFailure::not_regular, path.string() + " is not a regular file"); };
  // Looked at before it is opened: opening a device may do something, opening a pipe waits
  // for a writer. The type is checked again on what was opened, in case the name changed.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return not_regular();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    return fail(e == ENOENT ? ReadFailure::missing : ReadFailure::unreadable,
                std::string("cannot open ") + path.string() + ": " + std::strerror(e));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return not_regular();
  auto too_large = [&] {
    return fail(ReadFailure::too_large, path.string() + " is larger than " + std::to_string(max_bytes) + " bytes");
  };
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return too_large();
  // Counted while reading as well: the file may grow after its size was taken. A small
  // bound reads in a small piece, so that a file of a few bytes costs no more than that.
  std::string out;
  char buf[1 << 16];
  const std::size_t piece = max_bytes < sizeof buf ? static_cast<std::size_t>(max_bytes) + 1 : sizeof buf;
  for (;;) {
    const ssize_t got = ::read(fd, buf, piece);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(ReadFailure::unreadable, "cannot read " + path.string() + ": " + std::strerror(errno));
    }
    if (got == 0) break;
    if (static_cast<std::uintmax_t>(got) > max_bytes - out.size()) return too_large();
    out.append(buf, static_cast<std::size_t>(got));
  }
  return out;
}

namespace {

std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// The process's secret for NameHash, drawn from the kernel once.
struct HashKey {
  std::uint64_t k0 = 0, k1 = 0;
  HashKey() {
    std::uint64_t k[2] = {0, 0};
    if (::getrandom(k, sizeof k, 0) != static_cast<ssize_t>(sizeof k)) {
      std::random_device rd;
      k[0] = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
      k[1] = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    }
    k0 = k[0];
    k1 = k[1];
  }
};

const HashKey& hash_key() {
  static const HashKey key;
  return key;
}

// SipHash-1-3 of `data` under `key`.
std::uint64_t siphash13(std::string_view data, const HashKey& key) {
  std::uint64_t v0 = 0x736f6d6570736575ULL ^ key.k0, v1 = 0x646f72616e646f6dULL ^ key.k1;
  std::uint64_t v2 = 0x6c7967656e657261ULL ^ key.k0, v3 = 0x7465646279746573ULL ^ key.k1;
  auto round = [&] {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  };
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  const std::size_t whole = n & ~static_cast<std::size_t>(7);
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m;
    std::memcpy(&m, p + i, 8);  // little-endian, as the algorithm reads its words
    v3 ^= m;
    round();
    v0 ^= m;
  }
  std::uint64_t last = static_cast<std::uint64_t>(n) << 56;
  for (std::size_t i = whole; i < n; ++i) last |= static_cast<std::uint64_t>(p[i]) << (8 * (i - whole));
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xff;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

std::size_t NameHash::operator()(std::string_view name) const noexcept {
  return static_cast<std::size_t>(siphash13(name, hash_key()));
}

MemberIndex::MemberIndex(const json& object) {
  if (!object.is_object()) return;
  at_.reserve(object.size());
  for (const auto& [name, value] : object.items()) at_.emplace(name, &value);
}

const json* MemberIndex::find(std::string_view name) const {
  const auto it = at_.find(name);
  return it == at_.end() ? nullptr : it->second;
}

void add_new_member(json& target, std::string name, json value) {
  if (target.is_null()) target = json::object();
  static_cast<json::object_t::Container&>(target.get_ref<json::object_t&>()).emplace_back(std::move(name), std::move(value));
}

void lay_members_over(json& target, const json& over) {
  if (!over.is_object() || !target.is_object()) return;
  auto& members = static_cast<json::object_t::Container&>(target.get_ref<json::object_t&>());
  // Room for every member first: the index holds views of the names, which a move of the
  // list would leave pointing at nothing.
  members.reserve(members.size() + over.size());
  std::unordered_map<std::string_view, std::size_t, NameHash> at;
  at.reserve(members.capacity());
  for (std::size_t i = 0; i < members.size(); ++i) at.emplace(members[i].first, i);
  for (const auto& [name, value] : over.items()) {
    if (const auto it = at.find(name); it != at.end()) {
      members[it->second].second = value;
    } else {
      members.emplace_back(name, value);
      at.emplace(members.back().first, members.size() - 1);
    }
  }
}

namespace {

// Where each name of a large object is among its members: open addressing over the members'
// positions, so that no name is copied or searched for from the front.
class NameIndex {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // Position of `name` among `members`; npos when it is not there, after noting that it is
  // about to be added at the end.
  template <class Members>
  std::size_t find_or_add(const Members& members, std::string_view name) {
    const std::size_t hash = NameHash{}(name);
    if (!slots_.empty())
      for (std::size_t i = hash & (slots_.size() - 1); slots_[i].at != npos; i = (i + 1) & (slots_.size() - 1))
        if (slots_[i].hash == hash && members[slots_[i].at].first == name) return slots_[i].at;
    add(hash, members.size());
    return npos;
  }
  // Notes a name known not to be there yet.
  void add(std::string_view name, std::size_t at) { add(NameHash{}(name), at); }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::size_t at = npos;
  };
  void add(std::size_t hash, std::size_t at) {
    if ((used_ + 1) * 2 > slots_.size()) {
      std::vector<Slot> old(std::max<std::size_t>(64, slots_.size() * 2));
      old.swap(slots_);
      for (const Slot& s : old)
        if (s.at != npos) place(s);
    }
    place({hash, at});
    ++used_;
  }
  void place(const Slot& s) {
    std::size_t i = s.hash & (slots_.size() - 1);
    while (slots_[i].at != npos) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = s;
  }
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// Builds the tree of a document from the parser's events. Each open container is on a
// stack of its own; the depth is the height of that stack. An object's names are found
// through an index once it has more than a few, since the ordered kind keeps its members
// in a plain list that is searched from the front.
template <class Json>
class BoundedBuilder {
 public:
  using string_t = typename Json::string_t;

  BoundedBuilder(int max_depth, std::size_t max_members) : max_depth_(max_depth), max_members_(max_members) {}

  Json take() { return std::move(root_); }

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(typename Json::number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(typename Json::number_unsigned_t v) { return put(Json(v)); }
  bool number_float(typename Json::number_float_t v, const string_t&) { return put(Json(v)); }
  bool string(string_t& v) { return put(Json(std::move(v))); }
  bool binary(typename Json::binary_t& v) { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(nlohmann::detail::value_t::object); }
  bool start_array(std::size_t) { return open(nlohmann::detail::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& name) {
    next_ = member(open_.back(), name);
    return true;
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    throw e;
  }

 private:
  // Below this many members a search through them is cheaper than an index.
  static constexpr std::size_t kIndexFrom = 16;

  struct Open {
    Json* value;
    std::unique_ptr<NameIndex> index;
  };

  // Where the next value goes: the document itself, the end of the open array, or the
  // member whose name came last.
  Json* put_slot(Json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *open_.back().value;
    if (parent.is_array()) {
      auto& items = parent.template get_ref<typename Json::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    *next_ = std::move(v);
    return next_;
  }
  bool put(Json&& v) {
    put_slot(std::move(v));
    return true;
  }
  bool open(nlohmann::detail::value_t type) {
    if (static_cast<int>(open_.size()) >= max_depth_)
      throw JsonTooDeep("the document nests more than " + std::to_string(max_depth_) + " levels deep");
    open_.push_back({put_slot(Json(type)), nullptr});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  // The member `name` of the open object: the one already there (a repeated name keeps its
  // place, its value is replaced), or a new one at the end.
  Json* member(Open& o, string_t& name) {
    auto& object = o.value->template get_ref<typename Json::object_t&>();
    if constexpr (requires { typename Json::object_t::Container; }) {
      auto& members = static_cast<typename Json::object_t::Container&>(object);
      if (!o.index && members.size() + 1 >= kIndexFrom) {
        o.index = std::make_unique<NameIndex>();
        for (std::size_t i = 0; i < members.size(); ++i) o.index->add(members[i].first, i);
      }
      if (o.index) {
        if (const std::size_t at = o.index->find_or_add(members, name); at != NameIndex::npos) return &members[at].second;
      } else {
        for (auto& m : members)
          if (m.first == name) return &m.second;
      }
      if (members.size() >= max_members_) too_many();
      members.emplace_back(std::move(name), Json());
      return &members.back().second;
    } else {
      if (object.size() >= max_members_ && object.find(name) == object.end()) too_many();
      return &object[std::move(name)];
    }
  }
  [[noreturn]] void too_many() const {
    throw JsonTooManyMembers("an object of the document has more than " + std::to_string(max_members_) + " members");
  }

  int max_depth_;
  std::size_t max_members_;
  Json root_;
  std::vector<Open> open_;
  Json* next_ = nullptr;
};

}  // namespace

template <class Json>
Json parse_json_bounded(std::string_view text, int max_depth, std::size_t max_members) {
  BoundedBuilder<Json> builder(max_depth, max_members);
  Json::sax_parse(text, &builder);
  return builder.take();
}

template json parse_json_bounded<json>(std::string_view, int, std::size_t);
template nlohmann::json parse_json_bounded<nlohmann::json>(std::string_view, int, std::size_t);

namespace {

// Follows the parser's events with no more than a count per open container.
class BoundedChecker {
 public:
  using string_t = json::string_t;
  BoundedChecker(int max_depth, std::size_t max_members) : max_depth_(max_depth), max_members_(max_members) {}

  bool top_is_object = false;

  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(json::number_integer_t) { return value(); }
  bool number_unsigned(json::number_unsigned_t) { return value(); }
  bool number_float(json::number_float_t, const string_t&) { return value(); }
  bool string(string_t&) { return value(); }
  bool binary(json::binary_t&) { return value(); }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t&) { return ++open_.back() <= max_members_; }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  static constexpr std::size_t kArray = static_cast<std::size_t>(-1);
  bool value() { return !open_.empty(); }  // a document of one plain value is no object
  bool open(bool object) {
    if (open_.empty() && seen_) return false;
    if (open_.empty()) top_is_object = object;
    seen_ = true;
    if (static_cast<int>(open_.size()) >= max_depth_) return false;
    open_.push_back(object ? 0 : kArray);
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  int max_depth_;
  std::size_t max_members_;
  bool seen_ = false;
  std::vector<std::size_t> open_;  // members named so far in each open object; kArray for an array
};

}  // namespace

bool is_bounded_json_object(std::string_view text, int max_depth, std::size_t max_members) {
  BoundedChecker checker(max_depth, max_members);
  try {
    return json::sax_parse(text, &checker) && checker.top_is_object;
  } catch (...) {
    return false;
  }
}

namespace {

// Flushes the folder that holds `path`, so that a rename into it survives a power cut.
// File systems that cannot flush a folder (EINVAL) have nothing to flush.
bool flush_folder(const fs::path& path, std::string* error) {
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    if (error) *error = "cannot flush the folder of " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  int r = ::fsync(dfd);
  int e = errno;
  ::close(dfd);
  if (r != 0 && e != EINVAL) {
    if (error) *error = "cannot flush the folder of " + path.string() + ": " + std::strerror(e);
    return false;
  }
  return true;
}

}  // namespace

bool write_file_atomic(const fs::path& path, std::string_view data, std::string* error, mode_t new_file_mode) {
  // A name no other file has, made here: a name that something (a link planted by anyone
  // who can write to the folder) already holds is never opened, let alone followed.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const NewFile made = create_unique_file(folder, path.filename().string() + ".tmp", "", O_WRONLY, new_file_mode);
  if (made.fd < 0) {
    if (error) *error = std::string("cannot write ") + path.string() + ": " + std::strerror(errno);
    return false;
  }
  const int fd = made.fd;
  const fs::path& tmp = made.path;
  auto fail = [&](const std::string& what) {
    if (error) *error = what + " " + path.string() + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  };
  auto fail_open = [&](const char* what) {
    int e = errno;
    ::close(fd);
    errno = e;
    return fail(what);
  };
  // The replaced file's permissions, set before any data is in the new one: a private
  // file never becomes readable to others through a rewrite, and the mode its owner gave
  // the file stays.
  if (!keep_mode_of(path, fd)) return fail_open("cannot set the permissions of");
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_open("cannot write");
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) return fail_open("cannot flush");
  if (::close(fd) != 0) return fail("cannot close");
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("cannot replace");
  return flush_folder(path, error);
}

std::optional<fs::path> keep_aside_as_bad(const fs::path& file, std::string* error) {
  for (int n = 0; n < 1000; ++n) {
    fs::path aside = file;
    aside += n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
    // A rename that refuses to replace, so that two processes that find damage at the same
    // time never move over each other's copy.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without that rename: a hard link refuses to replace as well.
      if (::link(file.c_str(), aside.c_str()) == 0) {
        ::unlink(file.c_str());
        return aside;
      }
      if (errno == EEXIST) continue;
    }
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  }
  if (error) *error = "too many earlier copies";
  return std::nullopt;
}

std::string dump_settings_style(const json& value) {
  return value.dump(2, ' ', true, json::error_handler_t::replace);
}

namespace {

void dump_compact(const json& value, std::string& out) {
  if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [name, member] : value.items()) {
      if (!first) out += ", ";
      first = false;
      out += json(name).dump(-1, ' ', true, json::error_handler_t::replace);
      out += ": ";
      dump_compact(member, out);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) out += ", ";
      dump_compact(value[i], out);
    }
    out += ']';
  } else {
    out += value.dump(-1, ' ', true, json::error_handler_t::replace);
  }
}

}  // namespace

std::string dump_compact_style(const json& value) {
  std::string out;
  dump_compact(value, out);
  return out;
}

JsonReadResult read_json_file(const fs::path& path, bool allow_bom, std::uintmax_t max_bytes) {
  JsonReadResult r;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    r.missing = true;
    r.error = "No such file or directory: " + path.string();
    return r;
  }
  std::string err;
  auto bytes = read_file(path, &err, max_bytes);
  if (!bytes) {
    r.error = err;
    return r;
  }
  std::string_view text = *bytes;
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    if (!allow_bom) {
      r.error = "Unexpected UTF-8 BOM (decode using utf-8-sig)";
      return r;
    }
    text.remove_prefix(3);
  }
  try {
    r.value = parse_json_bounded(text);
  } catch (const std::exception& e) {
    r.error = e.what();
  }
  return r;
}

bool write_json_file(const fs::path& path, const json& value, std::string* error, std::string_view trailing) {
  std::string text = dump_settings_style(value);
  text += trailing;
  return write_file_atomic(path, text, error);
}

}  // namespace vorlix::common
