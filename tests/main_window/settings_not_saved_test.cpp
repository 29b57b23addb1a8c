// A settings change that cannot be written, on a real window and a real data folder: the
// file-size limit of a full disk, or a folder in the way of the new file. The change holds
// in the window, the notice "Settings Not Saved" comes once per reason with the console
// line of the writer's reason, and the file on disk stays as it was and readable.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QPlainTextEdit>

#include "app/config.h"
#include "app/main_script.h"
#include "app/support/files.h"
#include "common/json_file.h"
#include "engine/audio_method.h"
#include "dialogs/support/open_notices.h"
#include "kit/popup_kit.h"
#include "main_window/main_window.h"
#include "main_window/support/console_lines.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
using json = vorlix::common::json;

namespace {

QStringList not_saved_notices() { return vorlix::testing::open_notices("Settings Not Saved"); }
void close_notices() { vorlix::testing::close_open_notices(); }

// What stops the writes, and takes itself back.
struct Obstacle {
  const char* name;
  std::function<void()> put;
  std::function<void()> take;
  const char* reason;  // in the writer's reason
};

void limit_file_size() {
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small{16, RLIM_INFINITY};
  ::setrlimit(RLIMIT_FSIZE, &small);
}

void lift_file_size_limit() {
  struct rlimit none{RLIM_INFINITY, RLIM_INFINITY};
  ::setrlimit(RLIMIT_FSIZE, &none);
  ::signal(SIGXFSZ, SIG_DFL);
}

class SettingsNotSaved : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    fs::remove_all(CFG_FILE(), ec);
    fs::remove_all(APPDIR() / "profiles", ec);
    fs::create_directories(APPDIR() / "profiles", ec);
    w = std::make_unique<MainWindow>();
    MainWindowTestAccess::console(*w)->clear();
  }
  void TearDown() override {
    lift_file_size_limit();
    close_notices();
    w.reset();
    std::error_code ec;
    fs::remove_all(CFG_FILE(), ec);
    vorlix::popup_kit::set_reduce_motion(false);
  }
  QStringList lines() { return vorlix::testing::console_lines(MainWindowTestAccess::console(*w)); }

  std::unique_ptr<MainWindow> w;
};

TEST_F(SettingsNotSaved, AChangeThatCannotBeWrittenIsToldOnceAndTheFileStaysWhole) {
  const fs::path aside = APPDIR() / "config.json.kept";
  const Obstacle obstacles[] = {
      {"full disk", limit_file_size, lift_file_size_limit, "File too large"},
      // A folder where the new file must land: the rename cannot replace it.
      {"folder in the way",
       [&] {
         fs::rename(CFG_FILE(), aside);
         fs::create_directories(CFG_FILE() / "inside");
       },
       [&] {
         fs::remove_all(CFG_FILE());
         fs::rename(aside, CFG_FILE());
       },
       "Is a directory"},
  };
  for (const Obstacle& o : obstacles) {
    SCOPED_TRACE(o.name);
    QCheckBox* start_engine = MainWindowTestAccess::cb_start_engine(*w);
    QCheckBox* reduce = MainWindowTestAccess::cb_reduce_anim(*w);
    for (QCheckBox* box : {start_engine, reduce}) {
      const bool was = box->blockSignals(true);
      box->setChecked(false);
      box->blockSignals(was);
    }
    w->cfg->set("start_engine_on_startup", false);
    w->cfg->set("reduce_animations", false);
    const std::string before = vorlix::testing::slurp(CFG_FILE());
    lines();
    MainWindowTestAccess::console(*w)->clear();

    o.put();
    start_engine->setChecked(true);
    reduce->setChecked(true);
    o.take();

    // The change holds in the window ...
    EXPECT_TRUE(start_engine->isChecked());
    EXPECT_EQ(w->cfg->get("start_engine_on_startup"), json(true));
    EXPECT_EQ(w->cfg->get("reduce_animations"), json(true));
    // ... the file holds what it held, whole ...
    EXPECT_EQ(vorlix::testing::slurp(CFG_FILE()), before);
    EXPECT_TRUE(vorlix::common::read_json_file(CFG_FILE()).value.has_value());
    for (const auto& e : fs::directory_iterator(APPDIR()))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    // ... the console has each failed write with the writer's reason, no line says "saved",
    const QStringList l = lines();
    const QStringList failed = l.filter("[CONFIG] Save failed: ");
    EXPECT_EQ(failed.size(), 2) << l.join('\n').toStdString();
    for (const QString& line : failed) EXPECT_TRUE(line.contains(o.reason)) << line.toStdString();
    // ... and one notice tells it, with the file, the reason and what becomes of the change.
    const QStringList notices = not_saved_notices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains("config.json")) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(o.reason)) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains("holds until Vorlix closes")) << notices[0].toStdString();
    EXPECT_FALSE(notices[0].contains("saved.")) << notices[0].toStdString();
    close_notices();

    // The same failure again is not told twice; once a write went through, it is told anew.
    o.put();
    start_engine->setChecked(false);
    o.take();
    EXPECT_TRUE(not_saved_notices().isEmpty());
    reduce->setChecked(false);  // written
    EXPECT_EQ(json::parse(vorlix::testing::slurp(CFG_FILE()))["start_engine_on_startup"], json(false));
    o.put();
    start_engine->setChecked(true);
    o.take();
    EXPECT_EQ(not_saved_notices().size(), 1);
    close_notices();
  }
}

// A change that also goes to the active profile's file: the profile's writer is heard too.
TEST_F(SettingsNotSaved, AProfileThatCannotBeWrittenIsTold) {
  vorlix::audio_method::set_method("wasapi");
  QCheckBox* mic = MainWindowTestAccess::passthrough_checkbox(*w);
  mic->setChecked(false);
  mic->setChecked(true);  // the profile file is written
  lines();
  MainWindowTestAccess::console(*w)->clear();
  const fs::path profile = APPDIR() / "profiles" / ("profile_" + std::to_string(w->current_profile.load()) + ".json");
  const std::string before = vorlix::testing::slurp(profile);
  fs::rename(profile, profile.string() + ".kept");
  fs::create_directories(profile / "inside");  // a folder in the way of the profile only
  mic->setChecked(false);
  fs::remove_all(profile);
  fs::rename(profile.string() + ".kept", profile);
  EXPECT_EQ(vorlix::testing::slurp(profile), before);
  EXPECT_FALSE(lines().filter(QStringLiteral("[ERROR] Failed to save profile %1: ").arg(w->current_profile.load())).isEmpty());
  const QStringList notices = not_saved_notices();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].contains(QString::fromStdString(profile.filename().string()))) << notices[0].toStdString();
}

}  // namespace
