// The tab bar and the Home tab's middle column: tabs by index and the Console explanation
// check, the six slider cards with their stored values and pushes, the high microphone-volume
// warning, the two slot keypads and the column's fixed sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>

#include "app/tour_host.h"
#include <QLabel>
#include <QLayout>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "app/config.h"
#include "app/support/files.h"
#include "kit/notice_dialog.h"
#include "main_window/controls/auto_trim_button.h"
#include "kit/engine_toggle_switch.h"
#include "main_window/controls/slanted_tab_button.h"
#include "main_window/controls/slider_card.h"
#include "main_window/controls/slot_btn.h"
#include "kit/glass_dialog.h"
#include "main_window/glass/panel.h"
#include "main_window/main_window.h"
#include "platform/registry.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;
namespace registry = vorlix::platform::registry;
namespace popup_kit = vorlix::popup_kit;
using json = vorlix::common::json;

namespace {

// Shared by suppress(), which writes under this key, and mic_vol_high(), which reads it. It has to
// be the path the window uses, or the suppression tests would pass by the window's fallback.
const char* kSuppress = "SOFTWARE\\Vorlix\\SuppressWarnings";

// The settings lie under APPDATA and the registry is a JSON file under XDG_CONFIG_HOME, so
// removing the two files clears both stores. Both variables must be set before the tests run, as
// the result of getenv goes straight into the path.
fs::path config_file() { return fs::path(std::getenv("APPDATA")) / "Vorlix" / "config.json"; }
fs::path registry_file() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "Vorlix" / "registry.json"; }

// The window with the operations of other areas replaced by recorders.
class ProbeWindow : public MainWindow {
 public:
  int console_info = 0;
  // Key and value of each push in the order they came; a test clears the list to count the pushes
  // of a single change.
  std::vector<std::pair<std::string, json>> pushes;
  std::vector<int> fav_clicks, trim_clicks;
  // Counts of the two calls the window makes by itself shortly after it is built; the keypad test
  // waits for one of each.
  int fav_looks = 0, fav_monitor = 0;
  std::function<void()> upload;

  void _show_console_info_dialog() override { ++console_info; }
  // Stores the value as the real push does, so the tests see what lands in the settings.
  void _update_engine_config(const std::string& key, const json& value) override {
    // The base class is not called, so no engine is involved: the value is recorded and put into
    // the window's own settings.
    pushes.emplace_back(key, value);
    cfg->set(key, value);
  }
  void _on_fav_slot_clicked(int slot) override { fav_clicks.push_back(slot); }
  void _open_trim_editor(int slot) override { trim_clicks.push_back(slot); }
  void _update_fav_buttons() override { ++fav_looks; }
  void _start_fav_monitor() override { ++fav_monitor; }
  void _show_upload_custom_audio_dialog() override {
    if (upload) upload();
  }
};

// Settings and registry are files that every window in these tests reads, so both are cleared
// around each test. store() and suppress() belong before the window is made, while the cases of a
// loop call clear() again to drop what the previous case left.
class HomeTabsTest : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    std::error_code ec;
    fs::remove(config_file(), ec);
    fs::remove(registry_file(), ec);
    // The directory is made again so that store() has a place to write in.
    fs::create_directories(config_file().parent_path(), ec);
  }
  // Replaces the whole file: a key that is not passed counts as absent, and the window falls back
  // to its default for it.
  static void store(const json& settings) { vorlix::testing::put(config_file(), settings.dump(2)); }
  // A fatal gtest check needs a function that returns void. If it fails it leaves this helper, not
  // the test that called it.
  static void suppress(const std::string& name, const registry::Value& v) {
    ASSERT_TRUE(registry::create_key(kSuppress)->set_value(name, v).ok());
  }
};

