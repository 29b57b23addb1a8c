// The audio setup pages over a main window with a hand-made device list: the method page's
// preselection and store, the device page's columns, Back, closing, saving and its console
// line, and the page as the Info menu opens it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTest>
#include <QTimer>

#include "kit/support/kit_support.h"
#include "kit/support/tool_tip_text.h"
#include "app/config.h"
#include "app/support/files.h"
#include "dialogs/audio_setup/audio_setup_wizard.h"
#include "engine/audio_method.h"
#include "kit/popup_kit.h"
#include "host/audio_devices.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

namespace vorlix::audio_setup_wizard {
namespace {

using vorlix_gui_qt::AudioDevice;
using vorlix_gui_qt::MainWindow;
using vorlix_gui_qt::MainWindowTestAccess;

// Hands each new modal window to the next step, from the event loop.
struct Script {
  // Used up from the front, one step for each new window. When none are left, further windows stay
  // unanswered.
  std::deque<std::function<void(QWidget*)>> steps;
  // Holds class names in the order in which the windows appeared. Its size tells how many steps
  // were handed out.
  QStringList seen;
  QTimer poll;
  explicit Script(std::deque<std::function<void(QWidget*)>> s) : steps(std::move(s)) {
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      // The "answered" mark is set on the window itself, so a window that stays open over several
      // polls uses up one step only. The same page type opened again is a new object without the
      // mark and gets the next step.
      if (!w || !w->isVisible() || w->property("answered").toBool() || steps.empty()) return;
      w->setProperty("answered", true);
      seen << w->metaObject()->className();
      auto step = steps.front();
      // Removed before the step runs, and `step` is a copy. If the step opens another window, the
      // poll already finds the right follower at the front.
      steps.pop_front();
      // The step runs as an event of its own, after the poll's handler has returned. With `w` as
      // context it is dropped if the window is deleted first.
      QTimer::singleShot(0, w, [step, w] { step(w); });
    });
    poll.start();
  }
};

// The two helpers differ only in the last two numbers: 2, 0 makes an input and 0, 2 an output.
AudioDevice in(const std::string& name) { return AudioDevice{0, name, paALSA, 2, 0}; }
AudioDevice out(const std::string& name) { return AudioDevice{0, name, paALSA, 0, 2}; }

class AudioSetupTest : public ::testing::Test {
 protected:
  // Every test begins with "wasapi" stored and both device names empty, which the pages show as
  // Auto. The table includes a cable in each direction, so a test can see that they are not
  // offered.
  void SetUp() override {
    audio_method::set_method("wasapi");
    w.cfg->set("input_device_name", "");
    w.cfg->set("output_device_name", "");
    table->set_devices({in("Microphone (USB Mic)"), out("Headphones (USB Audio)"), out("Speakers (HDMI)"),
                        out("CABLE Input (VB-Audio Virtual Cable)"), in("CABLE Output (VB-Audio Virtual Cable)")});
    MainWindowTestAccess::audio_devices(w) = table;
    // The console belongs to the window as its Qt child, so it is deleted with it.
    MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
  }
  QStringList lines() const {
    QStringList out;
    // Drops the first 11 characters of each console line, which stand before the message, so tests
    // can compare from "[SETUP]" on. Empty lines are skipped.
    for (QTextBlock b = MainWindowTestAccess::console(w)->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) out << b.text().mid(11);
    return out;
  }
  std::string setting(const char* key) { return w.cfg->get(key, "").get<std::string>(); }

  // Declared before `table` and so destroyed after it. The window holds a share of its own from
  // SetUp, which keeps the table alive until then.
  MainWindow w;
  std::shared_ptr<vorlix_gui_qt::TableAudioDevices> table = std::make_shared<vorlix_gui_qt::TableAudioDevices>();
};

QString checked(const std::vector<std::pair<QString, vorlix::kit::OptionCard*>>& cards) {
  QString out = "<none>";
  for (const auto& [key, card] : cards)
    if (card->isChecked()) out = key;
  return out;
}

