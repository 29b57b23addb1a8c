// The virtual-cable driver setup on the offscreen platform, with the cable layer, the
// reconnect, the browser and the warning stood in for: both method variants, the poll, the
// one-time flag, the guide route with its fresh dialog, and the confirmed setup with its
// steps, their order and their failures.
#include "dialogs/audio_setup/vb_audio_setup_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "engine/audio_device_restore.h"
#include "engine/audio_method.h"
#include "kit/support/modal.h"
#include "platform/system_audio.h"
#include "dialogs/audio_setup/cable_guide_dialog.h"
#include "dialogs/support/audio_method_registry.h"
#include "dialogs/support/given_addresses.h"
#include "app/support/test_scope.h"

namespace vorlix::vb_audio_setup_dialog {
namespace {

namespace fs = std::filesystem;
namespace vc = platform::virtual_cables;

class FakeReconnect : public vc::AudioReconnect {
 public:
  explicit FakeReconnect(std::vector<std::string>* log) : log_(log) {}
  std::optional<std::string> failure;
  void reconnect(const std::vector<std::string>& expected) override {
    log_->push_back("reconnect " + std::to_string(expected.size()));
    if (failure) throw vc::CableError(*failure);
  }

 private:
  std::vector<std::string>* log_;
};

// Runs `act` on the next visible modal window that `match` takes (polled every 5 ms).
void on_modal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act) {
  auto* poll = new QTimer(vorlix::testing::test_scope());  // ends with the test
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, match, act] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || !match(w)) return;
    poll->stop();
    poll->deleteLater();
    act(w);
  });
  poll->start();
}

// Widgets of a class without its own meta-object, which findChildren cannot tell apart.
template <class T>
int count_of(QWidget* w) {
  int n = 0;
  for (auto* c : w->findChildren<QWidget*>())
    if (dynamic_cast<T*>(c)) ++n;
  return n;
}

bool is_confirmation(QWidget* w) { return w->windowTitle() == "Vorlix"; }
bool is_setup(QWidget* w) { return qobject_cast<VbAudioSetupDialog*>(w) != nullptr; }

QPushButton* button_named(QWidget* w, const QString& text) {
  for (auto* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

QString quiet_look() { return std::unique_ptr<QPushButton>(onboarding_ui::button(QString()))->styleSheet(); }
QString solid_look() { return std::unique_ptr<QPushButton>(onboarding_ui::button(QString(), true))->styleSheet(); }

class SetupDialogTest : public vorlix::testing::RegistryTest {
 public:
  fs::path appdir;
  std::shared_ptr<vc::FakeVirtualCables> cables = std::make_shared<vc::FakeVirtualCables>();
  std::shared_ptr<FakeReconnect> reconnect;
  std::shared_ptr<platform::FakeSystemAudio> audio = std::make_shared<platform::FakeSystemAudio>();
  std::vector<std::string> log;
  QStringList warnings;

  void SetUp() override {
    RegistryTest::SetUp();
    appdir = root / "Vorlix";
    fs::create_directories(appdir);
    reconnect = std::make_shared<FakeReconnect>(&log);
    Services s;
    s.cables = cables;
    s.reconnect = reconnect;
    s.open_url = [this](const QString& url) {
      log.push_back("open " + url.toStdString());
      return true;
    };
    s.show_guide = [this](QWidget*) { log.push_back("built-in guide"); };
    s.warn = [this](QWidget*, const QString& title, const QString& message) { warnings << title + ": " + message; };
    s.poll_ms = 20;
    set_services(s);
    audio->set_playback_devices({{"speakers", "Speakers", false}, {vc::SINK_CABLE, vc::CABLE_INPUT, false}});
    audio->set_default_id("speakers");
    platform::set_system_audio_for_tests(audio);
  }

  void TearDown() override {
    set_services({});
    platform::set_system_audio_for_tests(nullptr);
    RegistryTest::TearDown();
  }

  bool flag() const { return fs::exists(appdir / MARKER); }
  std::vector<std::string> setup_calls() const {
    std::vector<std::string> out;
    for (const auto& c : cables->calls())
      if (c.rfind("status", 0) != 0) out.push_back(c);
    return out;
  }
};

// The program makes the cables itself, so the setup is the main action whether they are
// there or not; the poll stops once they are found.
TEST_F(SetupDialogTest, AbSetupIsTheMainActionAndThePollStopsOnceTheCablesAreFound) {
  audio_method::set_method("ab");
  cables->set_ready(true);
  {
    VbAudioSetupDialog dlg(appdir);
    EXPECT_EQ(dlg._restart_btn->styleSheet(), solid_look());
    EXPECT_EQ(dlg._dl_btn->styleSheet(), quiet_look());
    EXPECT_FALSE(dlg._ab_timer->isActive());
  }
  cables->set_ready(false);
  VbAudioSetupDialog dlg(appdir);
  EXPECT_EQ(dlg.width(), 680);
  EXPECT_EQ(dlg._restart_btn->styleSheet(), solid_look());
  EXPECT_EQ(dlg._dl_btn->styleSheet(), quiet_look());
  ASSERT_TRUE(dlg._ab_timer->isActive());
  EXPECT_EQ(dlg._ab_timer->interval(), 20);
  const int restart_at = dlg.footer->indexOf(dlg._restart_btn), dl_at = dlg.footer->indexOf(dlg._dl_btn);
  cables->set_ready(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg._ab_timer->isActive(); }, 2000));
  EXPECT_EQ(dlg._restart_btn->styleSheet(), solid_look());
  EXPECT_EQ(dlg._dl_btn->styleSheet(), quiet_look());
  EXPECT_EQ(dlg._restart_btn->text(), "Restart and Finish Setup");
  EXPECT_EQ(dlg._dl_btn->text(), "What Vorlix Adds →");
  EXPECT_EQ(dlg.footer->indexOf(dlg._restart_btn), restart_at);
  EXPECT_EQ(dlg.footer->indexOf(dlg._dl_btn), dl_at);
  cables->set_ready(false);
  dlg._check_ab_installed();
  EXPECT_EQ(dlg._restart_btn->styleSheet(), solid_look());
}

