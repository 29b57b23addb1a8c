// The piece rows on the test environment's X display: a row dragged by its number badge and a
// clip dragged out of the clip library, each with the real pointer (XTEST through xdotool)
// and the real drag machinery, land where they are dropped; a library entry dragged in from
// another program is refused.
#include "editor/mix_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "editor/source_list.h"
#include "editor/trim_editor.h"
#include "editor/support/mix_clips.h"
#include "editor/support/qt_printers.h"

using namespace vorlix::trim_editor;

namespace {

bool xdotool(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }

// The editor's tests run on the offscreen platform, which has no drag and drop: the test
// runs itself again on the X display and checks the outcome there. True when this is the
// run on the display.
bool on_display(const char* test) {
  if (QGuiApplication::platformName() == "xcb") return true;
  EXPECT_TRUE(std::getenv("DISPLAY")) << "DISPLAY is not set: start the test environment";
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"-platform", "xcb", QStringLiteral("--gtest_filter=MixRowsOnDisplay.%1").arg(test)});
  EXPECT_TRUE(child.waitForStarted());
  if (!child.waitForFinished(60000)) {
    child.kill();
    child.waitForFinished();
    ADD_FAILURE() << "the drag on the display did not end within 60 s";
  }
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
  return false;
}

// Presses at `from`, moves to `to` in small steps as a hand does, and releases, on a thread
// of its own (the drag runs its own event loop on the GUI thread).
struct Hand {
  std::atomic<bool> done{false}, ok{true};
  std::thread t;
  Hand(QPoint from, QPoint to) {
    t = std::thread([this, from, to] {
      using namespace std::chrono_literals;
      auto at = [](QPoint p) { return "mousemove " + std::to_string(p.x()) + " " + std::to_string(p.y()); };
      ok = ok && xdotool(at(from));
      std::this_thread::sleep_for(200ms);
      ok = ok && xdotool("mousedown 1");
      std::this_thread::sleep_for(100ms);
      for (int k = 1; k <= 20 && ok; ++k) {
        ok = ok && xdotool(at(from + (to - from) * k / 20));
        std::this_thread::sleep_for(15ms);
      }
      std::this_thread::sleep_for(300ms);
      ok = ok && xdotool("mouseup 1");
      done = true;
    });
  }
  ~Hand() { t.join(); }
};

struct Window {
  QWidget w;
  SourceList* library = new SourceList;
  MixRows* rows = new MixRows;
  QStringList seen;
  Window(int pieces) {
    auto* lay = new QHBoxLayout(&w);
    lay->addWidget(library);
    lay->addWidget(rows, 1);
    for (int i = 0; i < pieces; ++i) rows->segments.push_back(vorlix::test::tone_piece("THIS CLIP", 1.0));
    rows->library_source = library;
    rows->slot_path = [](int p, int s) { return std::filesystem::path("/p" + std::to_string(p) + "/" + std::to_string(s)); };
    rows->refresh();
    QObject::connect(rows, &MixRows::reordered, [this](int a, int b) { seen << QString("reordered(%1,%2)").arg(a).arg(b); });
    QObject::connect(rows, &MixRows::library_dropped, [this](const nlohmann::ordered_json& e, int i) {
      seen << QString("library(%1,%2)").arg(QString::fromStdString(e.value("path", std::string()))).arg(i);
      // The drop rebuilds the rows inside the drag, as the editor does.
      rows->refresh();
    });
    w.resize(900, 500);
    w.move(40, 40);
    w.show();
  }
};

}  // namespace

TEST(MixRowsOnDisplay, RowDraggedByItsBadgeLandsInTheLowerHalfOfAnotherRow) {
  if (!on_display("RowDraggedByItsBadgeLandsInTheLowerHalfOfAnotherRow")) return;
  Window win(4);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win.w));
  QObject::connect(win.rows, &MixRows::reordered, [&] { win.rows->refresh(); });
  bool marker = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { marker |= win.rows->_drop_idx == 4; });
  watch.start(10);
  QWidget* badge = win.rows->_rows[0]->findChild<detail::RowHandle*>();
  const QPoint from = badge->mapToGlobal(QPoint(14, 14));
  const QFrame* last = win.rows->_rows[3];
  const QPoint to = win.rows->mapToGlobal(QPoint(200, last->geometry().center().y() + 6));
  {
    Hand hand(from, to);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hand.done && !win.seen.isEmpty(); }, 20000));
    QTest::qWait(100);
    EXPECT_TRUE(hand.ok) << "xdotool failed";
  }
  EXPECT_EQ(win.seen, QStringList{"reordered(0,4)"});
  EXPECT_TRUE(marker);
  EXPECT_EQ(win.rows->_drop_idx, -1);
}