TEST_F(AudioSetupTest, MethodPagePreselectsTheStoredMethodAndCannotBeDismissed) {
  for (const char* stored : {"wasapi", "ab"}) {
    audio_method::set_method(stored);
    // No parent, and step 3 of 5 for the step display. Nothing is clicked yet, so the checked card
    // can only come from the stored method.
    MethodDialog page(nullptr, std::make_pair(3, 5));
    EXPECT_EQ(checked(page._cards), stored);
    EXPECT_EQ(page.chosen_method(), stored);
  }
  MethodDialog page(nullptr, std::make_pair(3, 5));
  EXPECT_EQ(page.findChildren<onboarding_ui::CloseX*>().size(), 0u);
  page.show();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent straight to the page, so the result does not depend on which window has the keyboard
  // focus.
  QApplication::sendEvent(&page, &esc);
  // close() asks the page through its close event, as a window manager would. The page has to
  // refuse it and stay visible.
  page.close();
  EXPECT_TRUE(page.isVisible());
  QStringList buttons;
  for (QPushButton* b : page.findChildren<QPushButton*>()) buttons << b->text();
  EXPECT_FALSE(buttons.contains("Cancel"));
  // The loop above left "ab" stored, so this page opened with "ab" checked. Reading "wasapi" after
  // Continue therefore proves that the pick was stored, not the preselection.
  page._pick("wasapi");
  EXPECT_EQ(checked(page._cards), "wasapi");
  page.cont->click();
  EXPECT_EQ(page.result(), QDialog::Accepted);
  EXPECT_EQ(audio_method::get_method(), "wasapi");
}

TEST_F(AudioSetupTest, AMethodThatCannotBeStoredIsReportedAndThePageStillCloses) {
  MethodDialog page(nullptr, std::make_pair(3, 5));
  page.show();
  page._pick("ab");
  // The store's folder is a file: no key can be created.
  const std::string blocked = (std::filesystem::temp_directory_path() / "vorlix_method_blocked").string();
  // The registry path then leads through a plain file, a/registry.json with `a` no folder, so
  // creating the store fails whatever the permissions are.
  testing::put(blocked, "a file, not a folder");
  ::setenv("VORLIX_REGISTRY_FILE", (blocked + "/registry.json").c_str(), 1);
  QStringList said;
  // Has to be in place before Continue is clicked, because the notice blocks inside that click
  // until its button is pressed. The labels are read first, while the notice still exists.
  Script s({[&](QWidget* p) {
    for (QLabel* l : p->findChildren<QLabel*>()) said << l->text();
    qobject_cast<popup_kit::NoticeDialog*>(p)->buttons.back()->click();
  }});
  ::testing::internal::CaptureStdout();
  page.cont->click();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("VORLIX_REGISTRY_FILE");
  std::filesystem::remove(blocked);
  EXPECT_EQ(s.seen, QStringList({"vorlix::popup_kit::NoticeDialog"}));
  // The notice names the method that remains: SetUp stored "wasapi", and the failed write of "ab"
  // left it so.
  EXPECT_TRUE(said.join(' ').contains("Quick Start stays in force")) << said.join('|').toStdString();
  EXPECT_NE(out.find("[SETUP] Could not save the audio method 'ab'"), std::string::npos) << out;
  // The page was accepted although nothing was stored. It cannot be dismissed, so staying open
  // would leave the user stuck.
  EXPECT_EQ(page.result(), QDialog::Accepted);
}

