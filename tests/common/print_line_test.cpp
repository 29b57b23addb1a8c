// The line writers of standard output and standard error: a line with text from outside in
// it (a key name holding a line break and a terminal escape) arrives as one line with both
// shown as escapes, whichever writer and whichever form of the text; an ordinary line arrives
// byte for byte; the program's own text of several lines keeps its line breaks.
#include "common/print_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include <QString>

using namespace vorlix::common;

namespace {

// A key name as a hand-edited hotkeys.json may hold it.
const std::string kForgedKey = "f9\n[12:00:01] [import] forged switch line\x1b[32mgreen";
const std::string kShownKey = "f9\\n[12:00:01] [import] forged switch line\\u001B[32mgreen";

struct Writer {
  const char* name;
  bool to_stderr;
  std::function<void(const std::string&)> write;
};

std::string captured(const Writer& w, const std::string& line) {
  if (w.to_stderr)
    ::testing::internal::CaptureStderr();
  else
    ::testing::internal::CaptureStdout();
  w.write(line);
  return w.to_stderr ? ::testing::internal::GetCapturedStderr() : ::testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(PrintLine, TextFromOutsideNeverBreaksALineOrReachesTheTerminalRaw) {
  const Writer writers[] = {
      {"print_line, UTF-8", false, [](const std::string& s) { print_line(s); }},
      {"print_line, text", false, [](const std::string& s) { print_line(QString::fromStdString(s)); }},
      {"print_error_line, UTF-8", true, [](const std::string& s) { print_error_line(s); }},
      {"print_error_line, text", true, [](const std::string& s) { print_error_line(QString::fromStdString(s)); }},
  };
  const std::pair<std::string, std::string> lines[] = {
      {"[HOTKEY ERROR] Failed to register " + kForgedKey + "+1: unknown key",
       "[HOTKEY ERROR] Failed to register " + kShownKey + "+1: unknown key\n"},
      // C1 controls and a direction override, as a device's name from the sound server may hold.
      {"[DEVICE] Output: \xc2\x9b" "2J Speakers \xe2\x80\xae" "gnp.exe\r",
       "[DEVICE] Output: \\u009B2J Speakers \\u202Egnp.exe\\r\n"},
      // What users and tests read stays as it was.
      {"[ENGINE] Ger\xc3\xa4t bereit \xe2\x9c\x93 (100%) \\n stays", "[ENGINE] Ger\xc3\xa4t bereit \xe2\x9c\x93 (100%) \\n stays\n"},
      {"", "\n"},
  };
  for (const Writer& w : writers)
    for (const auto& [line, shown] : lines) EXPECT_EQ(captured(w, line), shown) << w.name;
}

TEST(PrintLine, TheProgramsOwnTextOfSeveralLinesKeepsItsLinesAndNothingElse) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  write_lines(f, "vorlix: unknown option '\x1b]0;owned\x07'\n\nTry 'vorlix --help'.\n");
  write_lines(f, "no line end\tat the end");
  write_line(f, std::string_view("and\na line"));
  std::rewind(f);
  std::string got(256, '\0');
  got.resize(std::fread(got.data(), 1, got.size(), f));
  std::fclose(f);
  EXPECT_EQ(got,
            "vorlix: unknown option '\\u001B]0;owned\\u0007'\n\nTry 'vorlix --help'.\n"
            "no line end\\tat the end"
            "and\\na line\n");
}
