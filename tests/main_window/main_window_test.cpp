// The main window's construction: its shape and title, the key and focus overrides, the
// hand-off of calls from other threads, the saved active profile, the header's three logo
// outcomes, reduced motion from the settings, the console tag colours and the last events.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QTest>
#include <QThread>

#include "app/activity_signals.h"
#include "app/main_script.h"
#include "app/resources.h"
#include "app/support/files.h"
#include "kit/popup_kit.h"
#include "main_window/controls/punch_logo.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::testing::put;
namespace fs = std::filesystem;

namespace {

// APPDATA has to be set before any test runs, because a null from getenv cannot be made into a
// path. Tests that plant a settings or profile file here must do so before they construct the
// window that is to see it.
fs::path data_folder() { return fs::path(std::getenv("APPDATA")) / "Vorlix"; }

// Each test starts without settings or a saved profile and with the real resources.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data_folder());
    // Cleared before the test as well as after it, so that files left by a run that ended early
    // cannot decide this one.
    clear();
  }
  void TearDown() override {
    clear();
    // The resources folder is process-wide state. HeaderLogoOutcomes leaves it naming a temporary
    // folder that is deleted by then, which later tests would otherwise inherit.
    set_resources_folder_for_tests(QString());
  }
  static void clear() {
    // The error_code overload keeps a failed removal from throwing out of SetUp or TearDown; the
    // result is ignored, as a missing file is the usual case.
    std::error_code ec;
    for (const char* f : {"config.json", "active_profile.txt"}) fs::remove(data_folder() / f, ec);
  }
};

// Owns one uniquely named directory for its scope. Declare it before a window that uses the
// folder: locals are destroyed in reverse order, so the window then goes first.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the unique name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/vorlix_mw_XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

}  // namespace

TEST_F(MainWindowTest, FixedSizeTitleAndOwnBackground) {
  MainWindow w;
  EXPECT_EQ(w.size(), QSize(1400, 1000));
  EXPECT_EQ(w.minimumSize(), QSize(1400, 1000));
  EXPECT_EQ(w.maximumSize(), QSize(1400, 1000));
  // Equal minimum and maximum sizes make Qt clamp the request, so 900 x 700 comes out as 1400 x
  // 1000 again.
  w.resize(900, 700);
  EXPECT_EQ(w.size(), QSize(1400, 1000));
  // The build's project version, the one the package carries (app/version.h).
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Vorlix - v" VORLIX_VERSION));
  EXPECT_FALSE(w.autoFillBackground());
  EXPECT_FALSE(w.windowIcon().availableSizes().isEmpty());
  // SetUp removed any saved profile, so this is the fallback value.
  EXPECT_EQ(w.current_profile, 1);
  EXPECT_FALSE(w.engine_running);
  ASSERT_NE(w.tray_icon, nullptr);
  EXPECT_FALSE(w.tray_icon->isVisible());  // not asked to start in the tray
  ASSERT_NE(MainWindowTestAccess::uptime_timer(w), nullptr);
  EXPECT_TRUE(MainWindowTestAccess::uptime_timer(w)->isActive());
  EXPECT_EQ(MainWindowTestAccess::uptime_timer(w)->interval(), 1000);
  EXPECT_EQ(w.centralWidget()->layout()->contentsMargins(), QMargins(16, 16, 16, 16));
}

TEST_F(MainWindowTest, KeysThatReachTheWindowStopThere) {
  MainWindow w;
  QMainWindow plain;  // the base lets them go on
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    // A fresh event for each target, since the accepted flag is stored in the event itself.
    // sendEvent delivers before it returns, so the flag can be read straight afterwards.
    QKeyEvent ours(type, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent base(type, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&w, &ours);
    QCoreApplication::sendEvent(&plain, &base);
    EXPECT_TRUE(ours.isAccepted()) << type;
    EXPECT_FALSE(base.isAccepted()) << type;
  }
}

