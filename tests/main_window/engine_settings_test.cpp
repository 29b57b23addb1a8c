// Slider changes pushed to the engine after a quiet half second, and the reset of the six
// engine sliders: its glide, its writes, its reloads and its confirmation. The slider cards
// are built as the Home tab builds them, with its handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTextBlock>

#include "app/config.h"
#include "app/main_script.h"
#include "common/json_file.h"
#include "kit/support/modal.h"
#include "main_window/controls/slider_card.h"
#include "kit/glass_dialog.h"
#include "main_window/main_window.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace fs = std::filesystem;

namespace {

class EngineSettings : public ::testing::Test {
 public:
  void SetUp() override {
    std::error_code ec;
    fs::remove(CFG_FILE(), ec);
    ENGINE_AVAILABLE = true;
    w = std::make_unique<MainWindow>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    MainWindowTestAccess::engine_delays(*w).config_push = 200;  // longer than any pause between two steps of the glide
    MainWindowTestAccess::engine_calls(*w).reload_config = [this] {
      ++reloads;
      at_reload = stored();
      if (reload_fails) throw std::runtime_error("settings unreadable");
    };
    MainWindowTestAccess::save_current_profile(*w) = [this] { ++saves; };
    MainWindow* m = w.get();
    auto card = [m](const char* title, int lo, int hi, int val, const char* key, bool tenths) {
      SliderCard* c = make_slider_card(QString::fromLatin1(title), lo, hi, val, QString(), [m, key, tenths](int v) {
        if (tenths)
          MainWindowTestAccess::_update_engine_config(*m, key, v / 10.0);
        else
          MainWindowTestAccess::_update_engine_config(*m, key, v);
      });
      c->setParent(m);
      return c;
    };
    w->rec_dur_card = card("Recording Duration", 1, 30, 3, "record_length", false);
    w->play_speed_card = card("Playback Speed", 1, 100, 10, "speed_multiplier", true);
    w->pitch_down_card = card("Pitch Down", 1, 25, 4, "pitch_down", false);
    w->pitch_up_card = card("Pitch Up", 1, 25, 4, "pitch_up", false);
    w->replay_vol_card = card("Replay Volume", 10, 200, 100, "replay_volume", false);
    w->mic_vol_card = card("Microphone Volume", 1, 100, 10, "mic_volume", true);
  }
  QStringList lines() {
    QCoreApplication::processEvents();
    QStringList out;
    for (QTextBlock b = MainWindowTestAccess::console(*w)->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) out << b.text().mid(11);
    return out;
  }
  // Until the reset's confirmation has been answered and closed.
  void wait_for_confirmation() {
    for (int i = 0; i < 500 && dialog_title.isEmpty(); ++i) QTest::qWait(10);
    QTest::qWait(20);
  }
  // The settings file as it stands on disk.
  vorlix::common::json stored() { return *vorlix::common::read_json_file(CFG_FILE()).value; }
  // Answers the confirmation, noting its texts.
  void answer_confirmation() {
    vorlix::testing::answer_next_modal<GlassDialog>([this](GlassDialog* dlg) {
      dialog_title = dlg->windowTitle();
      for (QLabel* l : dlg->findChildren<QLabel*>()) dialog_texts << l->text();
      QTest::qWait(400);  // the push after the glide fires while the dialog is open
      dlg->accept();
    });
  }

