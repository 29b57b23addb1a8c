#include "common/json_file.h"
#include "common/truthy.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "tests/common/support/colliding_names.h"

using namespace vorlix::common;
namespace fs = std::filesystem;

namespace {
struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/vorlix_test_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every fsync of this test program is recorded: what it flushed, and what the file being
// watched held at that moment (to tell a flush before the rename from one after it).
struct FlushRecord {
  fs::path flushed;
  bool folder = false;
  std::string watched_content;
};
std::mutex g_flush_mu;
std::vector<FlushRecord> g_flushes;
fs::path g_watched;
}  // namespace

extern "C" int fsync(int fd) {
  char target[PATH_MAX] = {};
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  struct stat st {};
  ::fstat(fd, &st);
  {
    std::lock_guard<std::mutex> lock(g_flush_mu);
    if (!g_watched.empty())
      g_flushes.push_back({n > 0 ? fs::path(target) : fs::path(), S_ISDIR(st.st_mode), slurp(g_watched)});
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

TEST(JsonFile, SettingsStyleKeepsOrderAndEscapesNonAscii) {
  json j;
  j["zeta"] = 1;
  j["alpha"] = 1.0;
  j["name"] = "Kopfh\xc3\xb6rer";
  j["list"] = json::array({1, 2});
  j["empty"] = json::object();
  EXPECT_EQ(dump_settings_style(j),
            "{\n  \"zeta\": 1,\n  \"alpha\": 1.0,\n  \"name\": \"Kopfh\\u00f6rer\",\n"
            "  \"list\": [\n    1,\n    2\n  ],\n  \"empty\": {}\n}");
}

TEST(JsonFile, WriteIsAtomicAndReadBack) {
  TempDir d;
  fs::path p = d.path / "config.json";
  json j = {{"a", 1}};
  ASSERT_TRUE(write_json_file(p, j));
  auto r = read_json_file(p);
  ASSERT_TRUE(r.value);
  EXPECT_EQ((*r.value)["a"], 1);
  // No temporary file is left behind.
  int files = 0;
  for (auto& e : fs::directory_iterator(d.path)) (void)e, ++files;
  EXPECT_EQ(files, 1);
  // Writing into a folder that does not exist fails with a message and touches nothing.
  std::string err;
  EXPECT_FALSE(write_file_atomic(d.path / "nope" / "x.json", "{}", &err));
  EXPECT_FALSE(err.empty());
}

TEST(JsonFile, AtomicWriteFlushesTheDataBeforeTheRenameAndTheFolderAfterIt) {
  TempDir d;
  fs::path p = d.path / "registry.json";
  {
    std::ofstream(p) << "old";
  }
  {
    std::lock_guard<std::mutex> lock(g_flush_mu);
    g_watched = p;
    g_flushes.clear();
  }
  ASSERT_TRUE(write_file_atomic(p, "new"));
  std::lock_guard<std::mutex> lock(g_flush_mu);
  g_watched.clear();
  ASSERT_EQ(g_flushes.size(), 2u);
  // The new data reaches the disk while the old file is still in place...
  EXPECT_FALSE(g_flushes[0].folder);
  EXPECT_EQ(g_flushes[0].flushed.parent_path(), d.path);
  EXPECT_NE(g_flushes[0].flushed, p);
  EXPECT_EQ(g_flushes[0].watched_content, "old");
  // ...and the folder, which records the rename, once the new file has taken its place.
  EXPECT_TRUE(g_flushes[1].folder);
  EXPECT_EQ(g_flushes[1].flushed, d.path);
  EXPECT_EQ(g_flushes[1].watched_content, "new");
}

TEST(JsonFile, AtomicWriteKeepsTheReplacedFilesPermissions) {
  TempDir d;
  auto mode = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
  };
  for (mode_t m : {0600, 0640, 0444, 0664}) {
    SCOPED_TRACE(m);
    fs::path p = d.path / ("file" + std::to_string(m));
    {
      std::ofstream(p) << "old";
    }
    ASSERT_EQ(::chmod(p.c_str(), m), 0);
    ASSERT_TRUE(write_file_atomic(p, "new"));
    EXPECT_EQ(slurp(p), "new");
    EXPECT_EQ(mode(p), m);
  }
  // A new file is the user's only under the usual umask; one meant for other programs too
  // gets 0644 less the umask.
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(write_file_atomic(d.path / "fresh", "x"));
  ASSERT_TRUE(write_file_atomic(d.path / "shared", "x", nullptr, kSharedFileMode));
  ::umask(mask);
  EXPECT_EQ(mode(d.path / "fresh"), 0600);
  EXPECT_EQ(mode(d.path / "shared"), 0644);
}

TEST(JsonFile, DamagedFilesAreKeptAsideUnderTheNextFreeNumber) {
  TempDir d;
  fs::path p = d.path / "config.json";
  const char* names[] = {"config.json.bad", "config.json.bad.1", "config.json.bad.2"};
  for (int i = 0; i < 3; ++i) {
    std::ofstream(p) << "damaged " << i;
    auto aside = keep_aside_as_bad(p);
    ASSERT_TRUE(aside);
    EXPECT_EQ(*aside, d.path / names[i]);
    EXPECT_FALSE(fs::exists(p));
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(slurp(d.path / names[i]), "damaged " + std::to_string(i));
  // A gap is filled; the copies after it stay.
  fs::remove(d.path / names[1]);
  std::ofstream(p) << "damaged 3";
  EXPECT_EQ(keep_aside_as_bad(p), d.path / names[1]);
  EXPECT_EQ(slurp(d.path / names[2]), "damaged 2");
  // Nothing to move: the reason, and no copy.
  std::string err;
  EXPECT_FALSE(keep_aside_as_bad(d.path / "none.json", &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(fs::exists(d.path / "none.json.bad"));
}

TEST(JsonFile, ReadErrorsAreDistinct) {
  TempDir d;
  auto missing = read_json_file(d.path / "none.json");
  EXPECT_TRUE(missing.missing);
  EXPECT_FALSE(missing.value);

  std::ofstream(d.path / "bad.json") << "{not json";
  auto bad = read_json_file(d.path / "bad.json");
  EXPECT_FALSE(bad.missing);
  EXPECT_FALSE(bad.value);
  EXPECT_FALSE(bad.error.empty());

  std::ofstream(d.path / "bom.json") << "\xEF\xBB\xBF{\"a\": 2}";
  EXPECT_FALSE(read_json_file(d.path / "bom.json").value);
  auto bom = read_json_file(d.path / "bom.json", /*allow_bom=*/true);
  ASSERT_TRUE(bom.value);
  EXPECT_EQ((*bom.value)["a"], 2);
}

// A document nested too deep or a file too large is an error like broken text, found
// before any tree of it exists (a tree 300,000 deep would crash the copy and the save of it).
TEST(JsonFile, DepthAndSizeLimits) {
  auto nested = [](int depth, char open, char close) {
    std::string inner = open == '{' ? "1" : "";
    for (int i = 0; i < depth; ++i)
      inner = open == '{' ? std::string("{\"k\": ") + inner + "}" : std::string(1, open) + inner + close;
    return inner;
  };
  struct Case {
    std::string text;
    bool read;
  };
  const Case cases[] = {
      {nested(kMaxJsonDepth, '[', ']'), true},
      {nested(kMaxJsonDepth + 1, '[', ']'), false},
      {nested(kMaxJsonDepth, '{', '}'), true},
      {nested(kMaxJsonDepth + 1, '{', '}'), false},
      {"{\"a\": " + std::string(300000, '[') + std::string(300000, ']') + "}", false},
      {std::string(300000, '['), false},  // cut off, too deep long before the end
      {"{\"s\": \"" + std::string(kMaxSettingsFileBytes - 10, 'x') + "\"}", true},  // 4 MB less 2
      {"{\"s\": \"" + std::string(kMaxSettingsFileBytes - 7, 'x') + "\"}", false},  // 4 MB and 1
  };
  TempDir d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30) + " (" + std::to_string(c.text.size()) + " bytes)");
    const fs::path p = d.path / "deep.json";
    std::ofstream(p, std::ios::binary) << c.text;
    const auto r = read_json_file(p);
    EXPECT_EQ(r.value.has_value(), c.read) << r.error;
    EXPECT_EQ(r.error.empty(), c.read) << r.error;
    // The same bound for the unordered kind of document, which the presence peer's frames use.
    if (c.read) {
      EXPECT_NO_THROW(parse_json_bounded<nlohmann::json>(c.text));
    } else if (c.text.size() < kMaxSettingsFileBytes) {
      EXPECT_THROW(parse_json_bounded<nlohmann::json>(c.text), JsonTooDeep);
    }
  }
  EXPECT_THROW(parse_json_bounded<nlohmann::json>("[[[1]]]", 2), JsonTooDeep);
  EXPECT_EQ(parse_json_bounded<nlohmann::json>("[[1]]", 2), nlohmann::json::parse("[[1]]"));
  // A larger file for a reader that allows it.
  std::ofstream(d.path / "big.json", std::ios::binary) << "[\"" << std::string(kMaxSettingsFileBytes, 'y') << "\"]";
  EXPECT_FALSE(read_json_file(d.path / "big.json").value);
  EXPECT_TRUE(read_json_file(d.path / "big.json", false, 8u << 20).value);
  EXPECT_FALSE(read_file(d.path / "big.json", nullptr, 100));
}

// The check without a tree takes what the parse takes, and refuses what it refuses.
TEST(JsonFile, AnObjectIsJudgedWithoutATreeAsTheParseJudgesIt) {
  const auto members = [](std::size_t n, bool same) {
    std::string t = "{";
    for (std::size_t i = 0; i < n; ++i) t += (i ? ",\"" : "\"") + (same ? std::string("k") : "k" + std::to_string(i)) + "\": 0";
    return t + "}";
  };
  std::string deep = "1";
  for (int i = 0; i < kMaxJsonDepth; ++i) deep = "{\"k\": " + deep + "}";
  std::string empties = "{\"x\": [{}";
  while (empties.size() < (1u << 20)) empties += ",{}";
  empties += "]}";
  struct Case {
    std::string text;
    bool object;
  };
  const Case cases[] = {
      {"{}", true},  {" {\"a\": [1, {\"b\": null}]}\n", true}, {"[]", false}, {"1", false}, {"\"{}\"", false},
      {"", false},   {"{} {}", false}, {"{\"a\": 1", false}, {std::string(64, '\0'), false},
      {deep, true},  {"{\"k\": " + deep + "}", false}, {members(kMaxJsonMembers, false), true},
      {members(kMaxJsonMembers + 1, false), false}, {empties, true},
      {members(kMaxJsonMembers + 1, true), false},  // the one stricter case: each repeat counts
  };
  const auto parse_says = [](const std::string& t) {
    try {
      return parse_json_bounded(t).is_object();
    } catch (...) {
      return false;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + " (" + std::to_string(c.text.size()) + " bytes)");
    EXPECT_EQ(is_bounded_json_object(c.text), c.object);
    if (&c != &cases[std::size(cases) - 1]) {
      EXPECT_EQ(parse_says(c.text), c.object);
    }
  }
  EXPECT_TRUE(parse_says(members(kMaxJsonMembers + 1, true)));
}

// Every way the reader gives nothing is told apart, and a bound fitted to a small value
// turns away a file of 2 GB (sparse: it takes no disk) before a byte of it is read.
TEST(JsonFile, ReadFailuresByKindAndAHugeFileUnderASmallBound) {
  TempDir d;
  ReadFailure why = ReadFailure::unreadable;
  std::ofstream(d.path / "n.txt") << "3";
  EXPECT_EQ(read_file(d.path / "n.txt", nullptr, kMaxValueFileBytes, &why), "3");
  EXPECT_EQ(why, ReadFailure::none);
  EXPECT_FALSE(read_file(d.path / "none.txt", nullptr, kMaxValueFileBytes, &why));
  EXPECT_EQ(why, ReadFailure::missing);
  EXPECT_FALSE(read_file(d.path, nullptr, kMaxValueFileBytes, &why));
  EXPECT_EQ(why, ReadFailure::not_regular);
  // Whole up to the bound, with or without one.
  std::ofstream(d.path / "64.txt") << std::string(64, '7');
  EXPECT_EQ(read_file(d.path / "64.txt", nullptr, kMaxValueFileBytes), std::string(64, '7'));
  std::ofstream(d.path / "65.txt") << std::string(65, '7');
  EXPECT_FALSE(read_file(d.path / "65.txt", nullptr, kMaxValueFileBytes, &why));
  EXPECT_EQ(why, ReadFailure::too_large);
  std::ofstream(d.path / "big.txt") << std::string(300000, 'z');
  EXPECT_EQ(read_file(d.path / "big.txt"), std::string(300000, 'z'));
  const fs::path huge = d.path / "active_profile.txt";
  std::ofstream(huge) << "1";
  fs::resize_file(huge, 2ull << 30);
  std::string error;
  EXPECT_FALSE(read_file(huge, &error, kMaxValueFileBytes, &why));
  EXPECT_EQ(why, ReadFailure::too_large);
  EXPECT_EQ(error, huge.string() + " is larger than 64 bytes");
  if (::geteuid() != 0) {
    std::ofstream(d.path / "locked.txt") << "1";
    fs::permissions(d.path / "locked.txt", fs::perms::none);
    EXPECT_FALSE(read_file(d.path / "locked.txt", nullptr, kMaxValueFileBytes, &why));
    EXPECT_EQ(why, ReadFailure::unreadable);
  }
}

// The shapes that cost a parse with a container scan or a name search per member (a
// megabyte of them took minutes): each read whole into the tree the plain parse makes (a
// repeated name keeps its first place and takes the last value, as before).
TEST(JsonFile, EveryShapeIsReadWhole) {
  constexpr std::size_t kSize = 1u << 20;
  auto repeat = [](const std::string& head, const std::string& part, const std::string& sep,
                   const std::string& tail, std::size_t within) {
    std::string out = head;
    for (std::size_t i = 0; out.size() + part.size() + 16 + tail.size() < within; ++i) {
      if (i) out += sep;
      out += part;
    }
    return out + tail;
  };
  std::string keys = "{";
  for (int i = 0; keys.size() < kSize - 32; ++i) keys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  keys += "}";
  // A document one level short of the limit, so that a list of them is as deep as allowed.
  std::string deep;
  for (int i = 0; i < kMaxJsonDepth - 2; ++i) deep += "{\"a\":";
  deep += "[1]" + std::string(kMaxJsonDepth - 2, '}');
  // The plain parse of the ordered kind searches its names, so the many names are compared
  // in the unordered kind and by their order here (far more than a file may hold, by the
  // caller's leave).
  const json named = parse_json_bounded(keys, kMaxJsonDepth, SIZE_MAX);
  EXPECT_EQ(parse_json_bounded<nlohmann::json>(keys, kMaxJsonDepth, SIZE_MAX), nlohmann::json::parse(keys));
  ASSERT_GT(named.size(), 80000u);
  EXPECT_EQ(named.begin().key(), "k0");
  EXPECT_EQ(std::prev(named.end()).key(), "k" + std::to_string(named.size() - 1));
  const std::string shapes[] = {
      repeat("[", "{}", ",", "]", kSize),
      repeat("[", "[]", ",", "]", kSize),
      repeat("[", "[1,[2,[3]]]", ",", "]", kSize),
      repeat("[", deep, ",", "]", kSize),
  };
  for (const std::string& text : shapes) {
    SCOPED_TRACE(text.substr(0, 30));
    ASSERT_LE(text.size(), kSize);
    const json read = parse_json_bounded(text);
    EXPECT_EQ(read, json::parse(text));
    EXPECT_EQ(parse_json_bounded<nlohmann::json>(text), nlohmann::json::parse(text));
  }
  EXPECT_THROW(parse_json_bounded("[[" + deep + "]]"), JsonTooDeep);
  // Names keep their order; a repeated one (also once the object is indexed) its first place.
  std::string many = "{\"z\": 1, \"a\": 2";
  for (int i = 0; i < 40; ++i) many += ", \"n" + std::to_string(i) + "\": " + std::to_string(i);
  many += ", \"a\": [3], \"n39\": {\"x\": 1}, \"z\": 4}";
  const json j = parse_json_bounded(many);
  EXPECT_EQ(j, json::parse(many));
  ASSERT_EQ(j.size(), 42u);
  EXPECT_EQ(j.begin().key(), "z");
  EXPECT_EQ(j["z"], 4);
  EXPECT_EQ(j["a"], json::array({3}));
  EXPECT_EQ(j["n39"], json({{"x", 1}}));
  EXPECT_EQ(parse_json_bounded(R"({"a": 1, "b": 2, "a": 3})").dump(), R"({"a":3,"b":2})");
  // Broken text throws what the plain parse throws.
  for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "1 2", "\"\xff\""}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parse_json_bounded(bad), json::parse_error);
  }
}