// Answers every modal notice that opens, one after the other, by `act`; counts them.
class NoticeAnswerer {
 public:
  // A notice runs its own event loop inside the call that opened it, so the test's next line is
  // not reached until someone answers. This timer keeps firing in that inner loop. The object must
  // therefore exist before the value that may raise a notice is set.
  explicit NoticeAnswerer(std::function<void(popup_kit::NoticeDialog*)> act) : act_(std::move(act)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* dlg = qobject_cast<popup_kit::NoticeDialog*>(QApplication::activeModalWidget());
      if (!dlg || !dlg->isVisible() || dlg == last_) return;
      // Remembered before `act_` runs, so a later poll that meets the same dialog, for instance
      // while it is still closing, neither counts nor answers it twice.
      last_ = dlg;
      ++count;
      titles.push_back(dlg->windowTitle());
      act_(dlg);
    });
    poll_.start(5);
  }
  int count = 0;
  QStringList titles;

 private:
  std::function<void(popup_kit::NoticeDialog*)> act_;
  QTimer poll_;
  // Becomes null when the dialog is destroyed, so a later notice that happens to get the same
  // address still counts as a new one.
  QPointer<popup_kit::NoticeDialog> last_;
};

// The settings file as stored, without the two keys that the Settings page writes back.
json stored_settings() {
  // Parsed before it is compared, so the layout of the file plays no part, only keys and values.
  json j = json::parse(vorlix::testing::slurp(config_file()));
  j.erase("capture_notification");
  j.erase("profile_switch_sound");
  return j;
}

// The box has to be ticked before the click, because the click closes the dialog. The check box is
// looked up only when a tick is wanted.
void answer_warning(popup_kit::NoticeDialog* dlg, bool tick) {
  if (tick) dlg->findChild<GlassCheckBox*>()->setChecked(true);
  dlg->buttons.front()->click();
}

// Any failed query reads as nullopt, a missing key as well as a missing value. That lets a test
// tell "nothing written" from a stored 0.
std::optional<registry::Value> mic_vol_high() {
  const auto q = registry::query_value(kSuppress, "MicVolHigh");
  if (!q.ok()) return std::nullopt;
  return q.value;
}

}  // namespace

