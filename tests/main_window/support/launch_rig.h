// What the launcher tests share: answering modal dialogs from a timer, counting the window's
// backdrops, stand-in dialogs, the data folder's files and the console's text.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/main_script.h"
#include "common/json_file.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

namespace vorlix::testing {

inline std::filesystem::path data_folder() { return std::filesystem::path(std::getenv("APPDATA")) / "Vorlix"; }
inline std::filesystem::path config_path() { return data_folder() / "config.json"; }
inline std::filesystem::path registry_folder() {
  return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Vorlix";
}

// Removes what a test may have left in the data and registry folders.
inline void clear_user_files() {
  std::error_code ec;
  std::filesystem::remove_all(data_folder(), ec);
  std::filesystem::remove_all(registry_folder(), ec);
  std::filesystem::create_directories(data_folder(), ec);
}

// Each test starts and ends with empty data and registry folders and no engine.
class CleanFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_user_files(); }
  void TearDown() override {
    vorlix_gui_qt::ENGINE_AVAILABLE = false;
    clear_user_files();
  }
};

inline void write_json(const std::filesystem::path& file, const common::json& value) {
  std::filesystem::create_directories(file.parent_path());
  ASSERT_TRUE(common::write_json_file(file, value));
}

// Every modal dialog that comes up is handed to `act` once; the titles are recorded.
class ModalDriver {
 public:
  explicit ModalDriver(std::function<void(QDialog*)> act) : act_(std::move(act)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dlg || !dlg->isVisible() || dlg == last_) return;
      last_ = dlg;
      titles << dlg->windowTitle();
      act_(dlg);
    });
    poll_.start(5);
  }
  QStringList titles;

 private:
  std::function<void(QDialog*)> act_;
  QTimer poll_;
  QPointer<QDialog> last_;
};

// The backdrops laid over `w`: children that cover the whole window and are not hidden.
inline int backdrops(const QWidget& w) {
  int n = 0;
  for (QObject* o : w.children()) {
    auto* c = qobject_cast<QWidget*>(o);
    if (c && !c->isWindow() && !c->isHidden() && c->geometry() == w.rect()) ++n;
  }
  return n;
}

// A plain non-modal dialog with `title`, a child of `parent`, counted in `built`.
inline std::function<QDialog*()> stand_in(QWidget* parent, const QString& title, int* built,
                                          QPointer<QDialog>* last = nullptr) {
  return [=]() -> QDialog* {
    auto* d = new QDialog(parent);
    d->setWindowTitle(title);
    ++*built;
    if (last) *last = d;
    return d;
  };
}

inline QString console_text(const vorlix_gui_qt::MainWindow& w) {
  const QPlainTextEdit* console = vorlix_gui_qt::MainWindowTestAccess::console(w);
  return console ? console->toPlainText() : QString();
}

}  // namespace vorlix::testing
