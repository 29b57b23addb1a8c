// The release-notes viewer over its blurred parent: loading, failed, and loaded with version
// pills, summary chips and the rendered notes. The update sheet: the offer, a download under
// way, a failed download; the up-to-date notice.
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include "common/threads.h"
#include "dialogs/updates/changelog_dialog.h"
#include "dialogs/updates/update_dialog.h"
#include "kit/popup_kit.h"
#include "screenshots/shots.h"

namespace cl = vorlix::changelog_dialog;
using namespace vorlix::screenshots;
using json = nlohmann::ordered_json;

namespace {

// Registers named pictures of the update dialogs over a sample window. One helper drives the
// release-notes viewer through a fetch whose answer the picture controls; the other opens the
// update sheet and lets a callback push it into a state. Both end in over_parent, which yields the
// image. The notes text feeds both, so editing it changes several pictures.
const char kNotes[] =
    "**Added:**\n"
    "- Overlay: shows the slot that is playing\n"
    "- **Ten** clip slots per profile\n"
    "**Improved:**\n"
    "- Faster start when the cable is missing\n"
    "**Bug Fixes:**\n"
    "- Audio: no crackle after the device changes\n"
    "- Hotkeys keep working after sleep\n"
    "- Typed <b>tags</b> show as text\n";

// The viewer over a blurred window once its stub fetch has answered (or, while `answer` is
// false, before it has).
QImage viewer(std::optional<json> manifest, bool answer = true) {
  std::unique_ptr<QWidget> parent(sample_window(1000, 860));
  parent->show();
  QWidget* backdrop = vorlix::popup_kit::_create_blur_overlay(parent.get());
  // Captured by value in the fetch, so the event outlives this function if the fetch is still
  // returning from its wait.
  auto release = std::make_shared<vorlix::common::Event>();
  // Set before the dialog exists, so the fetch answers without waiting. Left unset, the wait of up
  // to 10 s outlasts the 300 ms below and the picture catches the loading state.
  if (answer) release->set();
  auto* dlg = new cl::ChangelogDialog(QStringLiteral("1.2.1"), parent.get(), [manifest, release] {
    release->wait(10.0);
    return manifest;
  });
  dlg->show();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QImage img = over_parent(parent.get(), dlg);
  vorlix::popup_kit::_remove_overlay(backdrop);
  // Frees a fetch held back for the loading picture, so it need not run out its 10 s.
  release->set();
  return img;
}

void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

json offer_manifest() {
  return json{{"latest_version", "1.3.0"},
              {"release_date", "2026-02-01"},
              {"current_version", "1.2.1"},
              {"changelogs", {{"1.3.0", kNotes}}},
              {"download_url", "https://updates.vorlix.example/Vorlix_1.3.0.deb"},
              {"sha256", "00"}};
}

// The update sheet over a blurred window, brought into a state by `prepare`.
QImage sheet(const std::function<void(vorlix::update_dialog::UpdateDialog*)>& prepare) {
  std::unique_ptr<QWidget> parent(sample_window(1000, 860));
  parent->show();
  auto* dlg = new vorlix::update_dialog::UpdateDialog(offer_manifest(), parent.get());
  // Replaced before prepare runs: a download started there ends with no path and no error text,
  // which is what the failed picture builds on.
  dlg->download = [](const QString&, const auto&, const QString&, const vorlix::common::Event*, QString&) {
    return std::optional<std::filesystem::path>();
  };
  dlg->show();
  prepare(dlg);
  settle(150);
  return over_parent(parent.get(), dlg);
}

const Register update_shots([](const Register::Add& add) {
  add("update_offer", [] { return sheet([](auto*) {}); });
  add("update_downloading", [] {
    return sheet([](auto* d) {
      d->_downloading = true;
      d->_install_btn->setEnabled(false);
      d->_install_btn->setText(QStringLiteral("Downloading..."));
      d->_later_btn->setText(QStringLiteral("Cancel"));
      d->_note->hide();
      d->_progress_bar->show();
      d->_status->show();
      d->_x->setEnabled(false);
      // Fixed times keep the figures repeatable: 3 s since _t0 with 12.3 of 29.5 MiB done, about
      // 42 %, makes 4.1 MiB per second. Both are set before the progress call.
      d->wall_clock = [] { return 1003.0; };
      d->_t0 = 1000.0;
      d->_on_progress(12897484, 30932992);
    });
  });
  add("update_failed", [] {
    return sheet([](auto* d) { d->_start_download(); });
  });
  add("update_no_installer", [] {
    return sheet([](auto* d) {
      d->_start_download();
      // Lets the failure of the download just started arrive first; arriving later, it could
      // overwrite the message set next.
      settle(150);
      d->_on_failed(QStringLiteral(
          "No program on this system installs .deb packages. Install the update in a terminal with: sudo apt install "
          "/home/user/.cache/Vorlix/updates/Vorlix_Update_0123456789ab.deb - then start Vorlix again."));
    });
  });
  add("update_none", [] {
    std::unique_ptr<QWidget> parent(sample_window(900, 620));
    parent->show();
    auto* dlg = new vorlix::update_dialog::NoUpdateDialog(QStringLiteral("1.2.1"), parent.get());
    return over_parent(parent.get(), dlg);
  });
  add("changelog_loaded", [] {
    return viewer(json{{"changelogs", {{"1.2.1", kNotes}, {"1.3.0", "**Added:**\n- Next"}, {"1.2.0", "- Older"}}}});
  });
  // Neither this nor the next has a manifest: a fetch held back gives the loading state, an empty
  // answer the failed one.
  add("changelog_loading", [] { return viewer(std::nullopt, false); });
  add("changelog_failed", [] { return viewer(std::nullopt); });
});

}  // namespace
