// File > Export beside the window: the archive is read and written on a thread of its own
// while the window's event loop goes on, under the same busy state as the import (each
// refuses the other with a sentence that names what runs), and a quit during it leaves
// nothing under the chosen name.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "app/support/files.h"
#include "kit/select_dialog.h"
#include "kit/support/modal.h"
#include "main_window/console/backup_archive.h"
#include "main_window/console/backup_import.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "platform/app_data_dir.h"
#include "support/save_dialog.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
namespace ba = vorlix::backup_archive;
using A = MainWindowTestAccess;

namespace {

const QString kExporting = "A backup is still being exported. Try again once it is done.";
const QString kImporting = "A backup is still being imported. Try again once it is done.";

// A source whose every read takes `delay` first.
class SlowBuf : public std::stringbuf {
 public:
  SlowBuf(std::string bytes, std::chrono::milliseconds delay) : std::stringbuf(std::move(bytes)), delay_(delay) {}

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    std::this_thread::sleep_for(delay_);
    return std::stringbuf::xsgetn(s, n);
  }

 private:
  std::chrono::milliseconds delay_;
};
struct SlowStream : std::istream {
  SlowStream(std::string bytes, std::chrono::milliseconds delay) : std::istream(&buf), buf(std::move(bytes), delay) {}
  SlowBuf buf;
};

std::vector<std::string> member_names(const fs::path& p) {
  std::vector<std::string> out;
  int err = 0;
  zip_t* za = zip_open(p.c_str(), ZIP_RDONLY, &err);
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) out.push_back(zip_get_name(za, i, 0));
  zip_close(za);
  return out;
}

class ExportBesideTheWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    data = *vorlix::platform::app_data_dir();
    std::error_code ec;
    for (const char* f : {"profiles", "active_profile.txt", "hotkeys.json", "config.json"}) fs::remove_all(data / f, ec);
    fs::remove_all(out, ec);
    fs::create_directories(out);
    // Eight recordings of 4 MB each: the data folder of someone who records a lot.
    for (int s = 0; s < 8; ++s) {
      fs::create_directories(data / "profiles/profile_1_data");
      vorlix::testing::put(data / "profiles/profile_1_data" / ("slot" + std::to_string(s) + ".wav"),
                           std::string(4 << 20, static_cast<char>('a' + s)));
    }
    w = std::make_unique<MainWindow>();
    A::console(*w) = new QPlainTextEdit(w.get());
  }
  void TearDown() override {
    ba::detail::set_source_opener_for_testing(nullptr);
    ba::detail::set_fault_point_for_testing(nullptr);
    wait_for_end();
    close_notices();
    w.reset();
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::remove_all(data / "profiles", ec);
  }
  static void wait_for_end() {
    for (int i = 0; i < 2000 && file_work_running(); ++i) QTest::qWait(10);
  }
  QString notice(const QString& title) {
    QTest::qWait(30);
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QDialog*>(top);
      if (!d || !d->isVisible() || d->windowTitle() != title) continue;
      QStringList texts;
      for (QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
      return texts.join("\n");
    }
    return {};
  }
  void close_notices() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) d->close();
    QTest::qWait(10);
  }
  void start_export(const fs::path& target) {
    vorlix::testing::answer_save_dialog(QString::fromStdString(target.string()));
    A::_export_profiles(*w);
  }
  std::vector<fs::path> left_in_out() {
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path());
    return left;
  }
  fs::path data;
  fs::path out = fs::temp_directory_path() / ("vorlix_export_gui_" + std::to_string(::getpid()));
  std::unique_ptr<MainWindow> w;
};

}  // namespace