// Names made to share one std::hash value, and objects with more members than any file of
// the program's holds: each is refused at the member cap with its own message, or read whole
// and in order when within it; names that share std::hash's value do not share the index's.
TEST(JsonFile, MemberCapAndNamesThatShareOneHash) {
  using vorlix::test_names::names_sharing_one_std_hash;
  using vorlix::test_names::object_of;
  const std::vector<std::string> colliding = names_sharing_one_std_hash(140000);
  auto first = [&](std::size_t n) { return std::vector<std::string>(colliding.begin(), colliding.begin() + n); };
  std::vector<std::string> hotkeys;
  for (int i = 0; i < 300000; ++i) hotkeys.push_back("k" + std::to_string(i));
  std::vector<std::string> distinct;
  for (std::size_t i = 0; i <= kMaxJsonMembers; ++i) distinct.push_back("k" + std::to_string(i));
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::string value;
    bool read;
  };
  const Case cases[] = {
      {"20,000 names of one std::hash", first(20000), "0", false},
      {"140,000 names of one std::hash", first(140000), "0", false},
      {"the cap's worth of names of one std::hash", first(kMaxJsonMembers), "0", true},
      {"300,000 hotkey entries", hotkeys, "0", false},
      {"the cap's worth of names", std::vector<std::string>(distinct.begin(), distinct.end() - 1), "1", true},
      {"one name over the cap", distinct, "1", false},
  };
  const std::string refusal = "an object of the document has more than " + std::to_string(kMaxJsonMembers) + " members";
  TempDir d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = object_of(c.names, c.value);
    ASSERT_LE(text.size(), kMaxSettingsFileBytes);
    const fs::path p = d.path / "config.json";
    std::ofstream(p, std::ios::binary) << text;
    const JsonReadResult r = read_json_file(p);
    if (!c.read) {
      EXPECT_FALSE(r.value);
      EXPECT_EQ(r.error, refusal);
      EXPECT_THROW(parse_json_bounded<nlohmann::json>(text), JsonTooManyMembers);
      // Nested in a list, the same object is refused the same way.
      EXPECT_THROW(parse_json_bounded("[1, " + text + "]"), JsonTooManyMembers);
      continue;
    }
    ASSERT_TRUE(r.value) << r.error;
    ASSERT_EQ(r.value->size(), c.names.size());
    std::size_t i = 0;
    for (const auto& [name, value] : r.value->items()) ASSERT_EQ(name, c.names[i++]);
    EXPECT_EQ(parse_json_bounded<nlohmann::json>(text), nlohmann::json::parse(text));
  }
  // The index's hash is keyed: the names of one std::hash spread over (nearly) as many values.
  std::vector<std::size_t> keyed;
  for (const std::string& s : first(kMaxJsonMembers)) keyed.push_back(NameHash{}(s));
  std::sort(keyed.begin(), keyed.end());
  EXPECT_GT(std::unique(keyed.begin(), keyed.end()) - keyed.begin(), static_cast<std::ptrdiff_t>(kMaxJsonMembers) - 2);
}

