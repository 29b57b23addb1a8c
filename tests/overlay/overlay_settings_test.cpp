// The overlay settings dialog on the offscreen platform: a real settings store in the private
// data folder, a counting save, a stand-in live overlay that reads its options back from the
// store as the real one does, and the modal run driven from a timer.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "app/config.h"
#include "app/main_script.h"
#include "app/support/files.h"
#include "common/truthy.h"
#include "kit/popup_kit_buttons.h"
#include "kit/support/modal.h"
#include "kit/tick_box.h"
#include "kit/glass_dialog.h"
#include "overlay/overlay_controls.h"
#include "overlay/overlay_preview.h"
#include "overlay/overlay_settings.h"

namespace ov = vorlix::overlay_ui;
namespace fs = std::filesystem;
using vorlix::common::json;
using vorlix::vorlix_gui_qt::CFG_FILE;
using vorlix::vorlix_gui_qt::Config;
using vorlix::testing::click;
using vorlix::testing::send_mouse;

namespace {

// Stands in for the overlay window: what it last read from the store at apply_options, and
// every corner it was sent to.
struct FakeOverlay : ov::LiveOverlay {
  explicit FakeOverlay(Config& c, bool shown) : cfg(c), shown(shown) {}
  Config& cfg;
  bool shown;
  int applies = 0;
  json seen;
  std::vector<QString> snaps;
  std::function<void()> on_apply;
  void apply_options() override {
    ++applies;
    seen = ov::load_style(cfg);
    if (on_apply) on_apply();
  }
  void snap_to_corner(const QString& corner, int) override { snaps.push_back(corner); }
};

json file_json() {
  auto r = vorlix::common::read_json_file(CFG_FILE());
  return r.value ? *r.value : json();
}

class OverlaySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    fs::remove_all(CFG_FILE(), ec);
  }

  // The store as the given settings file left it.
  void store(const json& file) {
    fs::create_directories(CFG_FILE().parent_path());
    vorlix::testing::put(CFG_FILE(), file.dump(2));
  }

  // Builds the dialog over a plain parent; `with_overlay` gives it a live overlay.
  ov::OverlaySettings& open(bool with_overlay = true) {
    cfg = std::make_unique<Config>();
    if (with_overlay) overlay = std::make_unique<FakeOverlay>(*cfg, true);
    ov::OverlaySettingsHost host;
    host.parent = &parent;
    host.cfg = cfg.get();
    host.overlay_window = [this]() -> ov::LiveOverlay* { return overlay.get(); };
    host.cb_overlay_enabled = [this]() -> QAbstractButton* { return box.get(); };
    host.create_overlay = [this] {
      ++creates;
      if (create_works) overlay = std::make_unique<FakeOverlay>(*cfg, vorlix::common::truthy(cfg->get("overlay_enabled", false)));
    };
    host.save = [this] {
      ++saves;
      cfg->save();
    };
    dlg = std::make_unique<ov::OverlaySettings>(std::move(host));
    return *dlg;
  }

  // Shown (not modally run) so that the controls have their real geometry.
  ov::OverlaySettings& open_shown(bool with_overlay = true) {
    open(with_overlay).dlg->show();
    QApplication::processEvents();
    return *dlg;
  }

  // The modal run: `script` runs from the event loop while exec waits.
  void run(const std::function<void()>& script) {
    QTimer::singleShot(0, script);
    // A script that stops half-way must not leave the run waiting for ever.
    QTimer::singleShot(15000, dlg->dlg, [this] { dlg->dlg->reject(); });
    dlg->exec();
  }

  template <class W>
  W* control(const std::string& key) {
    return dynamic_cast<W*>(dlg->controls.at(key));
  }
  // A press on the option `i` of a segment, as the user makes it.
  static void press_option(ov::detail::Segment* seg, int i) {
    const double share = static_cast<double>(seg->width()) / seg->options.size();
    send_mouse(seg, QEvent::MouseButtonPress, Qt::LeftButton, QPointF(share * (i + 0.5), 10));
  }
  static void press_swatch(ov::detail::Swatches* sw, int i) {
    send_mouse(sw, QEvent::MouseButtonPress, Qt::LeftButton, ov::detail::Swatches::box(i).center());
  }

  QWidget parent;
  std::unique_ptr<Config> cfg;
  std::unique_ptr<FakeOverlay> overlay;
  std::unique_ptr<QCheckBox> box;
  std::unique_ptr<ov::OverlaySettings> dlg;
  int saves = 0;
  int creates = 0;
  bool create_works = true;
};

}  // namespace

