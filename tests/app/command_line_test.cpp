/*
 * Runs the command line handling in-process and compares exit code, standard output and standard
 * error with tables of cases. run() hands the handler two temporary files in place of the real
 * streams and reads them back through contents(). The display check gets its environment from a
 * map in the same way, so the result does not hang on the machine's own variables.
 */
#include "app/command_line.h"
#include "app/main_script.h"
#include "platform/app_data_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace vorlix::vorlix_gui_qt;

namespace {

struct Outcome {
  // Empty when the handler lets the program start; otherwise the exit code.
  std::optional<int> code;
  std::string out, err;
};

std::string contents(std::FILE* f) {
  // The handler's writes leave the position at the end, so reading from there would give nothing;
  // C also requires repositioning between writing and reading one stream.
  std::rewind(f);
  std::string text;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

Outcome run(const std::vector<std::string>& args) {
  // The deleter closes each file on return, so both must be read into the result before that.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), &std::fclose), err(std::tmpfile(), &std::fclose);
  Outcome r;
  r.code = handle_command_line(args, out.get(), err.get());
  r.out = contents(out.get());
  r.err = contents(err.get());
  return r;
}

}  // namespace

// What starts the program passes through untouched; what informs ends it with 0; what the
// program does not know ends it with 2 and a word on standard error, whatever follows it.
TEST(CommandLine, EachArgumentEitherStartsInformsOrIsRefused) {
  // Built with the same function and folder as the real output, so the table checks that the help
  // is printed whole; its wording is checked in the next test.
  const std::string help = command_line_help(vorlix::platform::app_data_dir()->string());
  const std::string version = std::string("Vorlix ") + APP_VERSION + "\n";
  struct Case {
    std::vector<std::string> args;
    std::optional<int> code;
    std::string out;
    std::string err;
  };
  const std::string hint = "\nTry 'vorlix --help' for more information.\n";
  // Order matters: "-h --bogus" ends with 0 because the help is reached first, while "--bogus
  // --help" ends with 2 at the unknown option.
  const Case cases[] = {
      {{}, std::nullopt, "", ""},
      {{"--minimized"}, std::nullopt, "", ""},
      {{"--remove-cables"}, std::nullopt, "", ""},  // left to its own handler
      {{"-platform", "offscreen", "--style=fusion", "-session", "1abc", "-reverse"}, std::nullopt, "", ""},
      {{"--help"}, 0, help, ""},
      {{"-h", "--bogus"}, 0, help, ""},
      {{"--minimized", "--version"}, 0, version, ""},
      // --version takes nothing after it.
      {{"--version", "extra"}, 2, "", "vorlix: unexpected argument 'extra' after '--version'" + hint},
      {{"--version", "--help"}, 2, "", "vorlix: unexpected argument '--help' after '--version'" + hint},
      {{"--bogus", "--help"}, 2, "", "vorlix: unknown option '--bogus'" + hint},
      {{"--Minimized"}, 2, "", "vorlix: unknown option '--Minimized'" + hint},
      {{"-reverse=1"}, 2, "", "vorlix: unknown option '-reverse=1'" + hint},
      {{"song.mp3"}, 2, "", "vorlix: unexpected argument 'song.mp3'" + hint},
      {{"-"}, 2, "", "vorlix: unexpected argument '-'" + hint},
      // "--" ends the options, and the program takes no arguments after it.
      {{"--"}, std::nullopt, "", ""},
      {{"--minimized", "--"}, std::nullopt, "", ""},
      {{"--", "--help"}, 2, "", "vorlix: unexpected argument '--help'" + hint},
      {{"--", "song.mp3"}, 2, "", "vorlix: unexpected argument 'song.mp3'" + hint},
      {{"--help", "--"}, 0, help, ""},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const auto& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(CommandLine, HelpNamesTheOptionsAndTheDataFolder) {
  const std::string help = command_line_help("/home/someone/.local/share/Vorlix");
  for (const char* part : {"--minimized", "--remove-cables", "removes the virtual cables Vorlix set up, for this session\n",
                           "--help", "--version", "Data folder: /home/someone/.local/share/Vorlix\n"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
  EXPECT_NE(command_line_help("").find("Data folder: none can be derived"), std::string::npos);
  // next - at is a line's length without its newline, so 79 characters pass and 80 fail.
  for (size_t at = 0, next; at < help.size(); at = next + 1) {
    next = help.find('\n', at);
    EXPECT_LT(next - at, 80u) << help.substr(at, next - at);
  }
}

// A start whose Qt platform needs a display server and names none ends with a sentence (the
// program then exits with 1); a display, a platform without a display server, or a list that
// holds one lets the start try.
TEST(CommandLine, AStartWithoutADisplayIsToldBeforeQtStarts) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool refused;
  };
  // An empty DISPLAY counts as none. "wayland;xcb" is refused since both need a server, but
  // "xcb;offscreen" may start. The -platform argument outweighs QT_QPA_PLATFORM: xcb on the
  // command line is refused although the variable says offscreen.
  const Case cases[] = {
      {{}, {}, true},
      {{}, {{"DISPLAY", ""}}, true},
      {{}, {{"DISPLAY", ":0"}}, false},
      {{}, {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {{}, {{"QT_QPA_PLATFORM", "offscreen"}}, false},
      {{}, {{"QT_QPA_PLATFORM", "xcb"}}, true},
      {{}, {{"QT_QPA_PLATFORM", "wayland;xcb"}}, true},
      {{}, {{"QT_QPA_PLATFORM", "xcb;offscreen"}}, false},
      {{"-platform", "offscreen"}, {}, false},
      {{"--platform=minimal"}, {}, false},
      {{"-platform", "xcb"}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {{"-display", ":1"}, {}, false},
      {{"--minimized"}, {}, true},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const auto& a : c.args) trace += a + " ";
    for (const auto& [k, v] : c.env) trace += k + "=" + v + " ";
    SCOPED_TRACE(trace);
    // Answers as getenv would: null for a variable that is not set, an empty string for one set to
    // nothing. The pointer refers into c.env, which outlives the call.
    const auto why = missing_display(c.args, [&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(why.has_value(), c.refused);
    if (why) {
      // rfind from position 0 can match only at the start, so this tests the prefix.
      EXPECT_EQ(why->rfind("vorlix: no display to open the window on", 0), 0u) << *why;
      EXPECT_EQ(why->back(), '\n');
    }
  }
}
