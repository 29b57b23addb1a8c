// Opening the trim editor from a main-window stand-in: the empty slot, one visible editor at
// a time, the backdrop of each opening, and what a closed editor makes the engine reload.
#include "editor/trim_editor_launch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <stdexcept>

#include "app/support/files.h"
#include "editor/support/editor_window.h"
#include "editor/support/qt_printers.h"
#include "editor/trim_editor_dialog.h"

using namespace vorlix::trim_editor;
using vorlix::test::tone_wav;
using vorlix::test::write_wav;
namespace fs = std::filesystem;

namespace {

class TrimLaunch : public vorlix::test::EditorWindow {
 protected:
  QWidget window;
  std::vector<QPointer<QWidget>> dialogs;
  QStringList lines;
  QStringList engine_calls;
  bool engine_on = false;
  TrimLaunchHost host;

  void SetUp() override {
    EditorWindow::SetUp();
    window.resize(400, 300);
    window.show();
    host.window = &window;
    host.open_dialogs = &dialogs;
    host.bank_dir = [this] { return bank; };
    host.head_idx = 7;
    host.console_log = [this](const QString& l) { lines << l; };
    host.engine_running = [this] { return engine_on; };
    host.reload_slot = [this](int s) { engine_calls << QStringLiteral("slot %1").arg(s); };
    host.reload_slot_volume = [this](int s) { engine_calls << QStringLiteral("volume %1").arg(s); };
  }

  // Backdrops over the main window: visible children that cover it whole.
  int backdrops() const {
    int n = 0;
    for (QWidget* c : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (c->isVisible() && c->geometry() == window.rect()) ++n;
    return n;
  }
  TrimEditorDialog* editor(std::size_t i) const { return qobject_cast<TrimEditorDialog*>(dialogs.at(i).data()); }
  void open_slot(int k) {
    _open_trim_editor(host, k);
    for (auto& d : dialogs)
      if (auto* e = qobject_cast<TrimEditorDialog*>(d.data())) {
        e->player->output = out.seam();
        e->mix_player->output = out.seam();
      }
  }
};

TEST_F(TrimLaunch, EmptySlotShowsANoticeAndOpensNothing) {
  open_slot(3);
  QApplication::processEvents();
  for (int i = 0; i < 50 && notices.seen.empty(); ++i) QTest::qWait(10);
  EXPECT_EQ(notices.titles(), QStringList{"Empty Slot"});
  EXPECT_TRUE(notices.said("Empty Slot", "Slot 3 is empty."));
  QTest::qWait(20);
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(backdrops(), 0);
}

TEST_F(TrimLaunch, AnEditorThatCannotLoadIsDropped) {
  vorlix::testing::put(slot(2), "not a recording");
  open_slot(2);
  EXPECT_EQ(notices.titles(), QStringList{"Error"});
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(backdrops(), 0);
}

TEST_F(TrimLaunch, OneVisibleEditorIsRaisedForAnySlot) {
  write_wav(slot(1), tone_wav(0.0, 0.5));
  write_wav(slot(5), tone_wav(0.0, 0.5));
  open_slot(1);
  ASSERT_EQ(dialogs.size(), 1u);
  TrimEditorDialog* first = editor(0);
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isModal());
  EXPECT_EQ(first->player->device, 7);
  EXPECT_EQ(first->mix_player->device, 7);
  EXPECT_EQ(first->parentWidget(), &window);
  EXPECT_EQ(backdrops(), 1);
  open_slot(5);
  EXPECT_EQ(dialogs.size(), 1u);
  // Closed without saving: no line, no reload, no backdrop; the next request opens anew.
  engine_on = true;
  first->reject();
  EXPECT_TRUE(lines.isEmpty());
  EXPECT_TRUE(engine_calls.isEmpty());
  EXPECT_EQ(backdrops(), 0);
  open_slot(5);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(editor(1)->slot_number, 5);
  EXPECT_TRUE(editor(1)->isVisible());
  EXPECT_EQ(backdrops(), 1);
  editor(1)->reject();
  EXPECT_EQ(backdrops(), 0);
  // Ended editors go, with their clips; their entries read as gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(dialogs[0]);
  EXPECT_FALSE(dialogs[1]);
}

TEST_F(TrimLaunch, AFailureToOpenIsLoggedAndShown) {
  host.bank_dir = []() -> fs::path { throw std::runtime_error("profiles folder is read-only"); };
  open_slot(1);
  for (int i = 0; i < 50 && notices.seen.empty(); ++i) QTest::qWait(10);
  EXPECT_EQ(lines, QStringList{"[ERROR] Failed to open trim editor: profiles folder is read-only"});
  EXPECT_EQ(notices.titles(), QStringList{"Error"});
  EXPECT_TRUE(notices.said("Error", "profiles folder is read-only"));
  EXPECT_TRUE(dialogs.empty());
}

TEST_F(TrimLaunch, ASaveMakesARunningEngineReloadTheSlot) {
  write_wav(slot(4), tone_wav(0.0, 0.5));
  engine_on = true;
  open_slot(4);
  editor(0)->_save();
  EXPECT_EQ(lines, QStringList{"[TRIM] Trim editor closed for slot 4"});
  EXPECT_EQ(engine_calls, (QStringList{"slot 4", "volume 4"}));
  EXPECT_EQ(backdrops(), 0);
}

TEST(TrimLaunchClosed, ReloadFollowsTheResultAndTheEngine) {
  QStringList lines, calls;
  bool running = false;
  bool fail = false;
  TrimLaunchHost host;
  host.console_log = [&](const QString& l) { lines << l; };
  host.engine_running = [&] { return running; };
  host.reload_slot = [&](int s) {
    if (fail) throw std::runtime_error("file busy");
    calls << QStringLiteral("slot %1").arg(s);
  };
  host.reload_slot_volume = [&](int s) { calls << QStringLiteral("volume %1").arg(s); };

  _on_trim_editor_closed(host, 0, 2);
  EXPECT_TRUE(lines.isEmpty());
  _on_trim_editor_closed(host, 1, 2);  // engine off: the line only
  EXPECT_EQ(lines, QStringList{"[TRIM] Trim editor closed for slot 2"});
  EXPECT_TRUE(calls.isEmpty());
  running = fail = true;
  lines.clear();
  _on_trim_editor_closed(host, 1, 9);
  EXPECT_EQ(lines, (QStringList{"[TRIM] Trim editor closed for slot 9", "[TRIM] Reload error: file busy"}));
  EXPECT_TRUE(calls.isEmpty());  // the gain is not reloaded after a failed recording reload
}

}  // namespace
