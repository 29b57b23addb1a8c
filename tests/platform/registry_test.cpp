#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/json_file.h"
#include "support/temp_dir.h"

using namespace vorlix::platform::registry;
namespace fs = std::filesystem;

namespace vorlix::platform::registry {
void PrintTo(const Value& v, std::ostream* os) {
  *os << type_name(v.type()) << " ";
  if (auto s = v.as_string()) *os << '"' << *s << '"';
  if (auto n = v.as_number()) *os << *n;
  if (auto b = v.as_binary()) *os << b->size() << " bytes";
  if (auto m = v.as_multi_string()) *os << m->size() << " strings";
}
}  // namespace vorlix::platform::registry

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { point_at(dir.path / "cfg" / "registry.json"); }
  void point_at(const fs::path& p) {
    file = p;
    ::setenv("VORLIX_REGISTRY_FILE", p.c_str(), 1);
  }
  vorlix::test::TempDir dir;
  fs::path file;
};

}  // namespace

TEST_F(Registry, EveryTypeIsKeptInTheFile) {
  const std::vector<std::pair<std::string, Value>> values = {
      {"Text", Value::sz("Kopfh\xc3\xb6rer \"1\"")},
      {"Empty", Value::sz("")},
      {"Expand", Value::expand_sz("%APPDATA%\\Vorlix")},
      {"Dword", Value::dword(0xFFFFFFFFu)},
      {"One", Value::dword(1)},
      {"Qword", Value::qword(0xFFFFFFFFFFFFFFFFull)},
      {"Binary", Value::binary({0x00, 0x7f, 0xff, 0x10})},
      {"Multi", Value::multi_sz({"a", "", "c"})},
  };
  auto key = create_key("SOFTWARE\\Vorlix");
  ASSERT_TRUE(key) << key.error;
  for (const auto& [name, v] : values) ASSERT_TRUE(key->set_value(name, v)) << name;

  // Nothing is held in memory: a copy of the file, opened as a new store, holds it all.
  fs::path copy = dir.path / "copy.json";
  fs::copy_file(file, copy);
  point_at(copy);
  auto listed = open_key("software\\vorlix")->enum_values();
  ASSERT_TRUE(listed) << listed.error;
  ASSERT_EQ(listed.values.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(listed.values[i].name, values[i].first);
    EXPECT_EQ(listed.values[i].value, values[i].second) << values[i].first;
    auto q = query_value("Software\\Vorlix", values[i].first);
    ASSERT_TRUE(q) << q.error;
    EXPECT_EQ(q.value.type(), values[i].second.type());
  }

  // Readers see one type only through its own accessor.
  Value dw = Value::dword(1), text = Value::sz("1"), ex = Value::expand_sz("x");
  EXPECT_EQ(dw.as_number(), 1u);
  EXPECT_FALSE(dw.as_string());
  EXPECT_FALSE(text.as_number());
  EXPECT_EQ(ex.as_string(), "x");
  EXPECT_FALSE(Value::multi_sz({"x"}).as_string());
  EXPECT_EQ(Value::qword(5).as_number(), 5u);
  EXPECT_STREQ(type_name(ValueType::REG_MULTI_SZ), "REG_MULTI_SZ");
}

TEST_F(Registry, MissingKeyAndMissingValueAreDistinct) {
  // No store file at all.
  auto k = open_key("SOFTWARE\\Vorlix");
  EXPECT_EQ(k.status, Status::KeyMissing);
  EXPECT_FALSE(k.error.empty());
  EXPECT_EQ(query_value("SOFTWARE\\Vorlix", "AudioMethod").status, Status::KeyMissing);
  EXPECT_FALSE(fs::exists(file)) << "reading creates nothing";

  ASSERT_TRUE(create_key("SOFTWARE\\Vorlix\\SuppressWarnings"));
  auto q = query_value("SOFTWARE\\Vorlix", "AudioMethod");
  EXPECT_EQ(q.status, Status::ValueMissing);
  EXPECT_NE(q.error.find("AudioMethod"), std::string::npos);
  // Parents are created along with the key; the root always exists.
  EXPECT_TRUE(open_key("SOFTWARE"));
  EXPECT_TRUE(open_key(""));
  EXPECT_EQ(open_key("SOFTWARE\\Other").status, Status::KeyMissing);

  // A key handle names the key: deleted under it, it reports the key missing and a
  // write through it creates nothing.
  auto stats = create_key("Software\\Vorlix\\Stats");
  ASSERT_TRUE(stats);
  ASSERT_TRUE(stats->set_value("TotalPlayed", Value::dword(3)));
  ASSERT_TRUE(delete_key("SOFTWARE\\VORLIX\\STATS"));
  EXPECT_EQ(stats->query_value("TotalPlayed").status, Status::KeyMissing);
  EXPECT_EQ(stats->set_value("TotalPlayed", Value::dword(4)).status, Status::KeyMissing);
  EXPECT_EQ(stats->enum_values().status, Status::KeyMissing);
  EXPECT_EQ(open_key("Software\\Vorlix\\Stats").status, Status::KeyMissing);
  // Recreated, it starts without values.
  EXPECT_EQ(create_key("Software\\Vorlix\\Stats")->query_value("TotalPlayed").status, Status::ValueMissing);
}

