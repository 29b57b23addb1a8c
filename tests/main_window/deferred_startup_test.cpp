// The deferred start-up's schedule, the update checks against a local HTTPS server (their
// messages and the dialogs they open) and the microphone-test launch's checks, on a real
// window with the devices from a table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include "app/activity_signals.h"
#include "app/config.h"
#include "app/main_script.h"
#include "dialogs/presence/discord_presence.h"
#include "dialogs/mic_test/mic_test_dialog.h"
#include "dialogs/support/test_http_server.h"
#include "kit/notice_dialog.h"
#include "kit/support/modal.h"
#include "host/audio_devices.h"
#include "main_window/main_window.h"
#include "platform/shell.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::testing::HttpReply;
using vorlix::testing::TestHttpServer;
using vorlix::testing::TrustTestCertificate;
namespace fs = std::filesystem;

namespace {

// Compares the whole title and skips hidden dialogs, so one that was closed but still exists is
// not found. Gives null when no visible dialog matches, which the tests use to show that nothing
// opened.
QDialog* open_dialog(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == title) return d;
  return nullptr;
}

QStringList button_texts(QWidget* dlg) {
  QStringList out;
  for (QPushButton* b : dlg->findChildren<QPushButton*>()) out << b->text();
  return out;
}

// The text must match exactly; with several equal buttons the first one found wins, and null means
// the dialog has no such button.
QPushButton* button(QWidget* dlg, const QString& text) {
  for (QPushButton* b : dlg->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// reject() takes the cancel path of each visible dialog. The events run afterwards, so what the
// closing queued is done before the caller's next check.
void close_dialogs() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
  QCoreApplication::processEvents();
}

// The last two numbers are the input and output channel counts. in(name, 0) therefore makes a
// device with a microphone's name that can neither record nor play, which the cable test needs.
AudioDevice in(const std::string& name, int channels = 2) { return AudioDevice{0, name, paALSA, channels, 0}; }
AudioDevice out(const std::string& name) { return AudioDevice{0, name, paALSA, 0, 2}; }

// Gives each test a window with default settings, a console to read, devices from a table and a
// scheduler that runs nothing. A test may call TearDown() and SetUp() itself to get a fresh window
// per case; the pairs stay balanced because the framework makes the first SetUp() and the last
// TearDown().
class DeferredStartup : public ::testing::Test {
 public:
  void SetUp() override {
    std::error_code ec;
    // Must come before the window is made, or settings saved by an earlier case would be loaded.
    // The error_code overload keeps a missing file from throwing.
    fs::remove(CFG_FILE(), ec);
    // A global that MicTestNeedsTheEngine switches off, so it is set again for each window.
    ENGINE_AVAILABLE = true;
    w = std::make_unique<MainWindow>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    // Window and fixture share the table, so a test can change the devices after the window is
    // built.
    MainWindowTestAccess::audio_devices(*w) = table;
    table->set_devices({in("Microphone (USB)"), out("Headphones (USB)")});
    // Notes the delay and drops the callback: no engine start or update check runs from here, and
    // the tests compare the delays alone.
    MainWindowTestAccess::startup_scheduler(*w) = [this](int ms, std::function<void()>) { scheduled.push_back(ms); };
  }
  void TearDown() override {
    close_dialogs();
    // The opener set in the cable test refers to that test's local variables, so it must be gone
    // before another test can reach it.
    vorlix::platform::shell::set_opener_for_testing(nullptr);
    w.reset();
  }
  QStringList lines() {
    QCoreApplication::processEvents();
    QStringList got;
    // Walks the console's text blocks and cuts the 11 characters of the stamp: "[01:02:03]
    // [DEVICE] x" becomes "[DEVICE] x". Empty blocks are left out, so an untouched console gives
    // an empty list.
    for (QTextBlock b = MainWindowTestAccess::console(*w)->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) got << b.text().mid(11);
    return got;
  }

  std::shared_ptr<TableAudioDevices> table = std::make_shared<TableAudioDevices>();
  std::unique_ptr<MainWindow> w;
  std::vector<int> scheduled;
};

// The engine start is asked for at 1000 ms and the update check at 5000 ms. Empty settings give
// {5000}: the update check is on by default and the engine start is off.
TEST_F(DeferredStartup, SchedulesTheEngineStartAndTheUpdateCheckAsTheSettingsAsk) {
  struct Case {
    const char* settings;
    std::vector<int> expected;
  } cases[] = {
      {"{}", {5000}},
      {R"({"start_engine_on_startup": true})", {1000, 5000}},
      {R"({"check_updates_automatically": false})", {}},
      {R"({"start_engine_on_startup": true, "check_updates_automatically": false})", {1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    TearDown();
    SetUp();
    // Kept in a named variable because items() only refers to the object; a temporary could be
    // gone while the loop still reads it.
    const vorlix::common::json settings = vorlix::common::json::parse(c.settings);
    for (const auto& [k, v] : settings.items()) w->cfg->set(k, v);
    // The vector belongs to the fixture and outlives the window. Without this the second case
    // would see {5000, 1000, 5000} instead of {1000, 5000}.
    scheduled.clear();
    w->_post_init();
    EXPECT_EQ(scheduled, c.expected);
    // The statistics timer does not depend on the settings: in all four cases it runs repeatedly,
    // every five seconds.
    ASSERT_NE(MainWindowTestAccess::stats_timer(*w), nullptr);
    EXPECT_TRUE(MainWindowTestAccess::stats_timer(*w)->isActive());
    EXPECT_EQ(MainWindowTestAccess::stats_timer(*w)->interval(), 5000);
    EXPECT_FALSE(MainWindowTestAccess::stats_timer(*w)->isSingleShot());
  }
}

TEST_F(DeferredStartup, PresenceStartsOnlyWhenTheSettingAsks) {
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    TearDown();
    SetUp();
    vorlix::discord_presence::DiscordPresenceManager::Options o;
    o.client.folders = std::vector<fs::path>{APPDIR() / "no_chat_here"};
    o.step = std::chrono::milliseconds(10);
    auto presence = std::make_shared<vorlix::discord_presence::DiscordPresenceManager>(o);
    // The manager has to be in place before _post_init(), which decides whether to start it.
    MainWindowTestAccess::discord_presence(*w) = presence;
    if (enabled) w->cfg->set("discord_presence_enabled", true);
    w->_post_init();
    const auto thread = presence->thread_for_testing();
    // A null thread and a finished one both count as not running, so the disabled round passes
    // without a thread ever having been made.
    EXPECT_EQ(thread && thread->is_alive(), enabled);
    presence->stop();
  }
}

TEST_F(DeferredStartup, TheRestoreCheckIsSilentWithoutAPendingRestore) {
  w->_check_audio_device_restore();
  EXPECT_EQ(lines(), QStringList{});
}

// --- Update checks ---

class UpdateChecks : public DeferredStartup {
 public:
  // The base comes first because it makes the window whose signals are used here. The window's own
  // receiver is then cut off, so a message opens no dialog that would block or outlast a check.
  void SetUp() override {
    DeferredStartup::SetUp();
    // Only the messages are looked at here; the dialogs have their own test below.
    QObject::disconnect(MainWindowTestAccess::activity_signals(*w), &ActivitySignals::update_check_result, w.get(),
                        nullptr);
    spy =
        std::make_unique<QSignalSpy>(MainWindowTestAccess::activity_signals(*w), &ActivitySignals::update_check_result);
    MainWindowTestAccess::update_manifest_url(*w) = server.url(QStringLiteral("/version.json"));
  }
  // The spy watches an object reached through the window, so it goes before the base destroys the
  // window.
  void TearDown() override {
    spy.reset();
    DeferredStartup::TearDown();
  }
  void serve(HttpReply reply) { server.set_handler(TestHttpServer::always(std::move(reply))); }
  static HttpReply manifest(const char* version) {
    return vorlix::testing::ok_reply(QByteArray(R"({"latest_version": ")") + version +
                                     R"(", "download_url": "https://x/p.deb", "sha256": "ab"})");
  }
  // The messages of one check, waiting until it has ended (its worker ends after one).
  QStringList run(bool manual, int wait_ms = 10000) {
    // Taken before the check starts, since the start-up branch recognises its request by the count
    // rising above this number.
    const int before = static_cast<int>(server.requests().size());
    spy->clear();
    manual ? MainWindowTestAccess::_check_for_updates_manual(*w)
           : MainWindowTestAccess::_check_for_updates_on_startup(*w);
    if (manual) {
      // Returns at the first message. If none comes in time the result stays empty and the
      // caller's comparison fails.
      spy->wait(wait_ms);
    } else {
      // The start-up check may send nothing: wait for the request, then a little longer.
      (void)QTest::qWaitFor([&] { return static_cast<int>(server.requests().size()) > before; }, wait_ms);
      // Silence cannot be waited for, so a message gets 400 ms to follow the request before the
      // result counts as "nothing sent".
      QTest::qWait(400);
    }
    QStringList got;
    for (const QList<QVariant>& args : *spy) got << args.at(0).toString();
    return got;
  }

  // Members are built in the order they are declared and destroyed in reverse, so the certificate
  // is trusted before the server exists and until after it has gone.
  TrustTestCertificate trust;
  TestHttpServer server;
  std::unique_ptr<QSignalSpy> spy;
};

TEST_F(UpdateChecks, MessagesOfBothChecksFollowTheManifest) {
  struct Case {
    HttpReply reply;
    const char* manual;
    const char* startup;  // "" when nothing is sent
  } cases[] = {
      {manifest("9.0.0"), "update_available", "update_available_startup"},
      {manifest("1.2.2"), "update_available", "update_available_startup"},
      {manifest("1.2.1"), "no_update", ""},
      {manifest("1.2.1.0"), "no_update", ""},
      {manifest("1.2.0"), "no_update", ""},
      {manifest("1.2.1a"), "no_update", ""},
      {manifest(""), "no_update", ""},
      {vorlix::testing::ok_reply(R"({"release_date": "today"})"), "no_update", ""},
      {vorlix::testing::status_reply(404, "Not Found"), "check_failed", ""},
      {vorlix::testing::status_reply(500, "Internal Server Error"), "check_failed", ""},
      {vorlix::testing::ok_reply("[1, 2]"), "check_failed", ""},
      {vorlix::testing::ok_reply("not json"), "check_failed", ""},
      {vorlix::testing::ok_reply("\xEF\xBB\xBF{\"latest_version\": \"9.0\"}"), "check_failed", ""},
      {vorlix::testing::ok_reply(QByteArray(2 << 20, ' ') + "{}"), "check_failed", ""},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters so that a failure in the two-megabyte case does not print the whole
    // body.
    SCOPED_TRACE(c.reply.body.left(40).toStdString() + " status " + std::to_string(c.reply.status));
    serve(c.reply);
    EXPECT_EQ(run(true), QStringList{c.manual});
    const QStringList startup = run(false);
    // An empty expected text stands for an empty list: the start-up check reports a found update
    // and keeps quiet about failures and about being up to date.
    EXPECT_EQ(startup, *c.startup ? QStringList{c.startup} : QStringList{});
  }
  ASSERT_FALSE(server.requests().empty());
  EXPECT_EQ(server.requests().front().headers.at("user-agent"), QByteArray("Vorlix-Updater"));
}

TEST_F(UpdateChecks, TheFoundManifestIsKeptBeforeTheMessageAndTwoChecksSendTwo) {
  serve(manifest("2.0.0"));
  // The window's own receiver reads the field when the message arrives.
  nlohmann::ordered_json seen;
  // Naming the window as context makes the receiver run on the window's thread although the signal
  // comes from a worker. The lock is needed because the field is shared between those threads.
  QObject::connect(MainWindowTestAccess::activity_signals(*w), &ActivitySignals::update_check_result, w.get(), [&] {
    std::lock_guard<std::mutex> lock(MainWindowTestAccess::pending_update_mutex_(*w));
    seen = MainWindowTestAccess::_pending_update_info(*w);
  });
  // Started twice without waiting in between: the second check is neither dropped nor merged with
  // the first.
  MainWindowTestAccess::_check_for_updates_manual(*w);
  MainWindowTestAccess::_check_for_updates_manual(*w);
  // The spy counts on the workers' threads; the receiver above runs once the GUI thread
  // takes the queued messages.
  ASSERT_TRUE(QTest::qWaitFor([&] { return spy->size() == 2 && !seen.is_null(); }, 15000));
  ASSERT_EQ(spy->size(), 2);
  EXPECT_EQ(spy->at(0).at(0).toString(), "update_available");
  EXPECT_EQ(spy->at(1).at(0).toString(), "update_available");
  EXPECT_EQ(seen.value("latest_version", ""), "2.0.0");
}

TEST_F(UpdateChecks, ASlowServerIsNotCutOffAndAnInsecureRedirectIsRefused) {
  HttpReply slow = manifest("3.0");
  slow.drip_ms = 0;
  slow.silent_ms = 5000;  // under the 8 s wait for data
  serve(slow);
  EXPECT_EQ(run(true, 15000), QStringList{"update_available"});

  // This server speaks plain HTTP and offers 9.0, so a followed redirect would end in
  // "update_available". The failure message together with its empty request list shows that it was
  // not contacted at all.
  TestHttpServer plain(false, TestHttpServer::always(manifest("9.0")));
  serve(vorlix::testing::redirect_reply(plain.url(QStringLiteral("/version.json"))));
  EXPECT_EQ(run(true), QStringList{"check_failed"});
  EXPECT_TRUE(plain.requests().empty());
}

// --- The dialogs the messages open ---

TEST_F(DeferredStartup, AFailedManualCheckShowsTheFailureNoticeAndStrayMessagesNothing) {
  // Messages go straight to the handler, with no server or worker involved. The failure notice
  // does not block, so it can be looked up after the call returns.
  MainWindowTestAccess::_handle_update_signal(*w, QStringLiteral("check_failed"));
  QCoreApplication::processEvents();
  QDialog* notice = open_dialog(QStringLiteral("Update Check Failed"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(open_dialog(QStringLiteral("No Updates Found")), nullptr);
  close_dialogs();

  // Messages are matched whole and by case: a trailing space, capitals, a part of a word or an
  // empty text open nothing.
  for (const char* stray : {"no_update ", "NO_UPDATE", "update", ""}) {
    MainWindowTestAccess::_handle_update_signal(*w, QString::fromLatin1(stray));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << stray;
  }

  QString title;
  // Has to be set up before the call, because this dialog holds the caller until it is answered.
  // The title is copied inside the answer, while the dialog surely exists.
  vorlix::testing::answer_next_modal<QDialog>([&](QDialog* d) {
    title = d->windowTitle();
    d->reject();
  });
  MainWindowTestAccess::_handle_update_signal(*w, QStringLiteral("no_update"));
  EXPECT_EQ(title, "No Updates Found");
}

// --- Microphone test launch ---

TEST_F(DeferredStartup, MicTestNeedsTheEngine) {
  ENGINE_AVAILABLE = false;
  MainWindowTestAccess::_test_microphone(*w);
  EXPECT_NE(open_dialog(QStringLiteral("Engine Error")), nullptr);
  close_dialogs();
  // Restored so that the second half gets past the first check and meets the one for a stopped
  // engine.
  ENGINE_AVAILABLE = true;
  w->engine_running = false;
  MainWindowTestAccess::_test_microphone(*w);
  EXPECT_NE(open_dialog(QStringLiteral("Engine Not Running")), nullptr);
  EXPECT_EQ(lines(), QStringList{});
}

// With no cable output, or one without input channels, the notice offers the setup. An entry with
// input channels whose name begins with "CABLE Output", in any case, gets the "disabled" text and
// a plain OK.
TEST_F(DeferredStartup, MicTestExplainsAMissingOrDisabledCable) {
  QStringList opened;
  vorlix::platform::shell::set_opener_for_testing([&](const QString& url) {
    opened << url;
    return true;
  });
  w->engine_running = true;
  int setups = 0;
  // Counts instead of opening the real setup; the two "not detected" cases press the button, which
  // gives the 2 expected at the end.
  MainWindowTestAccess::driver_setup_dialog(*w) = [&](const std::filesystem::path&, QWidget*) { ++setups; };
  struct Case {
    std::vector<AudioDevice> devices;
    const char* expected;  // the message's first sentence
    QStringList buttons;
  } cases[] = {
      {{in("Microphone (USB)")}, "was not detected.", {"Cancel", "Set Up Cable"}},
      {{in("CABLE Output (VB-Audio Virtual Cable)", 0)}, "was not detected.", {"Cancel", "Set Up Cable"}},
      {{in("CABLE Output"), out("Speakers")}, "appears to be disabled.", {"OK"}},
      {{in("cable output (vb-audio"), out("Speakers")}, "appears to be disabled.", {"OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    table->set_devices(c.devices);
    QString text;
    QStringList buttons;
    vorlix::testing::answer_next_modal<QDialog>([&](QDialog* d) {
      EXPECT_EQ(d->windowTitle(), "Device Not Found");
      for (QLabel* l : d->findChildren<QLabel*>()) text += l->text();
      // Read before any click, since the click closes the notice. The references to this round's
      // variables hold because _test_microphone() returns only after the answer.
      buttons = button_texts(d);
      if (QPushButton* setup = button(d, "Set Up Cable")) {
        setup->click();
        EXPECT_FALSE(d->isVisible());  // the notice gives way to the cable setup
      } else {
        d->reject();
      }
    });
    MainWindowTestAccess::_test_microphone(*w);
    EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
    for (const QString& b : c.buttons) EXPECT_TRUE(buttons.contains(b)) << b.toStdString();
  }
  // The missing cable's notices open the program's own cable setup, never a web page.
  EXPECT_EQ(setups, 2);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(w->open_dialogs.empty());
}

TEST_F(DeferredStartup, MicTestRaisesAnOpenTestWindowInsteadOfSearching) {
  w->engine_running = true;
  // A plain dialog with the right title is enough to count as the open test window. It leaves
  // scope before TearDown() destroys its parent, so it is not deleted twice.
  QDialog other(w.get());
  other.setWindowTitle(QStringLiteral("Microphone Test"));
  other.show();
  QCoreApplication::processEvents();
  // Makes any reading of the device list fail, so a search would show up as an exception or a
  // console line.
  table->set_failure(std::string("must not be read"));
  EXPECT_NO_THROW(MainWindowTestAccess::_test_microphone(*w));
  EXPECT_EQ(lines(), QStringList{});
  EXPECT_TRUE(w->open_dialogs.empty());
}

}  // namespace