TEST_F(AudioSetupTest, DeviceColumnsShowAutoFirstPlainNamesAndTheNoteWhenEmpty) {
  DevicesDialog page(nullptr, {"Headphones", "<b>Bold</b> " + QString(300, 'x')}, {}, "Auto: Headphones",
                     "Auto (system default)", "Unplugged Thing", "", std::nullopt, false);
  // Two listed devices plus the Auto card in front, whose key is the empty string.
  ASSERT_EQ(page._out->_cards.size(), 3u);
  EXPECT_EQ(page._out->_cards[0].first, "");
  EXPECT_EQ(checked(page._out->_cards), "");  // a saved name no longer listed: Auto
  // An empty device list still leaves the Auto card, so there is always something to choose; the
  // note explains why it stands alone.
  EXPECT_EQ(page._in->_cards.size(), 1u);
  bool note = false;
  for (QLabel* l : page._in->findChildren<QLabel*>())
    note = note || l->text() == "No devices found. Vorlix will use your system's default devices.";
  EXPECT_TRUE(note);
  // The marked-up, long name shows literally, cut short, with the whole name as its tip.
  vorlix::kit::OptionCard* odd = page._out->_cards[2].second;
  // The tip's own source must not contain the raw tag, yet the text it shows must be the complete
  // name, all 300 trailing letters included.
  EXPECT_EQ(vorlix::testing::tool_tip_text(odd->toolTip()), "<b>Bold</b> " + QString(300, 'x'));
  EXPECT_FALSE(odd->toolTip().contains("<b>"));
  bool literal = false;
  for (QLabel* l : odd->findChildren<QLabel*>())
    if (l->text().startsWith("<b>Bold</b>")) {
      // Plain text format makes the tags show as characters, and the final U+2026 shows that the
      // name was shortened.
      literal = l->textFormat() == Qt::PlainText && l->text().endsWith(QChar(0x2026));
    }
  EXPECT_TRUE(literal);
  // Opened from the menu: the kicker, no step bar, no Back, "Save".
  EXPECT_EQ(page.kicker_lbl->text(), "AUDIO DEVICES");
  EXPECT_EQ(page.back_btn, nullptr);
  EXPECT_EQ(page.ok_btn->text(), "Save");
  int bars = 0;
  // dynamic_cast recognises the step bar by its C++ type, whatever its object name.
  for (QWidget* c : page.findChildren<QWidget*>()) bars += dynamic_cast<onboarding_ui::detail::StepBar*>(c) != nullptr;
  EXPECT_EQ(bars, 0);
  // The same page within the setup sequence: the pair (4, 5) brings the step kicker, and the last
  // argument brings the Back button.
  DevicesDialog stepped(nullptr, {}, {}, "Auto", "Auto", "", "", std::make_pair(4, 5), true);
  EXPECT_EQ(stepped.kicker_lbl->text(), "SETUP  \u00b7  STEP 4 OF 5");
  EXPECT_EQ(stepped.back_btn->text(), "Back");
}

TEST_F(AudioSetupTest, FirstRunSequenceWithBackThenSave) {
  w.cfg->set("output_device_name", "Speakers (HDMI)");
  QStringList out_names;
  QString preselected_after_back;
  // Four windows are expected: method, devices, method again after Back, devices again. Each cast
  // relies on that order.
  Script s({[](QWidget* p) {
              auto* m = qobject_cast<MethodDialog*>(p);
              m->_pick("ab");
              m->cont->click();
            },
            [&](QWidget* p) {
              auto* d = qobject_cast<DevicesDialog*>(p);
              // Collected on the first visit. The expected list has Auto and the two real outputs,
              // without "CABLE Input (VB-Audio Virtual Cable)".
              for (const auto& [k, c] : d->_out->_cards) out_names << k;
              EXPECT_EQ(checked(d->_out->_cards), "Speakers (HDMI)");
              // This pick is made only to be lost. Back has to discard it, so the second visit
              // shows "Speakers (HDMI)" again and that name is what ends up saved.
              d->_out->_pick("Headphones (USB Audio)");
              d->back_btn->click();
            },
            [&](QWidget* p) {
              auto* m = qobject_cast<MethodDialog*>(p);
              // Continue on the first method page had already stored "ab", so going back finds it
              // checked in place of the initial "wasapi".
              preselected_after_back = checked(m->_cards);
              m->cont->click();  // Continue without a click: the preselection is stored
            },
            [&](QWidget* p) {
              auto* d = qobject_cast<DevicesDialog*>(p);
              EXPECT_EQ(checked(d->_out->_cards), "Speakers (HDMI)");  // the Back visit saved nothing
              EXPECT_EQ(d->ok_btn->text(), "Continue");
              d->_in->_pick("Microphone (USB Mic)");
              d->ok_btn->click();
            }});
  EXPECT_TRUE(run_first_run_audio_setup(w));
  EXPECT_EQ(s.seen.size(), 4);
  EXPECT_EQ(out_names, QStringList({"", "Headphones (USB Audio)", "Speakers (HDMI)"}));
  EXPECT_EQ(preselected_after_back, "ab");
  EXPECT_EQ(audio_method::get_method(), "ab");
  EXPECT_EQ(setting("output_device_name"), "Speakers (HDMI)");
  EXPECT_EQ(setting("input_device_name"), "Microphone (USB Mic)");
  EXPECT_TRUE(lines().contains("[SETUP] Headphones: Speakers (HDMI) | Microphone: Microphone (USB Mic)"));
}