// A merge of one object's members onto another and the lookup by name: a name already there
// keeps its place and takes the new value, new ones follow in order; nothing else changes.
TEST(JsonFile, MembersLaidOverAndFoundByName) {
  json target = json::parse(R"({"b": 1, "a": 2, "c": {"x": 1}})");
  std::string over_text = R"({"a": "new", "d": [1])";
  for (int i = 0; i < 3000; ++i) over_text += ", \"n" + std::to_string(i) + "\": " + std::to_string(i);
  over_text += R"(, "b": null})";
  const json over = parse_json_bounded(over_text);
  lay_members_over(target, over);
  ASSERT_EQ(target.size(), 3u + 1u + 3000u);
  std::vector<std::string> order;
  for (const auto& [name, value] : target.items()) order.push_back(name);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5), (std::vector<std::string>{"b", "a", "c", "d", "n0"}));
  EXPECT_EQ(order.back(), "n2999");
  EXPECT_EQ(target["b"], nullptr);
  EXPECT_EQ(target["a"], "new");
  EXPECT_EQ(target["c"], json({{"x", 1}}));
  const MemberIndex index(target);
  ASSERT_TRUE(index.find("n1234"));
  EXPECT_EQ(*index.find("n1234"), 1234);
  EXPECT_EQ(index.find("a"), &target["a"]);
  EXPECT_FALSE(index.find("n3000"));
  EXPECT_FALSE(MemberIndex(json::array({1})).find("0"));
  // Not an object on either side: nothing changes.
  json list = json::array({1});
  lay_members_over(list, over);
  EXPECT_EQ(list, json::array({1}));
  lay_members_over(target, json::array({1}));
  EXPECT_EQ(target.size(), 3004u);
}