// Every text of both variants tells what happens on Linux: the program creates the cables;
// nothing is bought, downloaded or pre-installed.
TEST_F(SetupDialogTest, NoTextOffersADownloadOrAPurchase) {
  for (const char* method : {"ab", "wasapi"}) {
    SCOPED_TRACE(method);
    audio_method::set_method(method);
    VbAudioSetupDialog dlg(appdir);
    DownloadStepsDialog guide;
    QStringList texts;
    for (QWidget* w : {static_cast<QWidget*>(&dlg), static_cast<QWidget*>(&guide)}) {
      for (auto* l : w->findChildren<QLabel*>()) texts << l->text();
      for (auto* b : w->findChildren<QPushButton*>()) texts << b->text();
    }
    bool creates = false;
    for (const QString& t : texts) {
      creates = creates || t.contains("Vorlix creates");
      EXPECT_FALSE(t.contains("Download", Qt::CaseSensitive) || t.contains("$") || t.contains("Installed with") ||
                   t.contains("installed"))
          << t.toStdString();
    }
    EXPECT_TRUE(creates) << texts.join(" | ").toStdString();
  }
}

TEST_F(SetupDialogTest, HeaderFollowsTheRoadAndWasapiHasNoDownloadOrPoll) {
  audio_method::set_method("ab");
  {
    VbAudioSetupDialog first(appdir, nullptr, true);
    ASSERT_TRUE(first.kicker_lbl);
    EXPECT_EQ(first.kicker_lbl->text(), "SETUP  ·  STEP 5 OF 5");
    EXPECT_EQ(count_of<onboarding_ui::detail::StepBar>(&first), 1);
    EXPECT_EQ(first.windowTitle(), "Vorlix Audio Setup");
  }
  {
    QWidget owner;
    VbAudioSetupDialog from_window(appdir, &owner, false);
    ASSERT_TRUE(from_window.kicker_lbl);
    EXPECT_EQ(from_window.kicker_lbl->text(), "AUDIO DRIVER");
    EXPECT_EQ(count_of<onboarding_ui::detail::StepBar>(&from_window), 0);
  }
  audio_method::set_method("wasapi");
  VbAudioSetupDialog dlg(appdir);
  EXPECT_EQ(dlg.width(), 560);
  EXPECT_EQ(count_of<onboarding_ui::InfoRow>(&dlg), 2);
  EXPECT_EQ(dlg._dl_btn, nullptr);
  EXPECT_EQ(dlg._ab_timer, nullptr);
  EXPECT_EQ(dlg._restart_btn->text(), "Create Cable");
  EXPECT_EQ(dlg._restart_btn->styleSheet(), solid_look());
  EXPECT_TRUE(button_named(&dlg, "Skip for Now"));
  // The stored method changing later does not change an open dialog.
  audio_method::set_method("ab");
  EXPECT_EQ(dlg._method, "wasapi");
}