TEST_F(Registry, PathsAndValueNamesIgnoreCase) {
  auto k = create_key("SOFTWARE\\Vorlix");
  ASSERT_TRUE(k);
  ASSERT_TRUE(k->set_value("ShowEngineHintOnStart", Value::dword(1)));
  for (std::string p : {"Software\\Vorlix", "software\\VORLIX", "\\SOFTWARE\\Vorlix\\", "Software/Vorlix",
                        "SOFTWARE\\\\Vorlix"}) {
    auto o = open_key(p);
    ASSERT_TRUE(o) << p;
    EXPECT_EQ(o->path(), "SOFTWARE\\Vorlix") << "keeps the case first used";
    EXPECT_EQ(o->query_value("showenginehintonstart").value.as_number(), 1u) << p;
  }
  // A subkey created under another spelling hangs below the existing key as it is spelt.
  auto stats = create_key("Software\\vorlix\\Stats");
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->path(), "SOFTWARE\\Vorlix\\Stats");
  // Writing a value under another spelling replaces it (and its type), keeping one entry.
  ASSERT_TRUE(set_value("software\\vorlix", "SHOWENGINEHINTONSTART", Value::sz("0")));
  auto all = open_key("SOFTWARE\\Vorlix")->enum_values();
  ASSERT_EQ(all.values.size(), 1u);
  EXPECT_EQ(all.values[0].name, "ShowEngineHintOnStart");
  EXPECT_EQ(all.values[0].value, Value::sz("0"));
}

TEST_F(Registry, DeleteValueAndKey) {
  auto k = create_key("SOFTWARE\\Vorlix");
  ASSERT_TRUE(k->set_value("A", Value::dword(1)));
  ASSERT_TRUE(k->set_value("B", Value::dword(2)));
  EXPECT_TRUE(k->delete_value("a"));
  EXPECT_EQ(k->delete_value("A").status, Status::ValueMissing);
  EXPECT_EQ(k->query_value("A").status, Status::ValueMissing);
  EXPECT_EQ(k->query_value("B").value, Value::dword(2));

  ASSERT_TRUE(create_key("SOFTWARE\\Vorlix\\Stats"));
  auto with_child = delete_key("SOFTWARE\\Vorlix");
  EXPECT_EQ(with_child.status, Status::Error);
  EXPECT_FALSE(with_child.error.empty());
  EXPECT_TRUE(open_key("SOFTWARE\\Vorlix\\Stats")) << "a refused delete removes nothing";
  EXPECT_EQ(delete_key("").status, Status::Error);
  EXPECT_EQ(delete_key("SOFTWARE\\Nope").status, Status::KeyMissing);
  // A key whose name merely begins like another is not its subkey.
  ASSERT_TRUE(create_key("SOFTWARE\\VorlixExtra"));
  EXPECT_TRUE(delete_key("SOFTWARE\\Vorlix\\Stats"));
  EXPECT_TRUE(delete_key("SOFTWARE\\Vorlix"));
  EXPECT_TRUE(open_key("SOFTWARE\\VorlixExtra"));
}

TEST_F(Registry, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 6, kProcs = 2, kEach = 25;
  auto writer = [](const std::string& who) {
    for (int i = 0; i < kEach; ++i) {
      // Every writer shares the key and adds values of its own.
      if (!set_value("Software\\Vorlix\\Stats", who + "_" + std::to_string(i), Value::dword(i))) return false;
    }
    return true;
  };
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(writer("proc" + std::to_string(p)) ? 0 : 1);
    kids.push_back(pid);
  }
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      if (!writer("thread" + std::to_string(t))) ++failures;
    });
  for (auto& t : threads) t.join();
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(failures.load(), 0);
  auto all = open_key("SOFTWARE\\VORLIX\\STATS")->enum_values();
  ASSERT_TRUE(all);
  EXPECT_EQ(all.values.size(), static_cast<size_t>((kThreads + kProcs) * kEach));
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(query_value("Software\\Vorlix\\Stats", "thread" + std::to_string(t) + "_" + std::to_string(kEach - 1))
                  .value,
              Value::dword(kEach - 1));
  // No temporary file is left beside the store.
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    EXPECT_TRUE(e.path() == file || e.path().extension() == ".lock") << e.path();
}