TEST(OverlaySettingsFrame, PaneHeights) {
  const struct {
    std::optional<int> avail;
    int pane;
  } cases[] = {{1000, 400}, {740, 400}, {700, 360}, {590, 250}, {500, 250}, {std::nullopt, 400}};
  for (const auto& c : cases) EXPECT_EQ(ov::pane_height(c.avail), c.pane) << c.avail.value_or(-1);
}

TEST_F(OverlaySettingsTest, FrameAtOpen) {
  store({{"overlay_enabled", true}});
  auto& s = open();
  const int pane = ov::pane_height(QGuiApplication::primaryScreen()->availableGeometry().height());
  EXPECT_EQ(s.dlg->width(), 900);
  EXPECT_EQ(s.dlg->windowTitle(), "Vorlix");
  EXPECT_EQ(s.stage->size(), QSize(360, pane));
  EXPECT_EQ(s.dlg->findChild<QScrollArea*>()->minimumHeight(), pane);
  EXPECT_EQ(s.dlg->findChild<QScrollArea*>()->maximumHeight(), pane);
  EXPECT_EQ(s.dlg->findChild<QScrollArea*>()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(s.show_tick->isChecked());
  EXPECT_EQ(s.reg.size(), 24u);
  EXPECT_EQ(s.gated.size(), 3u);
  EXPECT_FALSE(s.reset_btn->autoDefault());
  for (const auto& [code, b] : s.corner_buttons) {
    EXPECT_FALSE(b->_primary);
    EXPECT_FALSE(b->autoDefault());
    EXPECT_EQ(b->height(), 30) << code.toStdString();
  }
  EXPECT_EQ(s.done_btn->text(), "Done");
  EXPECT_TRUE(s.done_btn->_primary);
  EXPECT_EQ(s.save_timer->interval(), 500);
  EXPECT_TRUE(s.save_timer->isSingleShot());
  EXPECT_TRUE(s.preview_ctl->timer()->isActive());
  // Building bound every control and changed nothing: no set_opt, nothing stored or applied.
  EXPECT_EQ(cfg->data(), json({{"overlay_enabled", true}}));
  EXPECT_EQ(overlay->applies, 0);
  EXPECT_FALSE(s.save_timer->isActive());
  // The two timers end with the dialog.
  QPointer<QTimer> st = s.save_timer, pt = s.preview_ctl->timer();
  dlg.reset();
  EXPECT_TRUE(st.isNull());
  EXPECT_TRUE(pt.isNull());
}

TEST_F(OverlaySettingsTest, ASliderDragWritesTheDataAtEveryStepAndTheFileOnceAfterItAndOnClose) {
  auto& s = open();
  auto* size = control<QSlider>("scale");
  QElapsedTimer since_last;
  run([&] {
    EXPECT_EQ(overlay->applies, 1);  // the refresh before the dialog is seen
    for (int v = 101; v <= 150; ++v) {
      size->setValue(v);
      since_last.start();
      EXPECT_EQ(cfg->get("overlay_scale"), json(v));
      EXPECT_EQ(s.S["scale"], json(v));
      EXPECT_EQ(overlay->seen["scale"], json(v));
      if (v == 125) QTest::qWait(300);  // a pause shorter than the debounce writes nothing
    }
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(overlay->applies, 51);
    EXPECT_TRUE(QTest::qWaitFor([&] { return saves == 1; }, 3000));
    EXPECT_GE(since_last.elapsed(), 450);
    EXPECT_EQ(file_json()["overlay_scale"], json(150));
    QTest::qWait(600);
    EXPECT_EQ(saves, 1);
    s.dlg->accept();
  });
  EXPECT_EQ(saves, 2);
  EXPECT_EQ(s.dlg->result(), QDialog::Accepted);
}

TEST_F(OverlaySettingsTest, TheCloseCrossKeepsTheChanges) {
  auto& s = open_shown();
  s.dlg->hide();
  run([&] {
    click(control<ov::detail::Segment>("layout"), Qt::LeftButton, QPointF(control<QWidget>("layout")->width() - 5, 10));
    click(control<QWidget>("glow"));
    s.dlg->_close_x->click();
  });
  EXPECT_EQ(s.dlg->result(), QDialog::Rejected);
  EXPECT_EQ(saves, 1);  // closed before the debounce ran out: the one save after the run
  const json f = file_json();
  EXPECT_EQ(f["overlay_layout"], "bar");
  EXPECT_EQ(f["overlay_glow"], false);
  EXPECT_EQ(overlay->seen["layout"], "bar");
  EXPECT_EQ(overlay->seen["glow"], false);
}

TEST_F(OverlaySettingsTest, ResetTurnsTheLockOffAndLeavesTheShowTickAndThePosition) {
  json stored = {{"overlay_enabled", true}, {"overlay_x", 333}, {"overlay_y", 44}, {"overlay_locked", true},
                 {"overlay_scale", 150}, {"overlay_layout", "bar"}, {"overlay_accent", "#123456"}};
  store(stored);
  auto& s = open_shown();
  auto* lock = control<QAbstractButton>("locked");
  ASSERT_TRUE(lock->isChecked());
  click(s.reset_btn);
  EXPECT_FALSE(lock->isChecked());
  EXPECT_EQ(overlay->seen["locked"], false);
  EXPECT_TRUE(s.show_tick->isChecked());
  EXPECT_EQ(cfg->get("overlay_enabled"), json(true));
  EXPECT_EQ(cfg->get("overlay_x"), json(333));
  EXPECT_EQ(cfg->get("overlay_y"), json(44));
  for (const auto& [name, def] : ov::DEFAULTS.items()) {
    EXPECT_EQ(s.S[name], def) << name;
    EXPECT_EQ(cfg->get("overlay_" + name), def) << name;
  }
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(s.save_timer->isActive());
}

TEST_F(OverlaySettingsTest, ACornerButtonCreatesAMissingOverlayHiddenAndSnapsIt) {
  store({{"overlay_enabled", false}});
  auto& s = open_shown(false);
  click(s.corner_buttons.at("br"));
  ASSERT_TRUE(overlay);
  EXPECT_EQ(creates, 1);
  EXPECT_FALSE(overlay->shown);
  EXPECT_EQ(overlay->snaps, std::vector<QString>{"br"});
  click(s.corner_buttons.at("tl"));
  EXPECT_EQ(creates, 1);
  EXPECT_EQ(overlay->snaps, (std::vector<QString>{"br", "tl"}));
  // Snapping is no option change: nothing stored, applied or scheduled.
  EXPECT_EQ(overlay->applies, 0);
  EXPECT_EQ(cfg->data(), json({{"overlay_enabled", false}}));
  EXPECT_FALSE(s.save_timer->isActive());

  // When the main window fails to create one, the button does nothing more.
  overlay.reset();
  create_works = false;
  click(s.corner_buttons.at("bl"));
  EXPECT_EQ(creates, 2);
  EXPECT_FALSE(overlay);
}

TEST_F(OverlaySettingsTest, TheShowTickGoesThroughTheSettingsTabBoxOrStoresAtOnce) {
  struct Case {
    const char* what;
    bool has_box, box_on;
    int box_changes;      // how often the box's handler runs
    json file_enabled;    // "overlay_enabled" in the file afterwards
  } cases[] = {
      {"box already on", true, true, 0, nullptr},
      {"box off", true, false, 1, nullptr},  // the box's own handler stores it (not this dialog)
      {"no box", false, false, 0, true},
  };
  for (const Case& c : cases) {
    SetUp();
    box.reset();
    if (c.has_box) {
      box = std::make_unique<QCheckBox>();
      box->setChecked(c.box_on);
    }
    int changes = 0;
    if (box) QObject::connect(box.get(), &QCheckBox::stateChanged, [&] { ++changes; });
    auto& s = open_shown();
    click(s.show_tick);
    EXPECT_TRUE(s.show_tick->isChecked()) << c.what;
    if (box) {
      EXPECT_TRUE(box->isChecked()) << c.what;
    }
    EXPECT_EQ(changes, c.box_changes) << c.what;
    EXPECT_EQ(file_json()["overlay_enabled"], c.file_enabled) << c.what;
    EXPECT_EQ(overlay->applies, 0) << c.what;
    EXPECT_FALSE(s.save_timer->isActive()) << c.what;
    dlg.reset();
  }
}

TEST_F(OverlaySettingsTest, RowEdgeCases) {
  auto& s = open_shown();
  auto label = [&](const char* k) { return s.value_labels.at(k)->text(); };
  // Value labels at open.
  EXPECT_EQ(label("scale"), "100%");
  EXPECT_EQ(label("idle_seconds"), "10s");
  EXPECT_EQ(label("idle_opacity"), "30%");
  EXPECT_EQ(label("opacity"), "90%");
  EXPECT_EQ(label("bg_opacity"), "88%");
  // During a drag the label follows.
  control<QSlider>("scale")->setValue(135);
  EXPECT_EQ(label("scale"), "135%");

  // "Time ago" disables the 24-hour tick; "Clock" brings it back with its state.
  auto* h24 = control<QAbstractButton>("clock_24h");
  click(h24);
  ASSERT_FALSE(h24->isChecked());
  press_option(control<ov::detail::Segment>("time_style"), 1);
  EXPECT_EQ(s.S["time_style"], "ago");
  EXPECT_FALSE(h24->isEnabled());
  press_option(control<ov::detail::Segment>("time_style"), 0);
  EXPECT_TRUE(h24->isEnabled());
  EXPECT_FALSE(h24->isChecked());

  // Idle fade off disables both whole rows; their values stay.
  auto* fade = control<QAbstractButton>("idle_fade");
  click(fade);
  control<QSlider>("idle_seconds")->setValue(25);
  click(fade);
  for (const char* k : {"idle_seconds", "idle_opacity"}) {
    EXPECT_FALSE(control<QWidget>(k)->isEnabled()) << k;
    EXPECT_FALSE(s.value_labels.at(k)->isEnabled()) << k;
  }
  EXPECT_EQ(s.S["idle_seconds"], 25);
  EXPECT_EQ(cfg->get("overlay_idle_seconds"), json(25));

  // The tick grid: nine ticks in two columns, the last cell empty.
  QGridLayout* ticks = nullptr;
  for (QGridLayout* g : s.dlg->findChildren<QGridLayout*>())
    if (g->indexOf(control<QWidget>("show_header")) >= 0) ticks = g;
  ASSERT_TRUE(ticks);
  EXPECT_EQ(ticks->itemAtPosition(4, 0)->widget(), control<QWidget>("show_buffer"));
  EXPECT_EQ(ticks->itemAtPosition(4, 1), nullptr);
  EXPECT_EQ(ticks->itemAtPosition(0, 1)->widget(), control<QWidget>("show_status"));
  EXPECT_EQ(ticks->horizontalSpacing(), 14);

  // A swatch is marked before its choice is stored.
  auto* sw = control<ov::detail::Swatches>("accent");
  QString marked_at_apply;
  overlay->on_apply = [&] { marked_at_apply = sw->value; };
  press_swatch(sw, 3);
  EXPECT_EQ(marked_at_apply, "violet");
  EXPECT_EQ(cfg->get("overlay_accent"), json("violet"));
  overlay->on_apply = nullptr;

  // Reset moves every control silently: one refresh, no set_opt.
  const int before = overlay->applies;
  click(s.reset_btn);
  EXPECT_EQ(overlay->applies, before + 1);
  EXPECT_EQ(control<QSlider>("scale")->value(), 100);
  EXPECT_EQ(label("scale"), "100%");
  EXPECT_EQ(control<QSlider>("idle_seconds")->value(), 10);
  EXPECT_EQ(label("idle_seconds"), "10s");
  EXPECT_TRUE(h24->isChecked());
  EXPECT_FALSE(fade->isChecked());
  EXPECT_EQ(control<ov::detail::Segment>("time_style")->value, "clock");
  EXPECT_EQ(sw->value, "green");
  EXPECT_TRUE(h24->isEnabled());
  EXPECT_FALSE(control<QWidget>("idle_seconds")->isEnabled());
}

TEST_F(OverlaySettingsTest, EveryOptionReachesTheSetAndTheStore) {
  auto& s = open_shown();
  ov::detail::Swatches::pick_color = [](const QColor&, QWidget*, const QString&) { return QColor(0x12, 0x34, 0x56); };
  // Each option changed the way the user changes it, to a value other than its default.
  const std::map<std::string, json> want = {
      {"layout", "bar"},        {"accent", "#123456"},       {"corners", "square"},    {"scale", 60},
      {"opacity", 30},          {"bg_opacity", 100},         {"glow", false},          {"time_style", "ago"},
      {"clock_24h", false},     {"flash", false},            {"idle_fade", true},      {"idle_seconds", 60},
      {"idle_opacity", 80},     {"locked", true},            {"hide_when_stopped", true},
      {"show_header", false},   {"show_status", false},      {"show_profile", false},  {"show_capture", false},
      {"show_playback", false}, {"show_uptime", false},      {"show_slots", false},    {"show_volume", true},
      {"show_buffer", true},
  };
  ASSERT_EQ(want.size(), 24u);
  // clock_24h is changed before "Time ago" disables it.
  std::vector<std::string> order;
  for (const auto& [name, def] : ov::DEFAULTS.items()) order.push_back(name);
  std::stable_partition(order.begin(), order.end(), [](const std::string& k) { return k == "clock_24h"; });
  for (const std::string& k : order) {
    const json& v = want.at(k);
    QWidget* w = s.controls.at(k);
    if (auto* seg = dynamic_cast<ov::detail::Segment*>(w)) {
      int i = 0;
      while (seg->options[i].first.toStdString() != v.get<std::string>()) ++i;
      press_option(seg, i);
    } else if (auto* sw = dynamic_cast<ov::detail::Swatches*>(w)) {
      press_swatch(sw, static_cast<int>(ov::ACCENTS.size()));
    } else if (auto* sl = dynamic_cast<QSlider*>(w)) {
      sl->setValue(v.get<int>());
    } else {
      click(w);
    }
    EXPECT_EQ(s.S[k], v) << k;
    EXPECT_EQ(cfg->get("overlay_" + k), v) << k;
    EXPECT_EQ(overlay->seen[k], v) << k;
  }
  ov::detail::Swatches::pick_color = nullptr;
}

TEST_F(OverlaySettingsTest, ADamagedStoreShowsTheReadValuesAndKeepsWhatIsNotChanged) {
  const json stored = {{"overlay_scale", "abc"}, {"overlay_opacity", 5000}, {"overlay_layout", 7},
                       {"overlay_glow", nullptr}, {"overlay_idle_seconds", 2.9}};
  store(stored);
  auto& s = open_shown();
  EXPECT_EQ(s.value_labels.at("scale")->text(), "100%");
  EXPECT_EQ(control<QSlider>("opacity")->value(), 100);
  EXPECT_EQ(control<ov::detail::Segment>("layout")->value, "card");
  EXPECT_TRUE(control<QAbstractButton>("glow")->isChecked());  // no switch: its default
  EXPECT_EQ(s.value_labels.at("idle_seconds")->text(), "3s");
  control<QSlider>("bg_opacity")->setValue(50);
  s.dlg->hide();
  run([&] { s.dlg->reject(); });
  json expect = stored;
  expect["overlay_bg_opacity"] = 50;
  expect["overlay_glow"] = true;  // the store held the switch to its default when it read the file
  EXPECT_EQ(file_json(), expect);
}

TEST_F(OverlaySettingsTest, AFileThatCannotBeWrittenIsReportedAndTheDialogGoesOn) {
  auto& s = open_shown();
  // Something in the way of the new file: a folder where the rename must land.
  fs::create_directories(CFG_FILE());
  s.dlg->hide();
  ::testing::internal::CaptureStdout();
  run([&] {
    control<QSlider>("scale")->setValue(120);
    EXPECT_TRUE(QTest::qWaitFor([&] { return saves == 1; }, 3000));
    control<QSlider>("scale")->setValue(130);
    EXPECT_EQ(overlay->seen["scale"], 130);
    s.dlg->accept();
  });
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[CONFIG] Save failed: "), std::string::npos) << out;
  EXPECT_EQ(saves, 2);
  EXPECT_EQ(cfg->get("overlay_scale"), json(130));
  fs::remove(CFG_FILE());
}
