// The wheel over the scrolling dialogs, on the offscreen platform: over every slider,
// drop-down and spin box of a dialog's scroll area the wheel scrolls the area and changes no
// setting, until the user clicks the control; and the main window's own sliders, which sit in
// no scroll area, keep the wheel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include "app/config.h"
#include "app/main_script.h"
#include "app/support/files.h"
#include "common/json_file.h"
#include "dialogs/effect_settings/beatloom_settings_qt.h"
#include "editor/mix_rows.h"
#include "editor/mix_segment.h"
#include "editor/trim_editor_dialog.h"
#include "editor/trim_editor_effects.h"
#include "kit/wheel_guard.h"
#include "kit/glass_dialog.h"
#include "main_window/main_window.h"
#include "overlay/overlay_settings.h"
#include "support/trim_clips.h"

namespace {

namespace fs = std::filesystem;
namespace bs = vorlix::beatloom_settings_qt;
namespace ov = vorlix::overlay_ui;
namespace te = vorlix::trim_editor;
using vorlix::vorlix_gui_qt::CFG_FILE;
using vorlix::vorlix_gui_qt::Config;

fs::path data_folder() { return fs::path(std::getenv("APPDATA")) / "Vorlix"; }

std::string file_text(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec) ? vorlix::testing::slurp(p) : std::string("<none>");
}

// One wheel notch over the middle of `w`, as the window hands it to the widget under the
// pointer: down, or up where the list is at its end.
void wheel(QWidget* w, bool down) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

bool takes_wheel(QWidget* w) {
  return qobject_cast<QAbstractSlider*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
}

// The value a wheel turn would change.
int value_of(QWidget* w) {
  if (auto* s = qobject_cast<QAbstractSlider*>(w)) return s->value();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
  if (auto* b = qobject_cast<QAbstractSpinBox*>(w)) return b->text().toInt();
  return -1;
}

// A dialog shown as the user sees it, its scroll area, and what it would store.
struct Open {
  QWidget* window = nullptr;
  QScrollArea* area = nullptr;
  std::function<std::string()> stored;
  std::shared_ptr<void> keep;  // owns the dialog and what it needs
};

// Overlay Settings: the settings file as the dialog writes it.
Open overlay_settings() {
  auto cfg = std::make_shared<Config>();
  cfg->set("overlay_scale", 100);
  cfg->save();
  auto parent = std::make_shared<QWidget>();
  ov::OverlaySettingsHost host;
  host.parent = parent.get();
  host.cfg = cfg.get();
  auto dlg = std::make_shared<ov::OverlaySettings>(std::move(host));
  Open o;
  o.window = dlg->dlg;
  o.area = dlg->dlg->findChild<QScrollArea*>();
  // What the dialog has changed is in the store's data; its save writes that.
  o.stored = [c = cfg.get()] {
    c->save();
    return file_text(CFG_FILE());
  };
  // The dialog first: it goes before the store and the parent it uses.
  o.keep = std::make_shared<std::tuple<std::shared_ptr<ov::OverlaySettings>, std::shared_ptr<Config>,
                                       std::shared_ptr<QWidget>>>(dlg, cfg, parent);
  return o;
}

// The Beatloom settings: the settings file as its Save button writes it.
Open beatloom_settings() {
  auto dlg = std::make_shared<bs::RapSettingsDialog>();
  Open o;
  o.window = dlg.get();
  o.area = dlg->findChild<QScrollArea*>(QStringLiteral("_scroll"));
  o.stored = [d = dlg.get()] {
    bs::_engine().save_rap_settings(d->_collect(), nullptr);
    return file_text(data_folder() / "rap_settings.json");
  };
  o.keep = dlg;
  return o;
}