TEST_F(MainWindowTest, TabNeverMovesTheFocus) {
  // Returns the first field, the second field, the focus after Tab from the first and the focus
  // after Backtab from the second. Blocked keys give [2] == [0] and [3] == [1]; working ones cross
  // over, [2] == [1] and [3] == [0]. The window passed in needs a central widget with a layout.
  auto run = [](QMainWindow& w) {
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    w.centralWidget()->layout()->addWidget(first);
    w.centralWidget()->layout()->addWidget(second);
    w.show();
    // focusWidget() reports a widget only in the active window, so activation has to be complete
    // before the keys are sent.
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    first->setFocus();
    std::vector<QWidget*> focus;
    QTest::keyClick(first, Qt::Key_Tab);
    focus.push_back(QApplication::focusWidget());
    // Focus is set explicitly because the Tab before it leaves the two kinds of window in
    // different states.
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Backtab, Qt::ShiftModifier);
    focus.push_back(QApplication::focusWidget());
    return std::vector<QWidget*>{first, second, focus[0], focus[1]};
  };
  MainWindow w;
  auto ours = run(w);
  EXPECT_EQ(ours[2], ours[0]);
  EXPECT_EQ(ours[3], ours[1]);
  // Out of the way before the plain window has to become the active one.
  w.hide();

  QMainWindow plain;  // the same keys do move the focus in a plain window
  plain.setCentralWidget(new QWidget);
  new QVBoxLayout(plain.centralWidget());
  auto base = run(plain);
  EXPECT_EQ(base[2], base[1]);
  EXPECT_EQ(base[3], base[0]);
}

TEST_F(MainWindowTest, GuiCallsFromAWorkerRunOnTheGuiThreadInOrder) {
  MainWindow w;
  // A plain vector is enough: the calls are expected to run on this thread, and the worker itself
  // never touches it.
  std::vector<int> order;
  std::atomic<int> off_thread{0};
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i)
      emit MainWindowTestAccess::activity_signals(w)->gui_call([&, i] {
        if (QThread::currentThread() != qApp->thread()) ++off_thread;
        order.push_back(i);
      });
  });
  // Joined without processing events, so the emit must return without waiting for the GUI thread;
  // a blocking connection would deadlock here.
  worker.join();
  EXPECT_TRUE(order.empty());  // queued: nothing ran on the worker
  // The waiting macro runs the event loop, which is what delivers the 20 queued calls.
  QTRY_COMPARE_WITH_TIMEOUT(order.size(), size_t{20}, 5000);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_EQ(off_thread.load(), 0);

  // A call that throws is dropped and those after it still run.
  bool after = false;
  // Emitted on the GUI thread, where the calls run inside the emit: the check of the flag below
  // follows with no event processing in between.
  emit MainWindowTestAccess::activity_signals(w)->gui_call([] { throw std::runtime_error("boom"); });
  emit MainWindowTestAccess::activity_signals(w)->gui_call([&] { after = true; });
  EXPECT_TRUE(after);
}

TEST_F(MainWindowTest, SavedActiveProfile) {
  struct Case {
    const char* text;
    int profile;
  };
  // The whole text, less surrounding white space, must be one number from 1 to 9; anything else
  // gives profile 1. So " 9 \r\n" is 9, while 0 and 10 are out of range, "7 7" is not one number,
  // and the 30-digit value must not overflow into a valid one.
  const Case cases[] = {
      {"7\n", 7}, {" 9 \r\n", 9}, {"1", 1},         {"0", 1}, {"10", 1}, {"-3", 1},
      {"word", 1}, {"", 1},       {"7 7", 1},       {"123456789012345678901234567890", 1},
      {"\xff\xfe", 1},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    put(dir.path / "active_profile.txt", c.text);
    EXPECT_EQ(MainWindowTestAccess::read_active_profile(dir.path), c.profile) << '"' << c.text << '"';
  }
  fs::remove(dir.path / "active_profile.txt");
  EXPECT_EQ(MainWindowTestAccess::read_active_profile(dir.path), 1);      // missing
  EXPECT_EQ(MainWindowTestAccess::read_active_profile(std::nullopt), 1);  // no data folder
  // Trimming alone would turn this into 4, so the result 1 shows that the length of the file
  // counts too.
  put(dir.path / "active_profile.txt", std::string(5000, ' ') + "4");
  EXPECT_EQ(MainWindowTestAccess::read_active_profile(dir.path), 1);  // not a one-line file

  put(data_folder() / "active_profile.txt", "7\n");
  MainWindow w;
  EXPECT_EQ(w.current_profile, 7);
}