TEST_F(Registry, DamagedStoreIsKeptAsideAndStartsEmpty) {
  fs::create_directories(file.parent_path());
  const std::vector<std::string> damaged = {
      "{\"keys\": {\"SOFTWARE\\\\Vorlix\": {\"A\": ",                                     // cut short
      "[1, 2]",                                                                          // not a store
      "{\"keys\": {\"X\": {\"A\": {\"type\": \"REG_DWORD\", \"data\": 4294967296}}}}",  // DWORD too big
      "{\"keys\": {\"X\": {\"A\": {\"type\": \"REG_NONE\", \"data\": 1}}}}",            // unknown type
      "{\"keys\": {\"X\": " + std::string(300000, '[') + std::string(300000, ']') + "}}",  // nested far too deep
      "{\"keys\": {}, \"pad\": \"" + std::string(17 << 20, ' ') + "\"}",                // far too large
  };
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(damaged[i].substr(0, 60));
    { std::ofstream(file, std::ios::binary) << damaged[i]; }
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_key("SOFTWARE\\Vorlix").status, Status::KeyMissing);
    EXPECT_EQ(open_key("X").status, Status::KeyMissing);  // already moved aside: no second line
    std::string err = testing::internal::GetCapturedStderr();
    fs::path bad = file;
    bad += i == 0 ? ".bad" : ".bad." + std::to_string(i);  // an earlier damaged copy is not overwritten
    EXPECT_TRUE(slurp(bad) == damaged[i]);
    EXPECT_NE(err.find(bad.string()), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists(file));
  }
  // The store works again from empty, and the write under the lock also checks the file.
  { std::ofstream(file, std::ios::binary) << "garbage"; }
  testing::internal::CaptureStderr();
  EXPECT_TRUE(set_value("SOFTWARE\\Vorlix", "A", Value::dword(7)));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(query_value("SOFTWARE\\Vorlix", "A").value, Value::dword(7));
  auto parsed = vorlix::common::read_json_file(file);
  ASSERT_TRUE(parsed.value) << parsed.error;
}

// A named pipe that no one writes to, in the store's place, would hold every reader in its
// open: it is refused at once like a damaged store, kept aside with the usual line, and the
// store works again from empty.
TEST_F(Registry, ANamedPipeInTheStoresPlaceIsKeptAsideWithoutWaiting) {
  fs::create_directories(file.parent_path());
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(open_key("SOFTWARE\\Vorlix").status, Status::KeyMissing);  // returns: no writer is waited for
  const std::string err = testing::internal::GetCapturedStderr();
  fs::path bad = file;
  bad += ".bad";
  EXPECT_EQ(fs::status(bad).type(), fs::file_type::fifo);
  EXPECT_NE(err.find("could not be read (" + file.string() + " is not a regular file); kept as " + bad.string()),
            std::string::npos)
      << err;
  EXPECT_TRUE(set_value("SOFTWARE\\Vorlix", "A", Value::dword(3)));
  EXPECT_EQ(query_value("SOFTWARE\\Vorlix", "A").value, Value::dword(3));
}

TEST_F(Registry, FailuresAreErrorsNotMissingKeys) {
  // The store file cannot be read (it is a folder).
  fs::create_directories(file);
  auto q = query_value("SOFTWARE\\Vorlix", "A");
  EXPECT_EQ(q.status, Status::Error);
  EXPECT_FALSE(q.error.empty());
  EXPECT_EQ(open_key("SOFTWARE").status, Status::Error);
  EXPECT_EQ(set_value("SOFTWARE\\Vorlix", "A", Value::dword(1)).status, Status::Error);
  EXPECT_TRUE(fs::is_directory(file)) << "an unreadable store is not replaced";

  // The store's folder cannot be created (a file stands in its way).
  std::ofstream(dir.path / "blocker") << "x";
  point_at(dir.path / "blocker" / "registry.json");
  auto w = create_key("SOFTWARE\\Vorlix");
  EXPECT_EQ(w.status, Status::Error);
  EXPECT_FALSE(w.error.empty());

  // Text that is not UTF-8 is refused rather than stored altered; the store is unchanged.
  point_at(dir.path / "ok" / "registry.json");
  ASSERT_TRUE(set_value("SOFTWARE\\Vorlix", "Name", Value::sz("Speakers")));
  auto bad = set_value("SOFTWARE\\Vorlix", "Name", Value::sz("Sp\xff"));
  EXPECT_EQ(bad.status, Status::Error);
  EXPECT_EQ(query_value("SOFTWARE\\Vorlix", "Name").value, Value::sz("Speakers"));
}

TEST(RegistryFile, Location) {
  struct Case {
    const char* override_file;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/x/r.json", "/cfg", "/home/u", "/x/r.json"},
      {"", "/cfg", "/home/u", "/cfg/Vorlix/registry.json"},
      {nullptr, "relative", "/home/u", "/home/u/.config/Vorlix/registry.json"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/Vorlix/registry.json"},
  };
  auto put = [](const char* name, const char* v) { v ? ::setenv(name, v, 1) : ::unsetenv(name); };
  for (const auto& c : cases) {
    put("VORLIX_REGISTRY_FILE", c.override_file);
    put("XDG_CONFIG_HOME", c.xdg);
    put("HOME", c.home);
    EXPECT_EQ(store_file(), fs::path(c.expected));
  }
}
