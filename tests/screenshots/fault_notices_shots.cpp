// The notices of what went wrong beneath the window: a capture that was not saved, recordings
// that cannot be read, a settings change that could not be written, and an import that the
// start undid — each over the main window.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDialog>

#include "app/main_script.h"
#include "main_window/main_window.h"
#include "screenshots/shots.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::screenshots;
using vorlix::vorlix_gui_qt::MainWindow;
using vorlix::vorlix_gui_qt::MainWindowTestAccess;

namespace {

// The window with the notice that `raise` opens over it.
QImage notice_over_window(const std::function<void(MainWindow&)>& raise) {
  auto& popups = vorlix::vorlix_gui_qt::detail::OPEN_POPUPS();
  MainWindow w;
  raise(w);
  QCoreApplication::processEvents();
  if (popups.empty()) return {};
  QDialog* d = popups.back();
  QImage img = over_parent(&w, d);
  for (QDialog* open : std::vector<QDialog*>(popups)) open->reject();
  QCoreApplication::processEvents();
  popups.clear();
  return img;
}

const Register fault_notices_shots([](const Register::Add& add) {
  add("main_window_capture_not_saved", [] {
    return notice_over_window([](MainWindow& w) {
      MainWindowTestAccess::_on_capture_error(
          w, 1,
          "slot1.wav could not be written (cannot write slot1.wav: No space left on device); the file still holds "
          "the previous recording",
          true);
    });
  });
  add("main_window_recording_unreadable", [] {
    return notice_over_window([](MainWindow& w) {
      MainWindowTestAccess::_on_slot_errors(
          w, std::vector<std::pair<int, std::string>>{
                 {5,
                  "/home/me/.local/share/Vorlix/profiles/profile_1_data/slot5.wav: 'slot5.wav' is too "
                  "long for a slot (22370 s; a slot holds at most 660 s)"}});
    });
  });
  add("main_window_settings_not_saved", [] {
    return notice_over_window([](MainWindow& w) {
      w._store_write_result("/home/me/.local/share/Vorlix/config.json",
                            "cannot write /home/me/.local/share/Vorlix/config.json: No space left on device");
    });
  });
  add("main_window_import_undone", [] {
    return notice_over_window([](MainWindow& w) { w._report_import_recovery(false, {}); });
  });
});

}  // namespace