// A named pipe that no one writes to in the registry store's place would hold the start in
// its open: the window is built and shown, and the pipe is kept aside like a damaged store.
TEST_F(MainWindowTest, ANamedPipeAsTheRegistryStoreDoesNotStopTheWindow) {
  TempFolder dir;
  const fs::path store = dir.path / "registry.json";
  ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
  ::setenv("VORLIX_REGISTRY_FILE", store.c_str(), 1);
  {
    MainWindow w;
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
  }
  ::unsetenv("VORLIX_REGISTRY_FILE");
  fs::path aside = store;
  // += appends to the file name, giving registry.json.bad; /= would name an entry below the pipe.
  aside += ".bad";
  // status() looks at the type without opening the file, so the check itself cannot block on the
  // pipe.
  EXPECT_EQ(fs::status(aside).type(), fs::file_type::fifo);
}

TEST_F(MainWindowTest, HeaderLogoOutcomes) {
  struct Case {
    const char* name;
    bool logo, core, ring, damaged_logo;
    enum { Layered, Picture, Text } outcome;
  };
  // logo.png decides first: when it is missing or unreadable the header shows text, even with both
  // layers present. With a good logo, both layers give the layered widget, and the lack of either
  // one gives the flat picture.
  const Case cases[] = {
      {"all three", true, true, true, false, Case::Layered},
      {"ring missing", true, true, false, false, Case::Picture},
      {"core missing", true, false, true, false, Case::Picture},
      {"logo missing", false, true, true, false, Case::Text},
      {"logo damaged", true, true, true, true, Case::Text},
  };
  // Looked up before the loop, because resource_path is redirected to the temporary folder from
  // the first case on.
  const fs::path real = fs::path(resource_path(QStringLiteral("images")).toStdString());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder res;
    fs::create_directories(res.path / "images");
    auto copy = [&](const char* f) { fs::copy_file(real / f, res.path / "images" / f); };
    if (c.logo) copy("logo.png");
    if (c.core) copy("logo_core.png");
    if (c.ring) copy("logo_ring.png");
    // Overwrites the good copy with a valid PNG signature and no image data, so neither the file's
    // existence nor its first bytes are enough to pass it as a picture.
    if (c.damaged_logo) put(res.path / "images" / "logo.png", "\x89PNG\r\n\x1a\n not really");
    set_resources_folder_for_tests(QString::fromStdString(res.path.string()));

    MainWindow w;
    EXPECT_TRUE(w.windowIcon().availableSizes().isEmpty());  // no icon file: the default icon
    auto* header = w.findChild<QWidget*>(QStringLiteral("header"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->height(), 170);
    const auto labels = header->findChildren<QLabel*>();
    switch (c.outcome) {
      case Case::Layered:
        ASSERT_NE(MainWindowTestAccess::logo_widget(w), nullptr);
        // The logo sits two levels below the header, inside a container of its own.
        EXPECT_EQ(MainWindowTestAccess::logo_widget(w)->parentWidget()->parentWidget(), header);
        EXPECT_EQ(MainWindowTestAccess::logo_widget(w)->_core.height(), 150);
        EXPECT_TRUE(labels.isEmpty());
        break;
      case Case::Picture:
        EXPECT_EQ(MainWindowTestAccess::logo_widget(w), nullptr);
        EXPECT_TRUE(header->findChildren<PunchLogo*>().isEmpty());
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0]->pixmap().height(), 150);
        break;
      case Case::Text:
        EXPECT_EQ(MainWindowTestAccess::logo_widget(w), nullptr);
        EXPECT_TRUE(header->findChildren<PunchLogo*>().isEmpty());
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0]->text(), QStringLiteral("Vorlix"));
        EXPECT_EQ(labels[0]->styleSheet(), QStringLiteral("font-size: 18px; font-weight: bold; color: #39FF14;"));
        break;
    }
  }
}

