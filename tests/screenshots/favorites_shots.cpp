// The favorites dialog of a slot over the blurred main window: both clips, a preview running
// on the favorite card, no favorite yet, and an unreadable recording; and the reset chooser
// before and with two options ticked.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QCoreApplication>
#include <QTimer>

#include <sndfile.h>

#include "editor/favorites_dialog.h"
#include "main_window/glass/choice_row.h"
#include "kit/glass_dialog.h"
#include "main_window/main_window.h"
#include "screenshots/shots.h"
#include "tests/main_window/support/main_window_access.h"

using vorlix::vorlix_gui_qt::MainWindowTestAccess;

namespace fd = vorlix::favorites_dialog;
using namespace vorlix::screenshots;
namespace fs = std::filesystem;

namespace {

// Makes pictures of the favorites dialog and the reset chooser, with windows built afresh inside
// each callback. The favorites pictures first write their recordings as files under APPDATA, or
// under the current directory when that is unset, and overwrite the same names each time. They
// then replace the dialog's playback and clock, so a preview can stand at a chosen moment with no
// sound played.
fs::path folder() {
  const char* data = std::getenv("APPDATA");
  const fs::path dir = fs::path(data ? data : ".") / "favorites_shots";
  fs::create_directories(dir);
  return dir;
}

// A spoken-like clip: bursts of a tone under an envelope.
fs::path clip(const char* name, double seconds, double freq) {
  const fs::path p = folder() / name;
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  std::vector<float> s(static_cast<std::size_t>(seconds * 48000));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / 48000;
    // The peak is 0.8 * 1 * (0.4 + 0.6) = 0.8, inside the -1 to 1 range of the 16-bit conversion.
    // The slow factor falls to silence about once a second, the fast one dips only to 0.4.
    s[i] = static_cast<float>(0.8 * std::fabs(std::sin(t * 3.1)) * std::sin(2 * M_PI * freq * t) *
                              (0.4 + 0.6 * std::fabs(std::sin(t * 11.0))));
  }
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size()));
  sf_close(f);
  return p;
}

QImage dialog(bool rec, bool fav, bool readable, bool playing) {
  std::unique_ptr<QWidget> parent(sample_window(900, 760));
  parent->show();
  QCoreApplication::processEvents();
  fd::FavoritesDialogOptions o;
  o.slot = 3;
  o.has_slot = rec;
  o.has_fav = fav;
  o.slot_path = readable ? clip("slot3.wav", 2.4, 220) : folder() / "junk.wav";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // dialog is built.
  if (!readable) std::ofstream(o.slot_path) << "junk";
  o.fav_path = clip("slot3_favorite.wav", 1.7, 330);
  // Plays nothing and returns only once stop is set, so the preview lasts as long as the picture
  // needs.
  auto* dlg = new fd::FavoritesDialog(o, parent.get(), [](fd::PreviewRun& run) {
    while (!run.stop) run.stopped.wait(0.01);
  });
  // The dialog's clock holds a reference to this local, so the dialog has to be deleted before the
  // function returns.
  double now = 0.0;
  dlg->clock = [&now] { return now; };
  dlg->show();
  QCoreApplication::processEvents();
  if (playing) {
    dlg->_start(dlg->fav_card);
    // 0.7 s lies well inside the 1.7 s favorite clip, so the preview is caught midway.
    now = 0.7;
    dlg->_update_position();
  }
  QCoreApplication::processEvents();
  QImage img = over_parent(parent.get(), dlg);
  dlg->_stop();
  delete dlg;
  return img;
}

// The reset chooser over the main window, nothing ticked or two options ticked.
QImage reset_chooser(bool ticked) {
  auto window = std::make_unique<vorlix::vorlix_gui_qt::MainWindow>();
  window->show();
  QCoreApplication::processEvents();
  std::unique_ptr<vorlix::vorlix_gui_qt::GlassDialog> dlg = MainWindowTestAccess::_reset_clear_chooser(*window);
  // The rows are looked up by object name, so these strings must match it exactly; findChild gives
  // null for an unknown name.
  if (ticked)
    for (const char* name : {"Reset Hotkeys", "Delete Recordings"})
      dlg->findChild<vorlix::vorlix_gui_qt::detail::ChoiceRow*>(name)->setChecked(true);
  return over_parent(window.get(), dlg.release());
}

const Register favorites_shots([](const Register::Add& add) {
  add("favorites_both", [] { return dialog(true, true, true, false); });
  add("favorites_previewing", [] { return dialog(true, true, true, true); });
  add("favorites_no_favorite", [] { return dialog(true, false, true, false); });
  add("favorites_unreadable_recording", [] { return dialog(true, true, false, false); });
  add("reset_chooser", [] { return reset_chooser(false); });
  add("reset_chooser_ticked", [] { return reset_chooser(true); });
});

}  // namespace