// The reading of one recording waits until a timer of the window's event loop lets it go: the
// export can only end because the loop goes on meanwhile. While it reads, an import, a second
// export and a reset are refused with the sentence, and nothing is under the name yet.
TEST_F(ExportBesideTheWindow, TheWindowAnswersWhileItReadsAndRefusesWhatWouldClash) {
  std::atomic<bool> let_go{false}, waited_out{false};
  ba::detail::set_source_opener_for_testing([&](const fs::path& p) -> std::unique_ptr<std::istream> {
    if (p.filename() == "slot3.wav") {
      for (int i = 0; i < 1000 && !let_go; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!let_go) waited_out = true;
    }
    return std::make_unique<std::ifstream>(p, std::ios::binary);
  });
  const fs::path target = out / "big.vorlix";
  start_export(target);
  for (int i = 0; i < 500 && file_work_running() != FileWork::Export; ++i) QTest::qWait(10);
  ASSERT_EQ(file_work_running(), FileWork::Export);

  A::_import_profiles(*w);  // refused before its file dialog
  EXPECT_TRUE(notice("Import Not Started").contains(kExporting));
  close_notices();
  A::_export_profiles(*w);
  EXPECT_TRUE(notice("Export Not Started").contains(kExporting));
  close_notices();
  A::_show_reset_clear_dialog(*w);
  EXPECT_TRUE(notice("Export Running").contains(kExporting));
  close_notices();
  EXPECT_FALSE(fs::exists(target));

  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (++ticks == 3) let_go = true;
  });
  tick.start(20);
  wait_for_end();
  EXPECT_FALSE(waited_out) << "the export held the window's event loop";
  EXPECT_GE(ticks, 3);
  EXPECT_TRUE(notice("Export Complete").contains("big.vorlix"));
  const std::vector<std::string> names = member_names(target);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "metadata.json");
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".wav"); }), 8);
  EXPECT_EQ(left_in_out(), std::vector<fs::path>{target});
}

TEST_F(ExportBesideTheWindow, AnExportDuringAnImportIsRefusedWithTheImportsSentence) {
  const fs::path archive = out / "in.vorlix";
  {
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    const std::string profile = R"({"profile_num": 1})";
    zip_file_add(za, "profiles/profile_1.json", zip_source_buffer(za, profile.data(), profile.size(), 0), 0);
    zip_close(za);
  }
  std::atomic<bool> release{false};
  ba::detail::set_fault_point_for_testing([&](int step) {
    for (int i = 0; step == 0 && i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  vorlix::testing::answer_save_dialog(QString::fromStdString(archive.string()));
  vorlix::testing::answer_next_modal<vorlix::popup_kit::SelectDialog>(
      [](vorlix::popup_kit::SelectDialog* d) { d->_ok->click(); });
  A::_import_profiles(*w);
  ASSERT_EQ(file_work_running(), FileWork::Import);
  A::_export_profiles(*w);  // refused before its save dialog
  EXPECT_TRUE(notice("Export Not Started").contains(kImporting));
  close_notices();
  release = true;
  wait_for_end();
  EXPECT_EQ(left_in_out(), std::vector<fs::path>{archive});
}

// A quit while the archive is written (the program waits for its file work before it ends)
// stops the export: no archive, and no part of one, under the chosen name or beside it.
TEST_F(ExportBesideTheWindow, AQuitDuringTheExportLeavesNoArchive) {
  ba::detail::set_source_opener_for_testing([](const fs::path& p) -> std::unique_ptr<std::istream> {
    // Each recording takes about a second to read.
    return std::make_unique<SlowStream>(vorlix::testing::slurp(p), std::chrono::milliseconds(2));
  });
  const fs::path target = out / "quit.vorlix";
  vorlix::testing::put(target, "the previous good backup");
  start_export(target);
  for (int i = 0; i < 500 && file_work_running() != FileWork::Export; ++i) QTest::qWait(10);
  ASSERT_EQ(file_work_running(), FileWork::Export);
  QTest::qWait(100);
  wait_for_file_work();
  EXPECT_EQ(vorlix::testing::slurp(target), "the previous good backup");
  EXPECT_EQ(left_in_out(), std::vector<fs::path>{target});
  wait_for_end();
  EXPECT_TRUE(notice("Export Complete").isEmpty());
}