TEST_F(MainWindowTest, ReducedMotionFollowsTheSetting) {
  // The flag is global and outlives windows. Starting from the opposite value means that true can
  // only have come from the constructor reading the setting.
  vorlix::popup_kit::set_reduce_motion(false);
  put(data_folder() / "config.json", R"({"reduce_animations": true})");
  {
    MainWindow w;
    EXPECT_TRUE(vorlix::popup_kit::REDUCE_MOTION);
  }
  fs::remove(data_folder() / "config.json");  // the default is motion
  // The flag is still true from the window before, so false here shows that the constructor also
  // writes it when there is no settings file.
  MainWindow w;
  EXPECT_FALSE(vorlix::popup_kit::REDUCE_MOTION);
}

TEST(MainWindowConsoleTags, ColourOfTheLeadingUpperCaseTag) {
  struct Case {
    const char* message;
    const char* colour;  // nullptr: none from the table
  };
  // A tag counts only at the very first character, closed, and made of upper-case letters alone; a
  // space, a digit or a lower-case letter rules it out. [ENGINE] is well formed but has no colour
  // in the table, so it too gives nothing.
  const Case cases[] = {
      {"[CAPTURE] Slot 3", "#39FF14"}, {"[ERROR]", "#FF5D5D"},      {"[CONSOLE] Console cleared", "#777777"},
      {"[ENGINE] Started", nullptr},   {"[capture] x", nullptr},    {"[Capture] x", nullptr},
      {"[] x", nullptr},               {"[CAPTURE x", nullptr},     {" [CAPTURE] x", nullptr},
      {"[CAP TURE] x", nullptr},       {"[CAPTURE1] x", nullptr},   {"plain", nullptr},
  };
  for (const Case& c : cases) {
    const auto got = MainWindowTestAccess::_console_tag_color(QString::fromUtf8(c.message));
    if (c.colour)
      EXPECT_EQ(got, QString::fromLatin1(c.colour)) << c.message;
    else
      EXPECT_FALSE(got.has_value()) << c.message;
  }
}

TEST_F(MainWindowTest, LastEventsAreReadWhole) {
  MainWindow w;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop.load(); ++i) {
      const int slot = i % 10;
      // The time and the text are both derived from the slot, so a mixed read shows: slot 3 is
      // written as 1003 and "3", and 1003 beside slot 4 would fail. Playback and capture are
      // separate writes, so their slots are not compared with each other.
      MainWindowTestAccess::set_last_playback(w, 1000.0 + slot, slot, QString::number(slot));
      MainWindowTestAccess::set_last_capture(w, 2000.0 + slot, slot);
      // Raised after both events are set, so once the reader sees a count above zero there is a
      // playback to read. Without that wait the reads could be over before the writer starts.
      ++MainWindowTestAccess::session_clips_played(w);
    }
  });
  while (MainWindowTestAccess::session_clips_played(w).load() == 0) std::this_thread::yield();
  int seen = 0;
  for (int i = 0; i < 20000; ++i) {
    // One call returns all the fields together; fetching them one by one could mix two writes.
    const LastEvents e = MainWindowTestAccess::last_events(w);
    if (!e.playback_time) continue;
    ++seen;
    ASSERT_EQ(*e.playback_time, 1000.0 + *e.playback_slot);
    ASSERT_EQ(e.playback_effect, std::to_string(*e.playback_slot));
    if (e.capture_time) {
      ASSERT_EQ(*e.capture_time, 2000.0 + *e.capture_slot);
    }
  }
  stop = true;
  writer.join();
  // No read was skipped: once set, the playback never appears empty, not even while it is being
  // replaced.
  EXPECT_EQ(seen, 20000);
}
