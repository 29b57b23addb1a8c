// The built program on the virtual X display with a hand-edited hotkeys.json whose profile
// switch key holds a line break, a made-up log line and a terminal escape: what it prints about
// the key (standard output and standard error) shows both as visible escapes, so no line of
// its output begins with the made-up one and no escape byte reaches the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QProcess>

#include "engine/hotkeys/hotkey_config.h"
#include "app/support/files.h"
#include "platform/app_data_dir.h"
#include "test_paths.h"
#include "tests/main_window/support/first_run_seen.h"

TEST(ProgramOutput, AKeyNameWithALineBreakAndAnEscapeIsPrintedAsVisibleText) {
  namespace hk = vorlix::hotkey_config;
  const std::filesystem::path data = *vorlix::platform::app_data_dir();
  ASSERT_TRUE(vorlix::testing::mark_first_run_seen(data));
  // The other tests of the program start it with this data folder: its key map is put back.
  struct Restore {
    std::filesystem::path file;
    std::optional<std::string> was;
    ~Restore() {
      std::error_code ec;
      if (was)
        vorlix::testing::put(file, *was);
      else
        std::filesystem::remove(file, ec);
    }
  } restore{data / "hotkeys.json", std::nullopt};
  if (std::filesystem::exists(restore.file)) restore.was = vorlix::testing::slurp(restore.file);
  const std::string forged = "f9\n[12:00:01] [import] forged switch line\x1b[32mgreen";
  hk::json keys = hk::DEFAULT_HOTKEYS;
  keys["profile_switch"] = forged;
  ASSERT_TRUE(hk::save_hotkeys(keys));
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral(VORLIX_BINARY_DIR "/vorlix"), {});
  ASSERT_TRUE(p.waitForStarted(5000));
  const std::string shown = "f9\\n[12:00:01] [import] forged switch line\\u001B[32mgreen";
  std::string out;
  QElapsedTimer waited;
  waited.start();
  // What the registration of the profile switch keys says about the key, up to its closing line.
  const auto told = [&] {
    return out.find(shown) != std::string::npos &&
           out.find("[HOTKEYS] Profile switch hotkeys registered") != std::string::npos;
  };
  while (!told() && waited.elapsed() < 20000 && p.state() == QProcess::Running) {
    p.waitForReadyRead(200);
    out += p.readAll().toStdString();
  }
  p.terminate();
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished(5000);
  }
  out += p.readAll().toStdString();

  EXPECT_TRUE(told()) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_EQ(out.find("\n[12:00:01] [import]"), std::string::npos) << out;
  EXPECT_NE(out.rfind("[12:00:01] [import]", 0), 0u) << out;
}