  std::unique_ptr<MainWindow> w;
  int reloads = 0, saves = 0;
  vorlix::common::json at_reload;  // the file as the engine's last reload found it
  bool reload_fails = false;
  QString dialog_title;
  QStringList dialog_texts;
};

TEST_F(EngineSettings, ABurstOfChangesPushesOnceWithTheLastKey) {
  w->engine_running = true;
  w->rec_dur_card->slider->setValue(7);
  w->play_speed_card->slider->setValue(15);
  EXPECT_EQ(w->cfg->get("record_length"), 7);  // in the store at once
  EXPECT_EQ(w->cfg->get("speed_multiplier"), 1.5);
  EXPECT_TRUE(w->cfg->pending());  // the file waits for the end of the gesture
  EXPECT_EQ(reloads, 0);
  QTest::qWait(400);
  EXPECT_EQ(lines(), QStringList{"[CONFIG] speed_multiplier = 1.5"});
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(saves, 1);
  // The engine's reload read both steps from the file.
  EXPECT_EQ(at_reload["record_length"], 7);
  EXPECT_EQ(at_reload["speed_multiplier"], 1.5);
  EXPECT_FALSE(w->cfg->pending());

  // Engine off: the line and the save, no reload.
  w->engine_running = false;
  w->pitch_up_card->slider->setValue(9);
  QTest::qWait(400);
  EXPECT_EQ(lines().back(), "[CONFIG] pitch_up = 9");
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(saves, 2);

  // A failing reload is logged and the flow goes on.
  w->engine_running = true;
  reload_fails = true;
  w->mic_vol_card->slider->setValue(20);
  QTest::qWait(400);
  EXPECT_EQ(lines().mid(lines().size() - 2),
            (QStringList{"[CONFIG] mic_volume = 2.0", "[ERROR] Config reload failed: settings unreadable"}));
  EXPECT_EQ(saves, 3);
}

TEST_F(EngineSettings, AStepStagedJustBeforeTheProgramQuitsIsWritten) {
  w->pitch_down_card->slider->setValue(11);
  ASSERT_TRUE(w->cfg->pending());
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();  // ends at once, telling that the program is about to quit
  EXPECT_FALSE(w->cfg->pending());
  EXPECT_EQ(stored()["pitch_down"], 11);
}

TEST_F(EngineSettings, TheGlideEasesInAndOutAndTruncates) {
  struct Case {
    int start, target, step, want;
  };
  const Case cases[] = {{30, 3, 0, 30}, {30, 3, 1, 29}, {30, 3, 18, 16}, {30, 3, 35, 3},
                        {1, 30, 18, 15}, {10, 10, 7, 10}, {200, 100, 9, 187}};
  for (const Case& c : cases)
    EXPECT_EQ(MainWindowTestAccess::_reset_position(c.start, c.target, c.step), c.want)
        << c.start << " -> " << c.target << " at " << c.step;
}

TEST_F(EngineSettings, ResetGlidesWritesReloadsTwiceAndConfirms) {
  w->rec_dur_card->slider->setValue(30);
  w->replay_vol_card->slider->setValue(150);
  QTest::qWait(400);
  MainWindowTestAccess::console(*w)->clear();
  saves = 0;
  w->engine_running = true;
  QSignalSpy rec(w->rec_dur_card->slider, &QSlider::valueChanged);
  answer_confirmation();
  MainWindowTestAccess::_reset_defaults(*w);
  wait_for_confirmation();
  ASSERT_GE(rec.size(), 3);
  EXPECT_EQ(rec.first().at(0).toInt(), 29);
  EXPECT_EQ(rec.last().at(0).toInt(), 3);
  bool sixteen = false;
  for (const auto& args : rec) sixteen |= args.at(0).toInt() == 16;
  EXPECT_TRUE(sixteen);
  EXPECT_EQ(w->replay_vol_card->slider->value(), 100);

  const auto cfg = stored();
  EXPECT_EQ(cfg["record_length"], 3);
  EXPECT_EQ(cfg["speed_multiplier"], 1.0);
  EXPECT_TRUE(cfg["speed_multiplier"].is_number_float());
  EXPECT_EQ(cfg["pitch_down"], 4);
  EXPECT_EQ(cfg["pitch_up"], 4);
  EXPECT_EQ(cfg["replay_volume"], 100);
  EXPECT_EQ(cfg["mic_volume"], 1.0);

  const QStringList got = lines();
  EXPECT_EQ(got.value(0), "[CONFIG] Reset to defaults");
  // The last slider that changed (replay volume, after the recording duration) is pushed.
  EXPECT_EQ(got.value(1), "[CONFIG] replay_volume = 100");
  EXPECT_EQ(reloads, 2);
  EXPECT_EQ(saves, 1);

  EXPECT_EQ(dialog_title, "Defaults Restored");
  for (const char* text : {"Engine settings are back to their original values.",
                           "Recording Duration", "3sec", "Playback Speed", "1.0x", "Pitch Down", "4st", "Pitch Up",
                           "Replay Volume", "100%", "Microphone Volume"})
    EXPECT_TRUE(dialog_texts.contains(text)) << text << " in " << dialog_texts.join(" | ").toStdString();
}

TEST_F(EngineSettings, ResetAtTheDefaultsChangesNoSliderAndAMissingCardIsStillWritten) {
  w->cfg->set("record_length", 30);  // the card is gone; its default is written all the same
  w->rec_dur_card = nullptr;
  QSignalSpy speed(w->play_speed_card->slider, &QSlider::valueChanged);
  answer_confirmation();
  MainWindowTestAccess::_reset_defaults(*w);
  wait_for_confirmation();
  EXPECT_EQ(speed.size(), 0);
  EXPECT_EQ(stored()["record_length"], 3);
  EXPECT_EQ(lines(), QStringList{"[CONFIG] Reset to defaults"});  // no push follows
  EXPECT_EQ(reloads, 0);
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(dialog_title, "Defaults Restored");
}

TEST_F(EngineSettings, AReloadErrorDuringAResetTakesThePlaceOfItsLine) {
  w->engine_running = true;
  reload_fails = true;
  answer_confirmation();
  MainWindowTestAccess::_reset_defaults(*w);
  wait_for_confirmation();
  EXPECT_EQ(lines(), QStringList{"[ERROR] Config reload failed: settings unreadable"});
  EXPECT_EQ(dialog_title, "Defaults Restored");
}

}  // namespace
