#include "app/startup.h"
#include "app/support/child_process.h"
#include "app/support/files.h"
#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

using namespace vorlix;
using namespace vorlix::vorlix_gui_qt;
using vorlix::testing::ChildProcess;
using vorlix::testing::instance_helper_path;
using vorlix::testing::slurp;
using vorlix::testing::put;
namespace fs = std::filesystem;

namespace {

fs::path entry() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" / "Vorlix.desktop"; }

void put_entry(const std::string& text) {
  fs::create_directories(entry().parent_path());
  put(entry(), text);
}

std::string exe_path() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(n));
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::remove_all(entry().parent_path()); }
};

}  // namespace

TEST_F(StartupTest, EntryStartsThisProgramAndReadsBack) {
  // The autostart folder does not exist yet: it is created.
  ASSERT_TRUE(startup_set(true, false));
  const std::string head = "[Desktop Entry]\nType=Application\nName=Vorlix\nExec=\"" + exe_path() + "\"";
  EXPECT_EQ(slurp(entry()), head + "\nTerminal=false\n");
  EXPECT_EQ(startup_get(), std::make_pair(true, false));

  ASSERT_TRUE(startup_set(true, true));
  EXPECT_EQ(slurp(entry()), head + " --minimized\nTerminal=false\n");
  EXPECT_EQ(startup_get(), std::make_pair(true, true));

  ASSERT_TRUE(startup_set(false));
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(startup_get(), std::make_pair(false, false));
  EXPECT_TRUE(startup_set(false, true));  // nothing to delete counts as deleted
}

TEST_F(StartupTest, RelativeStartIsRecordedAsAnAbsolutePath) {
  fs::path helper = instance_helper_path();
  ChildProcess child({"./" + helper.filename().string(), "startup-set", "1", "0"},
                     ChildProcess::Options{helper.parent_path().string(), std::nullopt});
  EXPECT_EQ(child.read_line(), "ok=1");
  EXPECT_NE(slurp(entry()).find("\nExec=\"" + helper.string() + "\"\n"), std::string::npos) << slurp(entry());
}

TEST_F(StartupTest, EntriesWrittenByOtherToolsAreReadLikeTheProgramsOwn) {
  struct Case {
    const char* text;
    std::pair<bool, bool> expected;
    bool error_line;
  };
  const Case cases[] = {
      {"[Desktop Entry]\nExec=/somewhere/else/vorlix\n", {true, false}, false},
      {"# made by hand\n[Desktop Entry]\nName=Vorlix\nExec = vorlix --minimized\n", {true, true}, false},
      {"[Desktop Entry]\nExec=vorlix\nHidden=true\n", {false, false}, false},
      {"[Desktop Entry]\nExec=vorlix\nX-GNOME-Autostart-enabled=false\n", {false, false}, false},
      {"[Desktop Entry]\nName=Vorlix\n[Other]\nExec=vorlix --minimized\n", {false, false}, true},
      {"not a desktop entry", {false, false}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    put_entry(c.text);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(startup_get(), c.expected);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("[STARTUP] Error checking startup: ", 0) == 0, c.error_line) << out;
  }
}

TEST(DesktopExec, ArgumentsAreQuotedByTheDesktopEntryRules) {
  struct Case {
    const char* arg;
    const char* quoted;
  };
  const Case cases[] = {
      {"/usr/bin/vorlix", R"("/usr/bin/vorlix")"},
      {"/opt/My Games/vorlix", R"("/opt/My Games/vorlix")"},
      {R"(/a"b)", R"("/a\\"b")"},
      {"/a`b$c", R"("/a\\`b\\$c")"},
      {R"(/a\b)", R"("/a\\\\b")"},
      {"/100%/vorlix", R"("/100%%/vorlix")"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::desktop_exec_quote(c.arg), c.quoted) << c.arg;
  EXPECT_EQ(platform::desktop_exec_quote("/a\nb"), std::nullopt);
}