// The remix lab of the trim editor with six pieces: each piece's effect and volume.
Open remix_lab() {
  const fs::path bank = data_folder() / "profiles" / "profile_1_data";
  fs::create_directories(bank);
  EXPECT_TRUE(vorlix::testing::write_wav(bank / "slot1.wav", vorlix::testing::tone_in_silence()));
  vorlix::testing::put(data_folder() / ".mix_tour_shown", "shown");  // no tour over the lab
  auto dlg = std::make_shared<te::TrimEditorDialog>(1, QString::fromStdString(bank.string()));
  EXPECT_FALSE(dlg->load_failed);
  std::vector<std::shared_ptr<te::MixSegment>> pieces;
  for (int i = 0; i < 6; ++i)
    pieces.push_back(std::make_shared<te::MixSegment>(
        QStringLiteral("P%1").arg(i),
        std::make_shared<const te::EditorClip<float>>(te::flat_clip(std::vector<float>(24000, 0.25f))),
        dlg->mix_rate()));
  dlg->strip->segments = pieces;
  dlg->strip->sel = -1;
  dlg->strip->refresh();
  dlg->_set_tab(1);
  Open o;
  o.window = dlg.get();
  o.area = dlg->strip_scroll;
  o.stored = [d = dlg.get()] {
    std::string s;
    for (const auto& seg : d->strip->segments) s += seg->effect + " " + std::to_string(seg->volume) + "; ";
    return s;
  };
  o.keep = dlg;
  return o;
}

struct Dialog {
  const char* name;
  Open (*open)();
  int controls;  // sliders, drop-downs and spin boxes shown in its scroll area
};

const Dialog kDialogs[] = {
    {"Overlay Settings", overlay_settings, 5},
    {"Beatloom settings", beatloom_settings, 6},
    {"remix lab pieces", remix_lab, 12},
};

std::vector<QWidget*> shown_controls(QScrollArea* area) {
  std::vector<QWidget*> out;
  for (QWidget* w : area->widget()->findChildren<QWidget*>())
    if (takes_wheel(w) && w->isVisibleTo(area->window())) out.push_back(w);
  return out;
}

void show(Open& o) {
  o.window->show();
  o.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(o.window));
  ASSERT_TRUE(o.area);
  ASSERT_GT(o.area->verticalScrollBar()->maximum(), 0) << "the list scrolls";
}

TEST(ScrollingDialogs, TheWheelOverTheirControlsScrollsTheListAndChangesNoSetting) {
  for (const Dialog& d : kDialogs) {
    SCOPED_TRACE(d.name);
    Open o = d.open();
    show(o);
    const std::string before = o.stored();
    QScrollBar* bar = o.area->verticalScrollBar();
    const std::vector<QWidget*> controls = shown_controls(o.area);
    EXPECT_EQ(static_cast<int>(controls.size()), d.controls);
    for (QWidget* c : controls) {
      SCOPED_TRACE(c->metaObject()->className());
      o.area->ensureWidgetVisible(c);
      const int at = bar->value(), value = value_of(c);
      wheel(c, at < bar->maximum());
      EXPECT_NE(bar->value(), at) << "the list scrolled";
      EXPECT_EQ(value_of(c), value);
    }
    EXPECT_EQ(o.stored(), before);
  }
}

TEST(ScrollingDialogs, AClickedSliderTakesTheWheel) {
  for (const Dialog& d : kDialogs) {
    SCOPED_TRACE(d.name);
    Open o = d.open();
    show(o);
    const std::string before = o.stored();
    QSlider* slider = nullptr;
    for (QWidget* c : shown_controls(o.area))
      if ((slider = qobject_cast<QSlider*>(c))) break;
    ASSERT_TRUE(slider);
    o.area->ensureWidgetVisible(slider);
    QApplication::processEvents();
    // A press on the groove moves no value: only the choice is made.
    const int value = slider->value();
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 3, slider->height() / 2));
    ASSERT_TRUE(slider->hasFocus());
    const int at = o.area->verticalScrollBar()->value();
    wheel(slider, slider->value() > slider->minimum());
    EXPECT_NE(slider->value(), value);
    EXPECT_EQ(o.area->verticalScrollBar()->value(), at);
    EXPECT_NE(o.stored(), before);
  }
}

TEST(MainWindowSliders, OutsideAnyScrollAreaTheyKeepTheWheel) {
  vorlix::vorlix_gui_qt::MainWindow w;
  int outside = 0;
  for (QAbstractSlider* s : w.findChildren<QAbstractSlider*>()) {
    if (qobject_cast<QScrollBar*>(s)) continue;
    bool in_area = false;
    for (QWidget* p = s->parentWidget(); p && !in_area; p = p->parentWidget())
      in_area = qobject_cast<QAbstractScrollArea*>(p) != nullptr;
    if (in_area) continue;
    ++outside;
    SCOPED_TRACE(s->objectName().toStdString());
    const int value = s->value();
    wheel(s, value > s->minimum());
    EXPECT_NE(s->value(), value);
    s->setValue(value);
  }
  EXPECT_GE(outside, 3) << "the engine sliders";
}

}  // namespace