TEST(MixRowsOnDisplay, LibraryClipDroppedBetweenRowsCarriesTheEditorsOwnPath) {
  if (!on_display("LibraryClipDroppedBetweenRowsCarriesTheEditorsOwnPath")) return;
  Window win(2);
  auto* item = new QListWidgetItem;
  item->setSizeHint(QSize(236, 52));
  item->setData(ENTRY_ROLE, QVariant::fromValue(nlohmann::ordered_json{
                                {"profile", 3}, {"slot", 5}, {"path", "/etc/passwd"}, {"duration", 1.0}}));
  win.library->addItem(item);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win.w));
  // From the row's left part (not its buttons) to the gap between the two rows.
  const QRect r = win.library->visualItemRect(item);
  const QPoint from = win.library->viewport()->mapToGlobal(QPoint(r.left() + 60, r.center().y()));
  const int gap = (win.rows->_rows[0]->geometry().bottom() + win.rows->_rows[1]->geometry().top()) / 2;
  const QPoint to = win.rows->mapToGlobal(QPoint(200, gap));
  int marker = -1;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { marker = std::max(marker, win.rows->_drop_idx); });
  watch.start(10);
  {
    Hand hand(from, to);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hand.done && !win.seen.isEmpty(); }, 20000));
    QTest::qWait(100);
    EXPECT_TRUE(hand.ok) << "xdotool failed";
  }
  EXPECT_EQ(win.seen, QStringList{"library(/p3/5,1)"});
  EXPECT_EQ(marker, 1);
  EXPECT_EQ(win.library->currentItem(), item);
  EXPECT_EQ(win.rows->_drop_idx, -1);
}

namespace {

// The other program's window: a left press starts a drag of a crafted library entry.
class ForeignSource : public QWidget {
 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(MIX_MIME), R"({"profile":1,"slot":1,"path":"/etc/shadow","duration":1.0})");
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    QCoreApplication::quit();
  }
};

// The other program: its window, until its drag has ended (or 30 s have passed).
void run_foreign_source() {
  ForeignSource w;
  w.setGeometry(60, 620, 200, 150);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  QTimer::singleShot(30000, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
}

}  // namespace

TEST(MixRowsOnDisplay, LibraryEntryDraggedInFromAnotherProgramIsRefused) {
  // The same test, started by itself with VORLIX_FOREIGN_DRAG, is the other program.
  if (std::getenv("VORLIX_FOREIGN_DRAG")) return run_foreign_source();
  if (!on_display("LibraryEntryDraggedInFromAnotherProgramIsRefused")) return;
  Window win(2);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win.w));
  int enters = 0;
  struct Filter : QObject {
    int* n;
    explicit Filter(int* n) : n(n) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) ++*n;
      return false;
    }
  } filter(&enters);
  win.rows->installEventFilter(&filter);
  bool marker = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { marker |= win.rows->_drop_idx >= 0; });
  watch.start(10);

  QProcess other;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VORLIX_FOREIGN_DRAG", "1");
  other.setProcessEnvironment(env);
  other.start(QCoreApplication::applicationFilePath(),
              {"-platform", "xcb", "--gtest_filter=MixRowsOnDisplay.LibraryEntryDraggedInFromAnotherProgramIsRefused"});
  ASSERT_TRUE(other.waitForStarted());
  ASSERT_TRUE(QTest::qWaitFor([&] { return other.readAllStandardOutput().contains("ready") || other.state() == QProcess::NotRunning; }, 20000));
  ::testing::internal::CaptureStdout();
  {
    Hand hand(QPoint(160, 695), win.rows->mapToGlobal(QPoint(200, win.rows->_rows[1]->geometry().center().y())));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hand.done.load(); }, 20000));
    QTest::qWait(300);
    EXPECT_TRUE(hand.ok) << "xdotool failed";
  }
  const std::string printed = ::testing::internal::GetCapturedStdout();
  if (!other.waitForFinished(10000)) other.kill();
  EXPECT_GT(enters, 0) << "the drag never reached the rows";
  EXPECT_TRUE(win.seen.isEmpty());
  EXPECT_FALSE(marker);
  EXPECT_EQ(printed.find("[MIX]"), std::string::npos) << "refused on entering, not at a drop";
}