TEST_F(SetupDialogTest, OnlyTheLaterButtonsWriteTheFlag) {
  struct Case {
    const char* method;
    const char* how;
    bool writes;
  } cases[] = {{"ab", "cross", false},    {"ab", "escape", false},          {"wasapi", "cross", false},
               {"ab", "Skip for Now", true}, {"wasapi", "Skip for Now", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.how);
    fs::remove(appdir / MARKER);
    audio_method::set_method(c.method);
    VbAudioSetupDialog dlg(appdir);
    const std::string how = c.how;
    QTimer::singleShot(0, &dlg, [&] {
      if (how == "cross")
        dlg._x_btn->click();
      else if (how == "escape")
        QTest::keyClick(&dlg, Qt::Key_Escape);
      else
        button_named(&dlg, QString::fromUtf8(c.how))->click();
    });
    const int r = dlg.exec();
    EXPECT_EQ(r, c.writes ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(flag(), c.writes);
    if (dlg._ab_timer) {
      EXPECT_FALSE(dlg._ab_timer->isActive());
    }
  }
  // Any content counts, even none.
  std::ofstream(appdir / MARKER).close();
  EXPECT_TRUE(check_vb_setup_shown(appdir));
  // No folder is made for the flag; the failure is one line.
  ::testing::internal::CaptureStdout();
  mark_vb_setup_shown(root / "missing");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("[VB_SETUP] Could not write flag: ", 0), 0u) << out;
  EXPECT_FALSE(fs::exists(root / "missing"));
}

// "Open the Guide" opens the guide page a build names, and without one the guide built into
// the program; the guide's first row says which.
TEST_F(SetupDialogTest, DownloadRouteEndsInAFreshDialogWhicheverWayTheGuideEnds) {
  audio_method::set_method("ab");
  for (const QString way : {"Go Back", "Open the Guide", "Open the built-in Guide", "cross"}) {
    SCOPED_TRACE(way.toStdString());
    const bool built_in = way == "Open the built-in Guide";
    std::optional<vorlix::testing::GivenAddresses> given;
    if (built_in)
      given.emplace(web_addresses::Addresses{});
    else
      given.emplace();
    log.clear();
    QWidget owner;
    auto* outer = new VbAudioSetupDialog(appdir, &owner, false);
    bool fresh_seen = false, fresh_ended = false;
    on_modal([](QWidget* w) { return qobject_cast<DownloadStepsDialog*>(w) != nullptr; },
             [&, way](QWidget* w) {
               auto* guide = static_cast<DownloadStepsDialog*>(w);
               EXPECT_EQ(guide->parentWidget(), &owner);
               EXPECT_EQ(guide->windowTitle(), "Vorlix Audio Setup");
               on_modal([outer](QWidget* v) { return is_setup(v) && v != outer; },
                        [&](QWidget* v) {
                          auto* fresh = static_cast<VbAudioSetupDialog*>(v);
                          fresh_seen = true;
                          EXPECT_EQ(fresh->parentWidget(), &owner);
                          EXPECT_EQ(fresh->appdir, appdir);
                          EXPECT_FALSE(fresh->_first_run);
                          EXPECT_TRUE(fresh->_ab_timer->isActive());
                          EXPECT_FALSE(outer->_ab_timer->isActive());
                          fresh_ended = true;
                          fresh->reject();
                        });
               const auto rows = guide->findChildren<QLabel*>();
               const bool says_built_in = std::any_of(rows.begin(), rows.end(), [](QLabel* l) {
                 return l->text() == "Open the guide (it is built into Vorlix)";
               });
               EXPECT_EQ(says_built_in, built_in);
               if (way == "cross")
                 guide->_x_btn->click();
               else
                 button_named(guide, built_in ? QStringLiteral("Open the Guide") : way)->click();
             });
    QTimer::singleShot(0, outer, [outer] { outer->_dl_btn->click(); });
    EXPECT_EQ(outer->exec(), QDialog::Rejected);
    EXPECT_TRUE(fresh_seen && fresh_ended);
    const std::vector<std::string> opened = built_in                 ? std::vector<std::string>{"built-in guide"}
                                            : way == "Open the Guide" ? std::vector<std::string>{"open https://vorlix.test/guide#virtual-cables"}
                                                                      : std::vector<std::string>{};
    EXPECT_EQ(log, opened);
    EXPECT_FALSE(flag());
    delete outer;
  }
}