// What is not a regular file is refused before it can make a reader wait (a named pipe
// opened for reading waits for a writer) and read by no one.
TEST(JsonFile, OnlyRegularFilesAreRead) {
  TempDir d;
  const fs::path pipe = d.path / "hotkeys.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const fs::path& p : {pipe, fs::path("/dev/null"), d.path}) {
    SCOPED_TRACE(p);
    std::string error;
    EXPECT_FALSE(read_file(p, &error));
    EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
    const JsonReadResult r = read_json_file(p);
    EXPECT_FALSE(r.value);
    EXPECT_FALSE(r.missing);
    EXPECT_NE(r.error.find("is not a regular file"), std::string::npos) << r.error;
  }
  const fs::path link = d.path / "config.json";
  std::ofstream(d.path / "real.json") << "{\"a\": 1}";
  fs::create_symlink(d.path / "real.json", link);
  EXPECT_EQ(read_json_file(link).value, json({{"a", 1}}));
}

TEST(Truthy, LikeADynamicLanguage) {
  EXPECT_FALSE(truthy(json()));
  EXPECT_FALSE(truthy(json(0)));
  EXPECT_FALSE(truthy(json(0.0)));
  EXPECT_FALSE(truthy(json("")));
  EXPECT_FALSE(truthy(json::array()));
  EXPECT_FALSE(truthy(json::object()));
  EXPECT_FALSE(truthy(json(false)));
  EXPECT_TRUE(truthy(json("0")));
  EXPECT_TRUE(truthy(json(-1)));
  EXPECT_TRUE(truthy(json(0.1)));
  EXPECT_TRUE(truthy(json::array({0})));
}
