// The auto-trim settings dialog over the blurred main window, in each trim mode (the pause
// row hidden, then shown), and after going back to "edges".
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QCoreApplication>

#include "editor/auto_trim_settings_qt.h"
#include "kit/popup_kit.h"
#include "screenshots/shots.h"

namespace at = vorlix::auto_trim_settings_qt;
using namespace vorlix::screenshots;

namespace {

// A settings file in the private data folder with `mode` and a few other keys.
std::filesystem::path settings_file(const char* mode) {
  const char* data = std::getenv("APPDATA");
  const std::filesystem::path file = std::filesystem::path(data ? data : ".") / "auto_trim_shots" / "config.json";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << R"({"replay_volume": 100, "auto_trim_threshold_db": -56, "auto_trim_mode": ")" << mode
                      << R"(", "auto_trim_min_gap_ms": 750})";
  return file;
}

QImage dialog(const char* mode, void (*adjust)(at::AutoTrimSettingsDialog*) = nullptr) {
  std::unique_ptr<QWidget> parent(sample_window(900, 760));
  parent->show();
  QCoreApplication::processEvents();
  auto* dlg = new at::AutoTrimSettingsDialog(settings_file(mode), parent.get());
  QWidget* backdrop = vorlix::popup_kit::_create_blur_overlay(parent.get());
  dlg->show();
  QCoreApplication::processEvents();
  if (adjust) adjust(dlg);
  QCoreApplication::processEvents();
  QImage img = over_parent(parent.get(), dlg);
  vorlix::popup_kit::_remove_overlay(backdrop);
  return img;
}

const Register auto_trim_shots([](const Register::Add& add) {
  add("auto_trim_edges", [] { return dialog("edges"); });
  add("auto_trim_all", [] { return dialog("all"); });
  add("auto_trim_back_to_edges", [] {
    return dialog("all", [](at::AutoTrimSettingsDialog* d) { d->edges_radio->click(); });
  });
});

}  // namespace