TEST_F(SetupDialogTest, CancelKeepsTheDialogAndRestartRunsTheStepsInOrder) {
  audio_method::set_method("ab");
  VbAudioSetupDialog dlg(appdir);
  int confirmations = 0;
  auto answer = [&](const QString& which) {
    on_modal(is_confirmation, [&, which](QWidget* w) {
      ++confirmations;
      EXPECT_FALSE(dlg.isVisible());
      EXPECT_NE(static_cast<onboarding_ui::GlassDialog*>(w)->subtitle_lbl->text().indexOf("CABLE-B Input"), -1);
      EXPECT_EQ(static_cast<onboarding_ui::GlassDialog*>(w)->accent_name, "amber");
      button_named(w, which)->click();
    });
  };
  bool back_after_cancel = false;
  QTimer::singleShot(0, &dlg, [&] {
    answer("Cancel");
    dlg._restart_btn->click();
    // The same dialog, still polling, and nothing saved or set up.
    back_after_cancel = dlg.isVisible() && dlg._ab_timer->isActive() && log.empty() && setup_calls().empty();
    answer("Restart");
    dlg._restart_btn->click();
  });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_EQ(confirmations, 2);
  EXPECT_TRUE(back_after_cancel);
  EXPECT_EQ(log, (std::vector<std::string>{"reconnect 4"}));
  EXPECT_EQ(setup_calls(), std::vector<std::string>{"setup ab"});
  EXPECT_TRUE(flag());
  EXPECT_FALSE(dlg._ab_timer->isActive());
  EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(SetupDialogTest, AFailingStepWarnsWritesNoFlagAndBringsTheDialogBack) {
  struct Case {
    const char* name;
    std::function<void(SetupDialogTest&)> arrange;
    const char* warning;
  } cases[] = {
      {"sinks", [](SetupDialogTest& t) { t.cables->set_setup_failure("The sound server refused to create it"); },
       "Audio Setup Failed: The sound server refused to create it"},
      {"reconnect",
       [](SetupDialogTest& t) { t.reconnect->failure = "The audio library still does not list \"CABLE Input\""; },
       "Audio Setup Failed: The audio library still does not list \"CABLE Input\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    warnings.clear();
    cables->set_setup_failure(std::nullopt);
    reconnect->failure.reset();
    c.arrange(*this);
    audio_method::set_method("wasapi");
    VbAudioSetupDialog dlg(appdir);
    bool back = false;
    on_modal(is_confirmation, [](QWidget* w) { button_named(w, "Create Cable")->click(); });
    QTimer::singleShot(0, &dlg, [&] {
      dlg._restart_btn->click();
      // Past the failure: the same dialog is up again and still the one being run.
      back = dlg.isVisible();
      dlg.reject();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_TRUE(back);
    EXPECT_EQ(warnings, QStringList{QString::fromUtf8(c.warning)});
    EXPECT_FALSE(flag());
  }
}

// Nothing reboots after a setup on Linux: no restore of the default device is left armed, so
// the next program start keeps the user's default; a default a new cable took is given back.
TEST_F(SetupDialogTest, NoRestoreIsLeftPendingAndAMovedDefaultIsGivenBack) {
  audio_method::set_method("wasapi");
  // The new cable took the default: the setup gives it back to the user's device.
  struct MovingReconnect : FakeReconnect {
    using FakeReconnect::FakeReconnect;
    std::shared_ptr<platform::FakeSystemAudio> audio;
    void reconnect(const std::vector<std::string>& e) override {
      FakeReconnect::reconnect(e);
      audio->set_default_id(vc::SINK_CABLE);
    }
  };
  auto moving = std::make_shared<MovingReconnect>(&log);
  moving->audio = audio;
  Services s;
  s.cables = cables;
  s.reconnect = moving;
  s.warn = [this](QWidget*, const QString& t, const QString& m) { warnings << t + m; };
  set_services(s);
  VbAudioSetupDialog dlg(appdir);
  on_modal(is_confirmation, [](QWidget* w) { button_named(w, "Create Cable")->click(); });
  QTimer::singleShot(0, &dlg, [&] { dlg._restart_btn->click(); });
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("[RESTORE]"), std::string::npos) << out;
  EXPECT_EQ(log, (std::vector<std::string>{"reconnect 2"}));
  EXPECT_EQ(audio->default_id(), "speakers");
  EXPECT_TRUE(flag());
  // The next start: nothing to restore, the default stays the user's.
  audio->set_default_id("headphones");
  EXPECT_FALSE(audio_device_restore::has_pending_restore());
  EXPECT_FALSE(audio_device_restore::restore_default_device_if_pending());
  EXPECT_EQ(audio->default_id(), "headphones");
}

// The base-cable dialog on Linux: no text speaks of a restart still to come, and each button
// either creates the cable (after a consent that names both devices and the way back) or
// leaves the sound server as it was, as its row says.
TEST_F(SetupDialogTest, BaseCableButtonsCreateTheCableOrLeaveItAndSaySo) {
  audio_method::set_method("wasapi");
  {
    VbAudioSetupDialog dlg(appdir);
    QStringList texts;
    for (auto* l : dlg.findChildren<QLabel*>()) texts << l->text();
    for (auto* b : dlg.findChildren<QPushButton*>()) texts << b->text();
    const QString all = texts.join(" | ");
    EXPECT_FALSE(all.contains("Already Restarted") || all.contains("One restart needed") ||
                 all.contains("Once restarted") || all.contains("Restart Now"))
        << all.toStdString();
    EXPECT_TRUE(texts.contains("No restart needed")) << all.toStdString();
    EXPECT_TRUE(all.contains("Skip for Now creates nothing and leaves your sound server as it is")) << all.toStdString();
    EXPECT_TRUE(all.contains("Choose Create Cable: Vorlix creates the audio cable")) << all.toStdString();
  }
  struct Case {
    const char* button;
    const char* confirm;  // the confirmation's answer, none when it is not shown
    std::vector<std::string> setup;
    bool flag;
    int result;
  } cases[] = {
      {"Create Cable", "Create Cable", {"setup wasapi"}, true, QDialog::Accepted},
      {"Create Cable", "Cancel", {}, false, QDialog::Rejected},
      {"Skip for Now", nullptr, {}, true, QDialog::Accepted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " / " + (c.confirm ? c.confirm : "-"));
    fs::remove(appdir / MARKER);
    log.clear();
    const auto calls_before = setup_calls().size();
    VbAudioSetupDialog dlg(appdir);
    QString consent;
    if (c.confirm)
      on_modal(is_confirmation, [&, c](QWidget* w) {
        consent = static_cast<onboarding_ui::GlassDialog*>(w)->subtitle_lbl->text();
        button_named(w, QString::fromUtf8(c.confirm))->click();
      });
    QTimer::singleShot(0, &dlg, [&] {
      button_named(&dlg, QString::fromUtf8(c.button))->click();
      if (dlg.isVisible()) dlg.reject();  // back after a cancel
    });
    EXPECT_EQ(dlg.exec(), c.result);
    const auto calls = setup_calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(calls_before), calls.end()), c.setup);
    EXPECT_EQ(flag(), c.flag);
    EXPECT_EQ(log, c.setup.empty() ? std::vector<std::string>{} : std::vector<std::string>{"reconnect 2"});
    if (c.confirm) {
      EXPECT_TRUE(consent.contains("your computer does not restart")) << consent.toStdString();
      EXPECT_TRUE(consent.contains("vorlix --remove-cables")) << consent.toStdString();
    }
  }
}

// The consent names every playback and recording device the setup makes and says which one
// the chat takes as its microphone, and how to take it all away again.
TEST_F(SetupDialogTest, TheConsentNamesBothSidesOfEachCableAndTheWayBack) {
  for (const char* method : {"wasapi", "ab"}) {
    SCOPED_TRACE(method);
    const auto confirm = restart_confirmation(nullptr, method, cables->plan(method));
    const QString text = confirm->subtitle_lbl->text();
    for (const auto& c : vc::cables_for(method)) {
      EXPECT_TRUE(text.contains(QString::fromStdString("the playback device “" + c.input_name + "”")))
          << text.toStdString();
      EXPECT_TRUE(text.contains(QString::fromStdString("the recording device “" + c.output_name + "”")))
          << text.toStdString();
    }
    EXPECT_TRUE(text.contains(QString::fromStdString("the recording device “" + vc::CABLE_OUTPUT +
                                                     "”, which your chat program uses as its microphone")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("run “vorlix --remove-cables” in a terminal")) << text.toStdString();
    EXPECT_FALSE(text.contains("README")) << text.toStdString();
  }
}

// On a server that has some of the cables already the confirmation creates only the rest and
// says which devices it keeps: Clean Voice after Quick Start keeps the first cable, and a
// server with both cables creates none.
TEST_F(SetupDialogTest, TheConsentSaysWhatItCreatesAndWhatItKeeps) {
  auto status = [](bool base, bool second, bool loopback) {
    vc::CableStatus st;
    st.server_reachable = true;
    st.sinks = {{vc::SINK_CABLE, base}, {vc::SINK_CABLE_B, second}};
    st.sources = {{vc::SOURCE_CABLE, base}, {vc::SOURCE_CABLE_B, second}};
    st.listen_loopback = loopback;
    return st;
  };
  const QString base_in = QString::fromStdString("“" + vc::CABLE_INPUT + "”");
  const QString b_in = QString::fromStdString("“" + vc::CABLE_B_INPUT + "”");
  const struct {
    const char* what;
    vc::CableStatus there;
    const char* lead;           // the confirmation's first sentence
    bool creates_base, creates_second, keeps, adds_loopback;
  } cases[] = {
      {"nothing there", status(false, false, false), "Vorlix will create the audio cables and restart", true, true,
       false, true},
      {"the first cable there", status(true, false, false),
       "Vorlix will create what is missing of the audio cables and restart", false, true, true, true},
      {"both there", status(true, true, true), "Vorlix will restart its audio connection.", false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto confirm = restart_confirmation(nullptr, "ab", cables->plan("ab"), c.there);
    const QString text = confirm->subtitle_lbl->text();
    EXPECT_TRUE(text.startsWith(c.lead)) << text.toStdString();
    EXPECT_EQ(text.contains("the playback device " + base_in), c.creates_base) << text.toStdString();
    EXPECT_EQ(text.contains("the playback device " + b_in), c.creates_second) << text.toStdString();
    EXPECT_EQ(text.contains("It keeps " + base_in), c.keeps) << text.toStdString();
    EXPECT_EQ(text.contains("a loopback that plays the second cable"), c.adds_loopback) << text.toStdString();
    EXPECT_FALSE(c.keeps && !c.creates_base && text.contains("create on your sound server " + base_in));
    EXPECT_TRUE(text.contains("run “vorlix --remove-cables” in a terminal")) << text.toStdString();
  }
}

// The guide that ships with the program is the README's cable section, with the way back.
TEST(CableGuide, TheBuiltInGuideIsTheReadmesCableSection) {
  const QString md = cable_guide_dialog::guide_markdown();
  EXPECT_TRUE(md.startsWith("## Virtual cables")) << md.left(80).toStdString();
  EXPECT_FALSE(md.contains("\n## ")) << "the next section leaked in";
  EXPECT_TRUE(md.contains("vorlix --remove-cables"));
  EXPECT_TRUE(md.contains("CABLE Output (VB-Audio Virtual"));
  // The methods by the names the window gives them.
  EXPECT_TRUE(md.contains("\"Clean Voice\" method"));
  EXPECT_FALSE(md.contains("\"ab\"")) << "a method name the user never sees";
  cable_guide_dialog::CableGuideDialog sheet;
  ASSERT_NE(sheet.text, nullptr);
  EXPECT_EQ(sheet.text->textFormat(), Qt::MarkdownText);
  EXPECT_EQ(sheet.text->text(), md);
  auto* close = sheet.findChild<QPushButton*>("close");
  ASSERT_NE(close, nullptr);
  QTimer::singleShot(0, close, &QPushButton::click);
  EXPECT_EQ(sheet.exec(), QDialog::Accepted);
}

}  // namespace
}  // namespace vorlix::vb_audio_setup_dialog