TEST_F(HomeTabsTest, TabsStartOnHomeAndSwitchByClickAndIndex) {
  ProbeWindow w;
  ASSERT_EQ(MainWindowTestAccess::tab_buttons(w).size(), 3u);
  ASSERT_EQ(MainWindowTestAccess::tab_stack(w)->count(), 3);
  EXPECT_EQ(MainWindowTestAccess::tab_stack(w)->currentIndex(), 0);
  EXPECT_EQ(MainWindowTestAccess::tab_buttons(w)[0]->text(), "Home");
  EXPECT_EQ(MainWindowTestAccess::tab_buttons(w)[1]->text(), "Settings");
  EXPECT_EQ(MainWindowTestAccess::tab_buttons(w)[2]->text(), "Console");
  // Reads all three flags anew at each call. Comparing the whole list shows that the old tab was
  // switched off as well as the new one on.
  auto active = [&] {
    std::vector<bool> a;
    for (auto* b : MainWindowTestAccess::tab_buttons(w)) a.push_back(b->is_active);
    return a;
  };
  EXPECT_EQ(active(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(w.console_info, 0);
  EXPECT_EQ(MainWindowTestAccess::widget_registry(w).get("tour_tabs"), MainWindowTestAccess::tour_tabs(w));
  EXPECT_EQ(w.tour_target("tour_tabs").value(), MainWindowTestAccess::tour_tabs(w));
  // A name that was not entered gives an empty result, not a null widget inside a result.
  EXPECT_FALSE(w.tour_target("tour_nothing"));
  EXPECT_EQ(w.tour_tab_buttons(), (std::vector<QWidget*>{MainWindowTestAccess::tab_buttons(w).begin(),
                                                         MainWindowTestAccess::tab_buttons(w).end()}));
  EXPECT_EQ(MainWindowTestAccess::tour_tabs(w)->objectName(), "tour_tabs");

  // Each click goes to another tab than the current one, and the Console tab, index 2, comes up
  // once; hence the one explanation counted after the loop.
  for (int i : {1, 2, 0, 1}) {
    MainWindowTestAccess::tab_buttons(w)[i]->click();
    EXPECT_EQ(MainWindowTestAccess::tab_stack(w)->currentIndex(), i);
    std::vector<bool> want(3, false);
    want[i] = true;
    EXPECT_EQ(active(), want);
  }
  EXPECT_EQ(w.console_info, 1);
  MainWindowTestAccess::tab_buttons(w)[2]->click();
  MainWindowTestAccess::tab_buttons(w)[2]->click();  // the Console tab again repeats the check
  // 1 from the loop plus 2 clicks on Console, the second of them while Console was already shown.
  EXPECT_EQ(w.console_info, 3);
  MainWindowTestAccess::_switch_tab(w, 0);
  MainWindowTestAccess::_switch_tab(w, 2);  // from code, as the tour does
  EXPECT_EQ(MainWindowTestAccess::tab_stack(w)->currentIndex(), 2);
  // The switch to Home adds nothing and the one to Console adds 1, so code and clicks go through
  // the same check.
  EXPECT_EQ(w.console_info, 4);
}

TEST_F(HomeTabsTest, ConsoleExplanationFollowsRegistryThenSetting) {
  struct Case {
    const char* name;
    // nullopt means suppress() is not called, and after clear() the registry key itself is
    // missing. That differs from a key whose value is 0.
    std::optional<registry::Value> console_info;
    std::optional<bool> setting;
    bool shown;
  };
  // If the registry has the key, its value alone decides: the number 1 silences, while 0 or the
  // text "1" shows the explanation even with the setting true. The setting counts only when the
  // key is missing, and there an absent setting means not yet shown.
  const std::vector<Case> cases = {
      {"value 1", registry::Value::dword(1), false, false},
      {"value 1, setting absent", registry::Value::dword(1), std::nullopt, false},
      {"value 0, setting true", registry::Value::dword(0), true, true},
      {"text 1 is not the number 1", registry::Value::sz("1"), true, true},
      {"key missing, setting true", std::nullopt, true, false},
      {"key missing, setting false", std::nullopt, false, true},
      {"key missing, setting absent", std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    if (c.console_info) suppress("Console_Info", *c.console_info);
    if (c.setting) store({{"console_info_shown", *c.setting}});
    ProbeWindow w;
    MainWindowTestAccess::_switch_tab(w, 2);
    EXPECT_EQ(w.console_info, c.shown ? 1 : 0);
  }
}

TEST_F(HomeTabsTest, StoredValuesShowWithoutWritingOrWarning) {
  // 3.0 lies above the warning's limit of 2.0 on purpose, so the test can tell loading a value
  // from moving the slider.
  store({{"mic_volume", 3.0}, {"pitch_down", 6}, {"speed_multiplier", 1.3}, {"record_length", 12}});
  const json before = stored_settings();
  NoticeAnswerer answer([](popup_kit::NoticeDialog* d) { d->reject(); });
  ProbeWindow w;
  // Longer than the answerer's 5 ms poll, so a notice raised by the loading would have been seen
  // and counted by now.
  QTest::qWait(20);
  EXPECT_EQ(answer.count, 0);
  EXPECT_TRUE(w.pushes.empty());
  EXPECT_EQ(stored_settings(), before);
  EXPECT_FALSE(MainWindowTestAccess::_mic_vol_warning_triggered(w));

  // The microphone and speed sliders count in tenths: 3.0 is position 30 and 1.3 is 13. Pitch and
  // record length use the number itself.
  EXPECT_EQ(w.vol_mic_slider->value(), 30);
  EXPECT_EQ(w.mic_vol_card->value_label->text(), "3.0x");
  EXPECT_EQ(w.pitch_down_slider->value(), 6);
  EXPECT_EQ(w.pitch_down_card->value_label->text(), "6 st");
  EXPECT_EQ(w.speed_slider->value(), 13);
  EXPECT_EQ(w.play_speed_card->value_label->text(), "1.3x");
  EXPECT_EQ(w.rec_dur_card->value_label->text(), "12 sec");
  // Not among the stored keys, so this is the built-in default.
  EXPECT_EQ(w.vol_replay_slider->value(), 100);
  EXPECT_EQ(w.replay_vol_card->value_label->text(), "100%");

  w.speed_slider->setValue(14);
  EXPECT_EQ(w.play_speed_card->value_label->text(), "1.4x");
  // The comparison is exact. 14 / 10.0 is the double 1.4, while 14 * 0.1 comes out slightly above
  // it and would fail here.
  EXPECT_EQ(w.cfg->get("speed_multiplier"), json(1.4));
  w.pitch_down_slider->setValue(7);
  EXPECT_EQ(w.cfg->get("pitch_down"), json(7));

  // Each card is linked both ways, and none of the six takes focus.
  for (AudioWaveSlider* s : {w.rec_dur_slider, w.speed_slider, w.pitch_down_slider, w.pitch_up_slider,
                             w.vol_replay_slider, w.vol_mic_slider}) {
    ASSERT_NE(card_of(s), nullptr);
    EXPECT_EQ(card_of(s)->slider, s);
    // Without focus a slider gets no arrow keys, so typing in the window cannot move a value.
    EXPECT_EQ(s->focusPolicy(), Qt::NoFocus);
  }
}

TEST_F(HomeTabsTest, EverySliderPushesItsKeyAndValue) {
  ProbeWindow w;
  struct Case {
    AudioWaveSlider* slider;
    int value;
    const char* key;
    json pushed;
  };
  // Each value has to differ from where its slider starts, as setting the same value again is no
  // change and pushes nothing. Speed and microphone push tenths, 25 as 2.5 and 15 as 1.5, the
  // other four the position itself. 15 also stays below the warning, which would block setValue()
  // with nobody to answer it.
  const std::vector<Case> cases = {
      {w.rec_dur_slider, 10, "record_length", 10},  {w.speed_slider, 25, "speed_multiplier", 2.5},
      {w.pitch_down_slider, 9, "pitch_down", 9},    {w.pitch_up_slider, 11, "pitch_up", 11},
      {w.vol_replay_slider, 150, "replay_volume", 150}, {w.vol_mic_slider, 15, "mic_volume", 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    w.pushes.clear();
    c.slider->setValue(c.value);
    ASSERT_EQ(w.pushes.size(), 1u);
    EXPECT_EQ(w.pushes[0].first, c.key);
    EXPECT_EQ(w.pushes[0].second, c.pushed);
  }
  // The sliders hold their ranges.
  EXPECT_EQ(std::make_pair(w.rec_dur_slider->minimum(), w.rec_dur_slider->maximum()), std::make_pair(1, 30));
  // In tenths, so the speed runs from 0.1 to 10.0; the microphone below has the same range.
  EXPECT_EQ(std::make_pair(w.speed_slider->minimum(), w.speed_slider->maximum()), std::make_pair(1, 100));
  EXPECT_EQ(std::make_pair(w.pitch_down_slider->minimum(), w.pitch_down_slider->maximum()), std::make_pair(1, 25));
  EXPECT_EQ(std::make_pair(w.vol_replay_slider->minimum(), w.vol_replay_slider->maximum()), std::make_pair(10, 200));
  EXPECT_EQ(std::make_pair(w.vol_mic_slider->minimum(), w.vol_mic_slider->maximum()), std::make_pair(1, 100));
}

// Stored values no slider can show are held to the slider when the store reads them: the
// slider, its label, the store (and so the engine) then agree.
TEST_F(HomeTabsTest, BadStoredValuesAreHeldToTheSliders) {
  struct Case {
    const char* name;
    json record_length;
    json mic_volume;
    int rec_slider;
    QString rec_label;
    int mic_slider;
    QString mic_label;
    json stored_rec, stored_mic;
  };
  // Text, null and truth values are no numbers and give the defaults, 3 s and 1.0x; `true` is not
  // read as 1. Numbers are rounded to a step and held to the range: 0.27 is 2.7 tenths, so
  // position 3 and 0.3, while 1e12 ends at 30 and 10.0.
  const std::vector<Case> cases = {
      {"text", "abc", "loud", 3, "3 sec", 10, "1.0x", 3, 1.0},
      {"null", nullptr, nullptr, 3, "3 sec", 10, "1.0x", 3, 1.0},
      {"huge", 1e12, 1e12, 30, "30 sec", 100, "10.0x", 30, 10.0},
      // Between two steps: the nearest, in the slider, its label and the store alike.
      {"fraction", 2.7, 0.27, 3, "3 sec", 3, "0.3x", 3, 0.3},
      {"fraction below", 2.4, 0.05, 2, "2 sec", 1, "0.1x", 2, 0.1},
      {"truth value", true, false, 3, "3 sec", 10, "1.0x", 3, 1.0},
      {"below", -4, -5, 1, "1 sec", 1, "0.1x", 1, 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    store({{"record_length", c.record_length}, {"mic_volume", c.mic_volume}});
    ProbeWindow w;
    EXPECT_EQ(w.rec_dur_slider->value(), c.rec_slider);
    EXPECT_EQ(w.rec_dur_card->value_label->text(), c.rec_label);
    EXPECT_EQ(w.vol_mic_slider->value(), c.mic_slider);
    EXPECT_EQ(w.mic_vol_card->value_label->text(), c.mic_label);
    // The corrected values are in the store although nothing was pushed, so the window did not
    // repair them through its sliders.
    EXPECT_TRUE(w.pushes.empty());
    EXPECT_EQ(w.cfg->get("record_length"), c.stored_rec);
    EXPECT_EQ(w.cfg->get("mic_volume"), c.stored_mic);
  }
}

TEST_F(HomeTabsTest, WarningOpensOncePerStretchAboveTwo) {
  store({{"mic_volume", 2.0}});
  NoticeAnswerer answer([](popup_kit::NoticeDialog* d) { answer_warning(d, false); });
  ProbeWindow w;
  ASSERT_EQ(w.vol_mic_slider->value(), 20);
  std::vector<int> after;
  // 2.0 itself does not warn. 21 opens the notice, 25 is still the same stretch, 20 ends it, and
  // 21 opens the second one. Each setValue() returns after its notice is closed, so the count can
  // be read right away.
  for (int v : {20, 21, 25, 20, 21}) {
    w.vol_mic_slider->setValue(v);
    after.push_back(answer.count);
  }
  EXPECT_EQ(after, (std::vector<int>{0, 1, 1, 1, 2}));
  EXPECT_EQ(answer.titles.value(0), "High Volume Warning");
  // The value stays stored, and no tick writes nothing.
  EXPECT_EQ(w.cfg->get("mic_volume"), json(2.1));
  EXPECT_FALSE(mic_vol_high());
}

TEST_F(HomeTabsTest, WarningSuppressionByStoredValue) {
  struct Case {
    const char* name;
    std::optional<registry::Value> value;
    bool warns;
  };
  // Any text with characters in it silences the warning, even "0", while the number 0 does not.
  // This is looser than the Console explanation, where the text "1" does not count as the number
  // 1.
  const std::vector<Case> cases = {
      {"missing", std::nullopt, true},
      {"1", registry::Value::dword(1), false},
      {"0", registry::Value::dword(0), true},
      {"empty text", registry::Value::sz(""), true},
      {"some text", registry::Value::sz("0"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    if (c.value) suppress("MicVolHigh", *c.value);
    NoticeAnswerer answer([](popup_kit::NoticeDialog* d) { d->reject(); });
    ProbeWindow w;
    w.vol_mic_slider->setValue(35);
    EXPECT_EQ(answer.count, c.warns ? 1 : 0);
    // The value is stored whether or not the notice came, and rejecting the notice does not take
    // it back.
    EXPECT_EQ(w.cfg->get("mic_volume"), json(3.5));
  }
}

TEST_F(HomeTabsTest, WarningTickWritesDwordAndReleasesTheSlider) {
  {
    // The block ends this window and its answerer before the second pair is made. Two answerers
    // alive at once would both poll for the same dialog.
    NoticeAnswerer answer([](popup_kit::NoticeDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    ProbeWindow w;
    w.vol_mic_slider->setValue(30);
    EXPECT_EQ(answer.count, 1);
    EXPECT_FALSE(mic_vol_high());  // Escape writes nothing
  }
  // Also drops the 3.0 the first window has just stored. The second one then starts at 1.0, from
  // where 30 crosses the limit again.
  clear();
  NoticeAnswerer answer([](popup_kit::NoticeDialog* d) { answer_warning(d, true); });
  ProbeWindow w;
  ASSERT_EQ(w.vol_mic_slider->value(), 10);
  w.vol_mic_slider->setSliderDown(true);  // as in a drag
  w.vol_mic_slider->setValue(30);
  EXPECT_EQ(answer.count, 1);
  // The notice opens in the middle of the drag, so the slider may not see the button's release. It
  // has to be let go here, or it would go on following the pointer.
  EXPECT_FALSE(w.vol_mic_slider->isSliderDown());
  const auto v = mic_vol_high();
  ASSERT_TRUE(v);
  // The type matters as well as the value, since the registry can also hold a "1" as text.
  EXPECT_EQ(v->type(), registry::ValueType::REG_DWORD);
  EXPECT_EQ(v->as_number(), 1u);
  EXPECT_EQ(w.cfg->get("mic_volume"), json(3.0));
  // Silenced from now on, also after a return to 2.0.
  w.vol_mic_slider->setValue(10);
  // Going to 10 ended the stretch, so 40 would open the notice again if the stored value did not
  // silence it.
  w.vol_mic_slider->setValue(40);
  EXPECT_EQ(answer.count, 1);
}

TEST_F(HomeTabsTest, AnimationCrossingTwoOpensOnceAndGoesOnBehindIt) {
  store({{"mic_volume", 3.0}});
  ProbeWindow w;
  // An eased run back to 1.0 through ordinary value changes, one timer per step as the
  // reset does, so the steps go on inside the warning's own event loop.
  const std::vector<int> steps = {30, 29, 27, 24, 21, 18, 14, 12, 10};
  size_t next = 0;  // steps begun
  for (size_t i = 0; i < steps.size(); ++i)
    QTimer::singleShot(16 * static_cast<int>(i + 1), &w, [&, i] {
      // Set before setValue(), because the step that opens the notice does not return until it is
      // answered, and the count has to go on meanwhile.
      next = i + 1;
      w.vol_mic_slider->setValue(steps[i]);
    });
  int value_while_open = -1;
  // Holds the notice open until the last step has begun, then reads the slider, then answers.
  // Answering at once would let the steps run after the notice and prove nothing about running
  // behind it.
  NoticeAnswerer answer([&](popup_kit::NoticeDialog* d) {
    (void)QTest::qWaitFor([&] { return next == steps.size(); }, 2000);
    value_while_open = w.vol_mic_slider->value();
    answer_warning(d, false);
  });
  // The steps are all begun while the notice is still open, so the second condition is needed to
  // wait for its end. The limit is longer than the 2000 ms the answer itself may take.
  EXPECT_TRUE(QTest::qWaitFor([&] { return next == steps.size() && !QApplication::activeModalWidget(); }, 3000));
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(value_while_open, 10);
  // The last step wins. If the interrupted step stored its own value after the notice closed, 2.9
  // would stand here.
  EXPECT_EQ(w.cfg->get("mic_volume"), json(1.0));
}

TEST_F(HomeTabsTest, KeypadsInKeypadOrderAndTheirClicks) {
  ProbeWindow w;
  w.show();
  QApplication::processEvents();
  ASSERT_EQ(MainWindowTestAccess::fav_slot_buttons(w).size(), 10u);
  for (int k = 0; k < 10; ++k) {
    // Checked first because operator[] on a map would add a null button for a missing number, and
    // the next line would follow it.
    ASSERT_TRUE(MainWindowTestAccess::fav_slot_buttons(w).count(k));
    EXPECT_EQ(MainWindowTestAccess::fav_slot_buttons(w)[k]->num, k);
    EXPECT_EQ(MainWindowTestAccess::fav_slot_buttons(w)[k]->text(), QString::number(k));
    EXPECT_TRUE(MainWindowTestAccess::fav_slot_buttons(w)[k]->fav);  // the favorite look at build
  }
  std::map<int, SlotBtn*> trim;
  // Keyed by number, so ten buttons with one number used twice would leave nine entries and fail
  // the size check.
  for (auto* b : MainWindowTestAccess::tour_trim_panel(w)->findChildren<SlotBtn*>()) trim[b->num] = b;
  ASSERT_EQ(trim.size(), 10u);
  for (auto* grid : {&MainWindowTestAccess::fav_slot_buttons(w), &trim}) {
    auto g = [&](int k) { return (*grid)[k]->geometry(); };
    // `row` is the leftmost key of a row: 7 stands for 7, 8, 9 on one line from left to right. The
    // rows 7, 4 and 1 follow downwards with 0 beneath them, as wide as 1 to 3 together.
    for (int row : {7, 4, 1}) {
      EXPECT_EQ(g(row).y(), g(row + 1).y());
      EXPECT_EQ(g(row).y(), g(row + 2).y());
      EXPECT_LT(g(row).x(), g(row + 1).x());
      EXPECT_LT(g(row + 1).x(), g(row + 2).x());
    }
    EXPECT_LT(g(7).y(), g(4).y());
    EXPECT_LT(g(4).y(), g(1).y());
    EXPECT_LT(g(1).y(), g(0).y());
    EXPECT_EQ(g(0).left(), g(1).left());
    EXPECT_EQ(g(0).right(), g(3).right());
  }
  for (const auto& [k, b] : trim) EXPECT_FALSE(b->fav);
  MainWindowTestAccess::fav_slot_buttons(w)[5]->click();
  trim[0]->click();
  EXPECT_EQ(w.fav_clicks, std::vector<int>{5});
  EXPECT_EQ(w.trim_clicks, std::vector<int>{0});
  // Selecting is the work of the click handler that the probe replaces, so the button by itself
  // selects nothing.
  EXPECT_FALSE(MainWindowTestAccess::selected_fav_slot(w));
  // The first favorites check and the monitor follow at 100 and 200 ms.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.fav_looks == 1 && w.fav_monitor == 1; }, 2000));
}

TEST_F(HomeTabsTest, PanelHeightsColumnWidthsAndAnchors) {
  ProbeWindow w;
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(MainWindowTestAccess::tour_engine_panel(w)->height(), 420);
  EXPECT_EQ(MainWindowTestAccess::tour_fav_panel(w)->height(), 280);
  EXPECT_EQ(MainWindowTestAccess::tour_trim_panel(w)->height(), 280);
  QLayout* home = MainWindowTestAccess::tab_stack(w)->widget(0)->layout();
  ASSERT_EQ(home->count(), 3);
  const int left = home->itemAt(0)->widget()->width();
  const int middle = home->itemAt(1)->widget()->width();
  const int right = home->itemAt(2)->widget()->width();
  EXPECT_EQ(left, 280);
  EXPECT_EQ(right, 280);
  // The outer columns keep 280 each and the middle takes the rest, which is the stack's width less
  // 280 + 280 + 24 = 584.
  EXPECT_EQ(left + middle + right + 24, MainWindowTestAccess::tab_stack(w)->width());
  for (const char* name : {"tour_engine_panel", "tour_fav_panel", "tour_trim_panel", "tour_tabs"}) {
    SCOPED_TRACE(name);
    QWidget* got = MainWindowTestAccess::widget_registry(w).get(name);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->objectName(), name);
    // Found by its object name too, so the registry and the widget tree agree on which widget
    // carries the name.
    EXPECT_EQ(w.findChild<QWidget*>(name), got);
  }
  EXPECT_EQ(MainWindowTestAccess::auto_trim_btn(w)->objectName(), "auto_trim_btn");
  // Without a settings file the built-in defaults hold auto-trim on.
  EXPECT_EQ(MainWindowTestAccess::auto_trim_btn(w)->text(), "Auto-Trim: ON");
  EXPECT_EQ(w._engine_toggle_label->text(), "Off");
  EXPECT_FALSE(w.engine_toggle_btn->_on);
}

TEST_F(HomeTabsTest, UploadBackdropGoesEvenWhenTheCallThrows) {
  ProbeWindow w;
  w.show();
  QApplication::processEvents();
  const auto before = w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  // Turns null when the widget is destroyed, so it can still be asked after the backdrop has gone.
  QPointer<QWidget> overlay;
  w.upload = [&] {
    // Runs inside the call, at the point where the real dialog would open, so a new visible child
    // found here is the backdrop.
    for (QWidget* c : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!before.contains(c) && c->isVisible()) overlay = c;
    throw std::runtime_error("no dialog");
  };
  // The exception reaches the caller, unlike a throw behind the View All Hotkeys button, but the
  // backdrop has to be cleared away on the way out.
  EXPECT_THROW(MainWindowTestAccess::_open_upload_with_blur(w), std::runtime_error);
  ASSERT_TRUE(overlay);  // the backdrop lay over the window during the call
  // Hidden as soon as the call has ended, while the object itself lives on until its deferred
  // deletion is delivered below.
  EXPECT_FALSE(overlay->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(overlay);
}

TEST(WidgetRegistryTest, MissingAndDeletedReadAsNone) {
  vorlix::WidgetRegistry reg;
  EXPECT_FALSE(reg.lookup("tour_x"));
  EXPECT_EQ(reg.get("tour_x"), nullptr);
  auto* w = new QWidget;
  // Entering a widget also gives it the name as its object name.
  reg.enter("tour_x", w);
  EXPECT_EQ(w->objectName(), "tour_x");
  EXPECT_EQ(reg.get("tour_x"), w);
  delete w;
  // The entry outlives its widget: lookup() still finds the name but with a null pointer inside,
  // whereas a name never entered has no entry. get() returns nullptr for both, so callers that
  // need the difference have to use lookup().
  ASSERT_TRUE(reg.lookup("tour_x"));
  EXPECT_EQ(reg.lookup("tour_x")->data(), nullptr);
  EXPECT_EQ(reg.get("tour_x"), nullptr);
}

TEST_F(HomeTabsTest, TheTourFindsTheWindowsAnchorsAndTabsThroughItsHost) {
  MainWindow w;
  // Starts from a plain QWidget*, so the cast has to find at run time that the window is also a
  // TourHost, without knowing MainWindow.
  auto* host = dynamic_cast<vorlix::TourHost*>(static_cast<QWidget*>(&w));
  ASSERT_NE(host, nullptr);
  const auto panel = host->tour_target(QStringLiteral("tour_engine_panel"));
  ASSERT_TRUE(panel.has_value());
  // Two checks, because a result can be present and still hold a null pointer once its widget has
  // been deleted.
  ASSERT_FALSE(panel->isNull());
  EXPECT_TRUE(w.isAncestorOf(panel->data()));
  EXPECT_FALSE(host->tour_target(QStringLiteral("no_such_anchor")).has_value());
  EXPECT_TRUE(host->has_tab_switch());
  const auto tabs = host->tour_tab_buttons();
  ASSERT_EQ(tabs.size(), MainWindowTestAccess::tab_buttons(w).size());
  // Goes to Settings and not to Console: this is a plain MainWindow without recorders, and with
  // nothing stored the Console tab would open its real explanation dialog.
  host->switch_tab(1);
  EXPECT_EQ(MainWindowTestAccess::tab_stack(w)->currentIndex(), 1);
}
