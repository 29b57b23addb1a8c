/*
 * Runs the autostart code against a real Vorlix.desktop file below XDG_CONFIG_HOME and checks both
 * the bytes written and the (enabled, minimized) pair read back. Some tests call it in this
 * process; those about relative starts, links and installed copies run the helper program instead,
 * because the recorded path depends on how and from where a program was started, and then read the
 * entry the child left. The child inherits XDG_CONFIG_HOME, so both sides look at the same entry.
 */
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

// readlink adds no terminating zero, so the string is built from the returned length.
std::string exe_path() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(n));
}

class StartupTest : public ::testing::Test {
 protected:
  // The whole folder goes, not just the entry, so each test of this fixture also starts without an
  // autostart folder.
  void SetUp() override { fs::remove_all(entry().parent_path()); }
};

}  // namespace

TEST_F(StartupTest, EntryStartsThisProgramAndReadsBack) {
  // The autostart folder does not exist yet: it is created.
  ASSERT_TRUE(startup_set(true, false));
  // The --minimized flag belongs after the closing quote of Exec, so the expected text is split
  // there into head and tail.
  const std::string head = "[Desktop Entry]\nType=Application\nName=Vorlix\nExec=\"" + exe_path() + "\"";
  // TryExec names the program, so that a session skips the entry once it has been removed.
  const std::string tail = "\nTryExec=" + exe_path() + "\nTerminal=false\n";
  EXPECT_EQ(slurp(entry()), head + tail);
  EXPECT_EQ(startup_get(), std::make_pair(true, false));

  ASSERT_TRUE(startup_set(true, true));
  EXPECT_EQ(slurp(entry()), head + " --minimized" + tail);
  EXPECT_EQ(startup_get(), std::make_pair(true, true));

  ASSERT_TRUE(startup_set(false));
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(startup_get(), std::make_pair(false, false));
  EXPECT_TRUE(startup_set(false, true));  // nothing to delete counts as deleted
}

TEST_F(StartupTest, RelativeStartIsRecordedAsAnAbsolutePath) {
  fs::path helper = instance_helper_path();
  // The child changes into the helper's folder before exec, which is what makes the "./" name
  // resolve.
  ChildProcess child({"./" + helper.filename().string(), "startup-set", "1", "0"},
                     ChildProcess::Options{helper.parent_path().string(), std::nullopt});
  EXPECT_EQ(child.read_line(), "ok=1");
  // The line end right after the closing quote shows that no argument followed, as the minimized
  // flag was 0.
  EXPECT_NE(slurp(entry()).find("\nExec=\"" + helper.string() + "\"\n"), std::string::npos) << slurp(entry());
}