TEST_F(AudioSetupTest, ClosingTheDevicePageSavesNothingAndStillEndsTrue) {
  w.cfg->set("input_device_name", "Microphone (USB Mic)");
  QPushButton method_btn;
  // Lends a local button to the window, whose member outlives this test body. The pointer is
  // cleared at the end so that the window never holds the address of a destroyed button.
  w._audio_method_btn = &method_btn;
  Script s({[](QWidget* p) { qobject_cast<MethodDialog*>(p)->cont->click(); },
            [](QWidget* p) {
              auto* d = qobject_cast<DevicesDialog*>(p);
              // A changed choice makes the check meaningful: had the page saved on closing, the
              // microphone name would now be empty.
              d->_in->_pick("");
              d->reject();  // the close cross and Escape
            }});
  // Closing the device page counts as finishing the setup, with the old device settings kept.
  EXPECT_TRUE(run_first_run_audio_setup(w));
  EXPECT_EQ(setting("input_device_name"), "Microphone (USB Mic)");
  EXPECT_EQ(method_btn.text(), audio_method::is_ab() ? "Clean Voice" : "Quick Start");
  // The button began without a text, so any text on it was set by the run.
  EXPECT_FALSE(method_btn.text().isEmpty());
  w._audio_method_btn = nullptr;
}

TEST_F(AudioSetupTest, MenuPageSavesAutoForBoth) {
  // This name is not in the device table, so the page falls back to Auto. Saving then replaces the
  // old name with an empty string, though nobody picked anything.
  w.cfg->set("output_device_name", "Gone Headset");
  Script s({[](QWidget* p) {
    auto* d = qobject_cast<DevicesDialog*>(p);
    EXPECT_EQ(d->parentWidget(), nullptr);
    d->ok_btn->click();
  }});
  // An explicit null parent, unlike the default, which is the main window. "next" is the result
  // for a saved page and "cancel" for a rejected one.
  EXPECT_EQ(run_devices(w, std::nullopt, false, static_cast<QWidget*>(nullptr)), "next");
  EXPECT_EQ(setting("output_device_name"), "");
  EXPECT_EQ(setting("input_device_name"), "");
  EXPECT_TRUE(lines().contains("[SETUP] Headphones: Auto | Microphone: Auto"));
  // With the window as parent (the default).
  Script s2({[&](QWidget* p) {
    EXPECT_EQ(p->parentWidget(), &w);
    qobject_cast<QDialog*>(p)->reject();
  }});
  EXPECT_EQ(run_devices(w), "cancel");
}

// The page follows the sound server while it is open: a headset that comes is listed, a
// choice stays while its device is there, and falls to Auto when it goes.
TEST_F(AudioSetupTest, DevicePageFollowsTheServersDevices) {
  vorlix_gui_qt::ServerDevices server;
  server.devices = {out("Built-in Audio Analog Stereo"), in("Built-in Audio Analog Stereo")};
  // The defaults are positions in `devices`: 0 is the output and 1 the input of the same name.
  server.default_output = 0;
  server.default_input = 1;
  table->set_server_devices(server);
  // Run after the server list is set, so that the window takes up these devices before the page
  // opens.
  w._init_devices();
  QStringList before, added, after;
  QString kept, fell;
  auto keys = [](const detail::DeviceColumn* c) {
    QStringList k;
    for (const auto& [key, card] : c->_cards) k << key;
    return k;
  };
  Script s({[&](QWidget* p) {
    auto* d = qobject_cast<DevicesDialog*>(p);
    before = keys(d->_out);
    d->_out->_pick("Built-in Audio Analog Stereo");
    vorlix_gui_qt::ServerDevices more = server;
    // Inserting at the front moves the old entries up by one, so the defaults change from 0 and 1
    // to 1 and 2 to keep naming the same devices.
    more.devices.insert(more.devices.begin(), out("Arctis Nova 7 (USB) \u00fc"));
    more.default_output = 1;
    more.default_input = 2;
    table->set_server_devices(more);
    table->notify_change();
    // The page updates some time after the notification, so the test keeps the event loop running
    // for up to two seconds. Three keys are Auto, the new headset and the built-in output.
    EXPECT_TRUE(QTest::qWaitFor([&] { return keys(d->_out).size() == 3; }, 2000));
    added = keys(d->_out);
    kept = d->_out->selected();
    vorlix_gui_qt::ServerDevices fewer;
    // The built-in input stays while the output of the same name goes. The output column must
    // therefore judge by outputs alone, or the choice would wrongly survive.
    fewer.devices = {out("Arctis Nova 7 (USB) \u00fc"), in("Built-in Audio Analog Stereo")};
    fewer.default_output = 0;
    fewer.default_input = 1;
    table->set_server_devices(fewer);
    table->notify_change();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return keys(d->_out).size() == 2 && !keys(d->_out).contains("Built-in Audio Analog Stereo"); }, 2000));
    after = keys(d->_out);
    fell = d->_out->selected();
    d->reject();
  }});
  EXPECT_EQ(run_devices(w), "cancel");
  table->set_server_devices(std::nullopt);
  EXPECT_EQ(before, (QStringList{"", "Built-in Audio Analog Stereo"}));
  // Auto comes first and the rest follow the server's order, so the new headset stands before the
  // device that was there earlier.
  EXPECT_EQ(added, (QStringList{"", QString::fromUtf8("Arctis Nova 7 (USB) \u00fc"), "Built-in Audio Analog Stereo"}));
  EXPECT_EQ(kept, "Built-in Audio Analog Stereo");
  EXPECT_EQ(after, (QStringList{"", QString::fromUtf8("Arctis Nova 7 (USB) \u00fc")}));
  EXPECT_EQ(fell, "");
}

