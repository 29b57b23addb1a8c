// The folders and files the program makes are the user's only whatever the umask, what is
// there keeps its mode, and a name someone else took (a link) is never written through.
#include "common/private_files.h"
#include "common/json_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace vorlix::common;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/vorlix_private_XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Sets the umask for the test's time.
struct Umask {
  mode_t old;
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
};

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& text, mode_t mode) {
  std::ofstream(p, std::ios::binary) << text;
  ::chmod(p.c_str(), mode);
}

bool append(const fs::path& p, const std::string& text) {
  const int fd = open_private_file(p, O_WRONLY | O_APPEND);
  if (fd < 0) return false;
  const bool wrote = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && wrote;
}

TEST(PrivateFiles, FoldersAreMadeOwnerOnlyAndThoseThereKeepTheirMode) {
  TempDir d;
  Umask mask(022);
  ASSERT_EQ(::chmod(d.path.c_str(), 0755), 0);
  std::error_code ec;
  EXPECT_TRUE(create_private_folders(d.path / "a" / "b" / "c", ec));
  EXPECT_FALSE(ec);
  for (const fs::path& p : {d.path / "a", d.path / "a" / "b", d.path / "a" / "b" / "c"}) EXPECT_EQ(mode_of(p), 0700u) << p;
  EXPECT_EQ(mode_of(d.path), 0755u);

  // There already: nothing made, nothing changed, no error; with a trailing separator too.
  ASSERT_EQ(::chmod((d.path / "a").c_str(), 0750), 0);
  EXPECT_FALSE(create_private_folders(d.path / "a" / "b" / "", ec));
  EXPECT_FALSE(ec);
  EXPECT_FALSE(create_private_folders(d.path / "a"));
  EXPECT_EQ(mode_of(d.path / "a"), 0750u);

  // A file in the way is an error, and the throwing form says so as std::filesystem does.
  put(d.path / "file", "x", 0600);
  EXPECT_FALSE(create_private_folders(d.path / "file", ec));
  EXPECT_TRUE(ec);
  EXPECT_FALSE(create_private_folders(d.path / "file" / "below", ec));
  EXPECT_EQ(ec, std::errc::not_a_directory);
  EXPECT_THROW(create_private_folders(d.path / "file" / "below"), fs::filesystem_error);
  EXPECT_FALSE(create_private_folders(fs::path(), ec));
  EXPECT_TRUE(ec);
}

TEST(PrivateFiles, NewFilesAreOwnerOnlyAndRewrittenOnesKeepTheirMode) {
  TempDir d;
  for (mode_t m : {0000, 0002, 0022, 0027, 0077}) {
    SCOPED_TRACE(m);
    Umask mask(m);
    const fs::path dir = d.path / std::to_string(m);
    ASSERT_TRUE(create_private_folders(dir));
    EXPECT_EQ(mode_of(dir), 0700u);
    ASSERT_TRUE(write_file_atomic(dir / "settings.json", "{}"));
    ASSERT_TRUE(append(dir / "console.log", "line\n"));
    const NewFile made = create_unique_file(dir, "slot1.wav.tmp");
    ASSERT_GE(made.fd, 0);
    ::close(made.fd);
    for (const char* name : {"settings.json", "console.log"}) EXPECT_EQ(mode_of(dir / name), 0600u) << name;
    EXPECT_EQ(mode_of(made.path), 0600u);

    // The mode the user gave a file stays through a rewrite and an append, wider or narrower.
    for (mode_t kept : {0640, 0644, 0400}) {
      put(dir / "mine.json", "old", kept);
      ASSERT_TRUE(write_file_atomic(dir / "mine.json", "new"));
      EXPECT_EQ(slurp(dir / "mine.json"), "new");
      EXPECT_EQ(mode_of(dir / "mine.json"), kept);
    }
    put(dir / "mine.log", "old\n", 0640);
    ASSERT_TRUE(append(dir / "mine.log", "new\n"));
    EXPECT_EQ(slurp(dir / "mine.log"), "old\nnew\n");
    EXPECT_EQ(mode_of(dir / "mine.log"), 0640u);
  }
}

TEST(PrivateFiles, ALinkWhereAFileIsMadeIsNeverFollowed) {
  TempDir d;
  const fs::path folder = d.path / "data";
  const fs::path elsewhere = d.path / "someone_elses";
  ASSERT_TRUE(create_private_folders(folder));
  put(elsewhere, "precious", 0644);

  // The names a writer of this process would once have chosen beside settings.json, each
  // taken by a link to another file, as anyone allowed into the folder could plant them.
  const std::string pid = std::to_string(::getpid());
  fs::create_symlink(elsewhere, folder / ("settings.json.tmp" + pid));
  for (int n = 0; n < 2000; ++n) fs::create_symlink(elsewhere, folder / ("settings.json.tmp" + pid + "_" + std::to_string(n)));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(write_file_atomic(folder / "settings.json", "{\"n\": " + std::to_string(i) + "}"));
  EXPECT_EQ(slurp(folder / "settings.json"), "{\"n\": 19}");

  // A link in the place of a log or of a new file itself is refused, not written through.
  fs::create_symlink(elsewhere, folder / "console.log");
  EXPECT_FALSE(append(folder / "console.log", "line\n"));
  EXPECT_EQ(open_private_file(folder / "console.log", O_WRONLY | O_EXCL), -1);

  EXPECT_EQ(slurp(elsewhere), "precious");
  EXPECT_EQ(mode_of(elsewhere), 0644u);
  // Nothing but the links, the file and the log's link is left: no temporary file stays.
  int regular = 0;
  for (const auto& e : fs::directory_iterator(folder))
    if (!e.is_symlink()) ++regular;
  EXPECT_EQ(regular, 1);

  // Each made file has a name of its own of the promised shape.
  const NewFile a = create_unique_file(folder, "x.", ".tmp");
  const NewFile b = create_unique_file(folder, "x.", ".tmp");
  ASSERT_GE(a.fd, 0);
  ASSERT_GE(b.fd, 0);
  ::close(a.fd);
  ::close(b.fd);
  EXPECT_NE(a.path, b.path);
  const std::string name = a.path.filename().string();
  EXPECT_TRUE(name.starts_with("x." + pid + "_") && name.ends_with(".tmp")) << name;
}

}  // namespace