// An installed copy (<prefix>/bin beside <prefix>/share/vorlix/resources) names its installed
// path, also when started through a link; a copy outside that layout, as in the build
// folder, names the path it was started with, and the tool tip says which of the two it is.
TEST_F(StartupTest, AnInstalledCopyNamesItsInstalledPathAndABuildCopyItsOwn) {
  const fs::path root = fs::temp_directory_path() / ("vorlix_startup_install_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path prefix = root / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(root / "links");
  fs::create_directories(root / "loose");
  const fs::path installed = prefix / "bin" / "vorlix-helper";
  fs::copy_file(instance_helper_path(), installed);
  fs::copy_file(instance_helper_path(), root / "loose" / "vorlix-helper");
  fs::create_symlink(installed, root / "links" / "vorlix");
  auto run = [](const fs::path& program, const std::string& mode) {
    std::vector<std::string> argv{program.string(), mode};
    if (mode == "startup-set") argv.insert(argv.end(), {"1", "0"});
    ChildProcess child(argv);
    return child.read_line().value_or("");
  };
  auto line = [](const std::string& key) {
    const std::string text = slurp(entry());
    // The line end in front keeps "Exec" from matching inside "TryExec=".
    const std::string start = "\n" + key + "=";
    const size_t at = text.find(start);
    if (at == std::string::npos) return std::string();
    const size_t from = at + start.size();
    // If the value ends the file without a line end, find gives npos and the oversized length
    // makes substr take the rest.
    return text.substr(from, text.find('\n', from) - from);
  };
  auto exec_line = [&line] { return line("Exec"); };

  // Without the resources beside it, the bin folder is no installation.
  EXPECT_EQ(run(root / "links" / "vorlix", "startup-set"), "ok=1");
  EXPECT_EQ(exec_line(), "\"" + (root / "links" / "vorlix").string() + "\"");

  // Adding this folder is what turns the copy in prefix/bin into an installed one: the link was
  // recorded under its own path above, and from here on the same link is recorded as the installed
  // path.
  fs::create_directories(prefix / "share" / "vorlix" / "resources");
  for (const fs::path& start : {installed, root / "links" / "vorlix"}) {
    SCOPED_TRACE(start.string());
    EXPECT_EQ(run(start, "startup-set"), "ok=1");
    EXPECT_EQ(exec_line(), "\"" + installed.string() + "\"");
    EXPECT_EQ(line("TryExec"), installed.string());
    EXPECT_EQ(run(start, "startup-tip"), "tip=Starts the installed Vorlix (" + installed.string() + ") when you log in");
  }
  const fs::path loose = root / "loose" / "vorlix-helper";
  EXPECT_EQ(run(loose, "startup-set"), "ok=1");
  EXPECT_EQ(exec_line(), "\"" + loose.string() + "\"");
  EXPECT_EQ(run(loose, "startup-tip"),
            "tip=Starts Vorlix from its build folder (" + loose.string() + ") when you log in; it is not an installed copy");
  fs::remove_all(root);
}

TEST(ProgramLocation, InstalledOnlyInThePrefixLayout) {
  const fs::path root = fs::temp_directory_path() / ("vorlix_program_location_" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const char* dir : {"usr/bin", "usr/share/vorlix/resources", "build/bin", "opt/vorlix/libexec", "opt/vorlix/share/vorlix/resources"})
    fs::create_directories(root / dir);
  // Empty files without execute permission will do: the expected results rest on the layout and on
  // the file being there.
  for (const char* exe : {"usr/bin/vorlix", "build/bin/vorlix", "opt/vorlix/libexec/vorlix"}) put(root / exe, "");
  struct Case {
    const char* exe;
    bool installed;
  };
  const Case cases[] = {
      {"usr/bin/vorlix", true},              // the package's layout
      {"usr/bin/../bin/vorlix", true},       // read as the same path
      {"build/bin/vorlix", false},           // no resources beside the bin folder
      {"opt/vorlix/libexec/vorlix", false},  // not in a bin folder
      {"usr/bin/missing", false},            // no such program
  };
  const fs::path started_as = "/somewhere/started-as";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    const auto where = platform::program_location(root / c.exe, started_as);
    EXPECT_EQ(where.installed, c.installed);
    // An installed program is named by its normalised path, so usr/bin/../bin/vorlix gives
    // usr/bin/vorlix; otherwise the started-as path comes back unchanged.
    EXPECT_EQ(where.path, c.installed ? (root / c.exe).lexically_normal() : started_as);
  }
  EXPECT_FALSE(platform::program_location("usr/bin/vorlix", started_as).installed) << "a relative path";
  fs::remove_all(root);
}

TEST_F(StartupTest, EntriesWrittenByOtherToolsAreReadLikeTheProgramsOwn) {
  struct Case {
    const char* text;
    std::pair<bool, bool> expected;
    bool error_line;
  };
  // Spaces around the equals sign are accepted. Hidden=true or X-GNOME-Autostart-enabled=false
  // reads as off without an error line, while an Exec outside the [Desktop Entry] group, or a text
  // with no group, reads as off with one.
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
    // rfind from position 0 matches only at the very start of the output. Comparing with
    // error_line checks both ways: the report must appear where it is expected and be absent
    // elsewhere.
    EXPECT_EQ(out.rfind("[STARTUP] Error checking startup: ", 0) == 0, c.error_line) << out;
  }
}

TEST(DesktopExec, ArgumentsAreQuotedByTheDesktopEntryRules) {
  struct Case {
    const char* arg;
    const char* quoted;
  };
  // Two layers of escaping apply. Quoting puts a backslash before a double quote, backtick, dollar
  // sign or backslash, and the string value then doubles each backslash: /a"b becomes /a\"b and
  // then /a\\"b, while a single backslash ends up as four. A percent sign is doubled because a
  // lone one would start a field code.
  const Case cases[] = {
      {"/usr/bin/vorlix", R"("/usr/bin/vorlix")"},
      {"/opt/My Games/vorlix", R"("/opt/My Games/vorlix")"},
      {R"(/a"b)", R"("/a\\"b")"},
      {"/a`b$c", R"("/a\\`b\\$c")"},
      {R"(/a\b)", R"("/a\\\\b")"},
      {"/100%/vorlix", R"("/100%%/vorlix")"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::desktop_exec_quote(c.arg), c.quoted) << c.arg;
  // A line end would cut the Exec line in two, so such an argument gets no quoted form at all.
  EXPECT_EQ(platform::desktop_exec_quote("/a\nb"), std::nullopt);
}
