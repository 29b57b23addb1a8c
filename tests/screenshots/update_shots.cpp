// The release-notes viewer over its blurred parent: loading, failed, and loaded with version
// pills, summary chips and the rendered notes.
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include "common/threads.h"
#include "dialogs/changelog_dialog.h"
#include "kit/popup_kit.h"
#include "screenshots/shots.h"

namespace cl = vorlix::changelog_dialog;
using namespace vorlix::screenshots;
using json = nlohmann::ordered_json;

namespace {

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
  auto release = std::make_shared<vorlix::common::Event>();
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
  release->set();
  return img;
}

const Register update_shots([](const Register::Add& add) {
  add("changelog_loaded", [] {
    return viewer(json{{"changelogs", {{"1.2.1", kNotes}, {"1.3.0", "**Added:**\n- Next"}, {"1.2.0", "- Older"}}}});
  });
  add("changelog_loading", [] { return viewer(std::nullopt, false); });
  add("changelog_failed", [] { return viewer(std::nullopt); });
});

}  // namespace