// A device names itself (any local program can make one; a Bluetooth device chooses its own):
// the sound server's defaults named in markup are drawn on the "Auto" cards as their
// characters: no bold, italics or colour of their tags (no red or green pixels), the tags shown.
TEST_F(AudioSetupTest, DefaultDevicesNamedInMarkupAreDrawnAsTheirCharacters) {
  const QString sink = QStringLiteral("<b>BIG</b><font color=red>RED</font>");
  const QString source = QStringLiteral("<i>MIC</i><font color=#00ff00>GREEN</font>");
  vorlix_gui_qt::ServerDevices server;
  server.devices = {out(sink.toStdString()), in(source.toStdString())};
  server.default_output = 0;
  server.default_input = 1;
  table->set_server_devices(server);
  w._init_devices();
  // Pixels of the tags' colours: the page's own are white, greys and its green accent
  // (57, 255, 20), whose red stays above 40 wherever its green is bright.
  const auto coloured = [](const QImage& img, bool red) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        n += red ? c.red() > 140 && c.green() < 90 && c.blue() < 90
                 : c.green() > 200 && c.red() < 30 && c.blue() < 30;
      }
    return n;
  };
  // The starting values match none of the expectations, so a card whose "Auto: " label is never
  // found fails instead of passing unseen.
  struct Seen {
    QString title;
    Qt::TextFormat format = Qt::AutoText;
    int red = -1, green = -1;
  } seen[2];
  Script s({[&](QWidget* p) {
    auto* d = qobject_cast<DevicesDialog*>(p);
    for (int k = 0; k < 2; ++k) {
      // Position 0 is the Auto card in either column: k = 0 takes the output side and k = 1 the
      // input side.
      vorlix::kit::OptionCard* card = (k == 0 ? d->_out : d->_in)->_cards.at(0).second;
      for (QLabel* l : card->findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("Auto: "))) {
          seen[k].title = l->text();
          seen[k].format = l->textFormat();
        }
      // Painted over a dark grey that neither colour test counts, so the background adds nothing
      // to the totals.
      const QImage img = vorlix::testing::render(card, QColor(16, 16, 16));
      seen[k].red = coloured(img, true);
      seen[k].green = coloured(img, false);
    }
    d->reject();
  }});
  EXPECT_EQ(run_devices(w), "cancel");
  table->set_server_devices(std::nullopt);
  EXPECT_EQ(seen[0].title, QStringLiteral("Auto: ") + sink);
  EXPECT_EQ(seen[1].title, QStringLiteral("Auto: ") + source);
  for (const Seen& card : seen) {
    EXPECT_EQ(card.format, Qt::PlainText);
    EXPECT_EQ(card.red, 0);
    EXPECT_EQ(card.green, 0);
  }
  // The probe itself: the same card drawn from markup would show the tags' colours.
  QLabel guessing(sink + source);
  // The label is in no layout, so it has to be given its size by hand before it is painted. Its
  // text format is left at Qt's default, which detects markup by itself.
  guessing.resize(guessing.sizeHint());
  const QImage probe = vorlix::testing::render(&guessing, QColor(16, 16, 16));
  // Without this, the zeros above could also mean that the thresholds never match. More than 20
  // pixels of each colour show that the count does react to drawn tags.
  EXPECT_GT(coloured(probe, true), 20);
  EXPECT_GT(coloured(probe, false), 20);
}

}  // namespace
}  // namespace vorlix::audio_setup_wizard
