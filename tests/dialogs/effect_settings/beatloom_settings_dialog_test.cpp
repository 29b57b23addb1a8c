// The Beatloom settings dialog on the offscreen platform: its size, controls and value texts,
// and the settings travelling between rap_settings.json and the controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include "dialogs/effect_settings/beatloom_settings_preview.h"
#include "dialogs/effect_settings/beatloom_settings_qt.h"
#include "dialogs/effect_settings/preview_player.h"
#include "engine/beatloom/beatloom.h"
#include "kit/tick_box.h"
#include "dialogs/support/preview_support.h"
#include "dialogs/support/open_notices.h"

namespace vorlix::test {
namespace {

namespace bs = beatloom_settings_qt;
namespace fs = std::filesystem;
using common::json;

// Gives the tests direct access to the settings file in the data folder: they write it before a
// dialog is built and read it back after a save, as raw text or as parsed JSON.
class RapDialog : public DataFolderTest {
 protected:
  fs::path cfg() const { return appdir / "rap_settings.json"; }
  // Creates the folder first, since an output stream does not. The temporary stream closes with
  // the statement, so a dialog built next reads the whole text.
  void store(const std::string& text) {
    fs::create_directories(appdir);
    std::ofstream(cfg(), std::ios::binary) << text;
  }
  // A missing file reads as an empty string. Binary mode keeps the bytes as they are, which the
  // exact comparisons with the dumped or the original text need.
  std::string stored() const {
    std::ifstream in(cfg(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Parsing throws on empty or broken text, so a save that wrote nothing fails the test here.
  json stored_json() const { return json::parse(stored()); }
};

// The value label of a slider block: the green label in its first row.
QString value_text(QSlider* slider) {
  for (QLabel* l : slider->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (l->styleSheet().startsWith(QStringLiteral("color: #39FF14"))) return l->text();
  return QStringLiteral("<none>");
}

// Turns the names in the stored-files table into sliders. A name new to that table needs a line
// here, because the caller passes the result on without a null check.
QSlider* slider(bs::RapSettingsDialog& d, const std::string& name) {
  if (name == "_tempo") return d._tempo;
  if (name == "_length") return d._length;
  if (name == "_drop_bars") return d._drop_bars;
  if (name == "_beat_vol") return d._beat_vol;
  return nullptr;
}

double opacity(QWidget* w) {
  auto* e = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
  // Opacity runs from 0 to 1, so -1 for a widget without the effect can match no expected value.
  return e ? e->opacity() : -1.0;
}

// Which chip of a row is selected (all of them, comma-separated).
QString selected(const bs::Keyed<bs::detail::Chip>& chips) {
  // Joining all the checked keys also tests that the chips exclude each other: with two selected
  // the result would be "classic,drop", which equals no single key.
  QStringList on;
  for (const auto& [k, c] : chips)
    if (c->isChecked()) on << k;
  return on.join(',');
}

TEST(RapDialogSize, HeightFollowsTheScreen) {
  // Pairs of available screen height and window height. 600 and 400 both give 560, so the window
  // stops shrinking there even when it is taller than the screen; with no known screen it is 830.
  const std::pair<std::optional<int>, int> cases[] = {{950, 860}, {700, 630}, {600, 560}, {400, 560}, {std::nullopt, 830}};
  for (const auto& [avail, h] : cases) EXPECT_EQ(bs::window_height(avail), h) << avail.value_or(-1);
  bs::RapSettingsDialog dlg;
  // Compared through the same helpers, so the check holds on whatever screen the test runs.
  EXPECT_EQ(dlg.height(), bs::window_height(bs::available_height()));
  EXPECT_EQ(dlg.minimumWidth(), 540);
  EXPECT_EQ(dlg.maximumWidth(), 540);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Beatloom Settings"));
  EXPECT_FALSE(dlg.isModal());
}

TEST(RapDialogTexts, ValueTexts) {
  // The values sit on both sides of the minute: 59 stays in seconds, 60 switches over with the
  // seconds padded to "00", and 95 is 1 x 60 + 35.
  const std::pair<int, const char*> lengths[] = {
      {10, "10 s"}, {59, "59 s"}, {60, "1 min 00 s"}, {95, "1 min 35 s"}, {180, "3 min 00 s"}};
  for (const auto& [v, t] : lengths) EXPECT_EQ(bs::length_text(v), QString::fromUtf8(t));
  // Zero is worded as "Off", while 1 is already a percentage.
  EXPECT_EQ(bs::volume_text(0), QStringLiteral("Off"));
  EXPECT_EQ(bs::volume_text(1), QStringLiteral("1%"));
  EXPECT_EQ(bs::volume_text(100), QStringLiteral("100%"));
  EXPECT_EQ(bs::bpm_text(60), QStringLiteral("60 BPM"));
  EXPECT_EQ(bs::bars_text(3), QStringLiteral("3 bars"));
}

TEST_F(RapDialog, OpensWithTheDefaults) {
  bs::RapSettingsDialog dlg;
  EXPECT_EQ(dlg._engine, &bs::_engine());
  // The addresses are compared, not the contents: the dialog has to use the engine's own table, so
  // that a copy with equal values would fail.
  EXPECT_EQ(&dlg._engine->DEFAULT_RAP_SETTINGS, &vorlix_engine_embeddable::DEFAULT_RAP_SETTINGS);
  EXPECT_EQ(selected(dlg._style_chips), QStringLiteral("classic"));
  EXPECT_EQ(selected(dlg._chop_chips), QStringLiteral("normal"));
  EXPECT_EQ(dlg._style_desc->text(), QStringLiteral("The original Vorlix beat."));
  EXPECT_EQ(dlg._chop_desc->text(), QStringLiteral("Chops at the natural pauses and word breaks."));
  // isHidden is used because this dialog is never shown: isVisible would be false for every child,
  // whether or not it was hidden on purpose.
  EXPECT_TRUE(dlg._drop_box->isHidden());
  EXPECT_EQ(value_text(dlg._drop_build), QStringLiteral("3 bars"));
  EXPECT_EQ(value_text(dlg._drop_bars), QStringLiteral("8 bars"));
  EXPECT_TRUE(dlg._drop_random->isChecked());
  EXPECT_FALSE(dlg._drop_voice->isChecked());
  EXPECT_EQ(value_text(dlg._beat_vol), QStringLiteral("50%"));
  EXPECT_TRUE(dlg._tempo_auto->isChecked());
  // Automatic tempo disables and dims the block, yet its slider keeps a value, 96, that is still
  // shown.
  EXPECT_FALSE(dlg._tempo_box->isEnabled());
  EXPECT_DOUBLE_EQ(opacity(dlg._tempo_box), 0.4);
  EXPECT_EQ(value_text(dlg._tempo), QStringLiteral("96 BPM"));
  EXPECT_EQ(value_text(dlg._repeat), QStringLiteral("30%"));
  EXPECT_EQ(value_text(dlg._gap), QStringLiteral("35%"));
  EXPECT_TRUE(dlg._random_order->isChecked());
  for (const auto& [k, box] : dlg._fx_boxes) EXPECT_FALSE(box->isChecked()) << k.toStdString();
  // The chance slider is enabled only while at least one effect is ticked, and none is by default.
  EXPECT_FALSE(dlg._fx_chance_box->isEnabled());
  EXPECT_EQ(value_text(dlg._fx_chance), QStringLiteral("40%"));
  EXPECT_TRUE(dlg._endless->isChecked());
  EXPECT_FALSE(dlg._len_box->isEnabled());
  EXPECT_EQ(value_text(dlg._length), QStringLiteral("30 s"));
  EXPECT_TRUE(dlg._play_btn->isEnabled());
  EXPECT_FALSE(dlg._stop_btn->isEnabled());
  EXPECT_TRUE(dlg._preview_msg->text().isEmpty());
  // Compares the whole object, so a control that the lines above leave out is covered as well.
  EXPECT_EQ(dlg._collect(), vorlix_engine_embeddable::DEFAULT_RAP_SETTINGS);
  EXPECT_FALSE(fs::exists(cfg())) << "only a save creates the file";
}

TEST_F(RapDialog, BlocksHintsAndFocus) {
  bs::RapSettingsDialog dlg;
  // Every block: title, value and both hints; all but the tempo block a description too.
  for (QSlider* s : std::initializer_list<QSlider*>{dlg._drop_build, dlg._drop_bars, dlg._beat_vol, dlg._tempo,
                                                    dlg._repeat, dlg._gap, dlg._fx_chance, dlg._length}) {
    // This search goes through all levels, unlike value_text, and relies on the hints being the
    // last two labels: the left arrow, then the right one.
    const auto labels = s->parentWidget()->findChildren<QLabel*>();
    EXPECT_EQ(labels.size(), s == dlg._tempo ? 4 : 5);
    EXPECT_TRUE(labels.back()->text().endsWith(QChar(0x2192)));
    EXPECT_TRUE(labels[labels.size() - 2]->text().startsWith(QChar(0x2190)));
  }
  for (const auto& [k, c] : dlg._style_chips) EXPECT_EQ(c->focusPolicy(), Qt::NoFocus);
  for (const auto& [k, c] : dlg._chop_chips) EXPECT_EQ(c->focusPolicy(), Qt::NoFocus);
  for (auto* t : dlg.findChildren<popup_kit::TickBox*>()) EXPECT_EQ(t->focusPolicy(), Qt::NoFocus) << t->text().toStdString();
  // Seven effects plus five single ticks: random drop, drop voice, automatic tempo, random order
  // and endless.
  EXPECT_EQ(dlg.findChildren<popup_kit::TickBox*>().size(), 12);
}

TEST_F(RapDialog, EffectTicksLieInThreeColumns) {
  bs::RapSettingsDialog dlg;
  dlg.show();
  // The layout gives the boxes their final places once the dialog is shown and its events have
  // run; before that the positions mean nothing.
  QApplication::processEvents();
  auto pos = [&](int i) { return dlg._fx_boxes[static_cast<std::size_t>(i)].second->geometry().topLeft(); };
  ASSERT_EQ(dlg._fx_boxes.size(), 7u);
  EXPECT_EQ(dlg._fx_boxes[0].second->text(), QStringLiteral("Echo"));
  EXPECT_EQ(dlg._fx_boxes[6].second->text(), QStringLiteral("Reverse"));
  // The first index of each full row. Box i lies in row i / 3 and column i % 3, so box 6 stands
  // alone in the third row and is checked separately below.
  for (int row : {0, 3}) {
    EXPECT_EQ(pos(row).y(), pos(row + 1).y());
    EXPECT_EQ(pos(row + 1).y(), pos(row + 2).y());
    EXPECT_LT(pos(row).x(), pos(row + 1).x());
    EXPECT_LT(pos(row + 1).x(), pos(row + 2).x());
  }
  for (int col : {0, 1, 2}) EXPECT_EQ(pos(col).x(), pos(col + 3).x());
  EXPECT_EQ(pos(6).x(), pos(0).x());
  EXPECT_LT(pos(0).y(), pos(3).y());
  EXPECT_LT(pos(3).y(), pos(6).y());
}

TEST_F(RapDialog, TheWheelOverASliderScrollsTheBodyOnly) {
  bs::RapSettingsDialog dlg;
  dlg.show();
  QApplication::processEvents();
  auto* scroll = dlg.findChild<QScrollArea*>(QStringLiteral("_scroll"));
  ASSERT_TRUE(scroll);
  QScrollBar* bar = scroll->verticalScrollBar();
  // Without anything to scroll, the wheel could not move the page and the test would prove
  // nothing.
  ASSERT_GT(bar->maximum(), 0) << "the body is taller than the window";
  EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_LE(dlg._body->width(), scroll->viewport()->width()) << "never sideways";
  const QRect footer = dlg._footer->geometry();

  QSlider* s = dlg._beat_vol;
  const QPointF at(s->width() / 2.0, s->height() / 2.0);
  // An angle of -120 is one notch of a usual wheel, turned towards the user.
  QWheelEvent wheel(at, s->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  // Delivered at once, without the event loop. A wheel event that the slider ignores is offered to
  // its parents, which is how it reaches the scroll area.
  QApplication::sendEvent(s, &wheel);
  EXPECT_TRUE(wheel.isAccepted()) << "by the page (a real wheel: beatloom_settings_dialog_itest)";
  EXPECT_GT(bar->value(), 0);
  // Still the default of 50: the slider must not have taken the notch as well.
  EXPECT_EQ(s->value(), 50);
  EXPECT_EQ(value_text(s), QStringLiteral("50%"));
  EXPECT_EQ(dlg._footer->geometry(), footer) << "the footer stays";
}

TEST_F(RapDialog, ChipsDimmingAndTheDropGroup) {
  bs::RapSettingsDialog dlg;
  // Finds a chip by its key. The cast on the last return gives both returns the same pointer type,
  // which the deduced return type requires. Callers click the result directly, so the key has to
  // exist in the row.
  auto chip = [](const bs::Keyed<bs::detail::Chip>& chips, const char* key) {
    for (const auto& [k, c] : chips)
      if (k == QLatin1String(key)) return c;
    return static_cast<bs::detail::Chip*>(nullptr);
  };
  chip(dlg._style_chips, "classic")->click();  // the selected one: stays selected
  EXPECT_EQ(selected(dlg._style_chips), QStringLiteral("classic"));
  chip(dlg._style_chips, "drop")->click();
  EXPECT_EQ(selected(dlg._style_chips), QStringLiteral("drop"));
  EXPECT_FALSE(dlg._drop_box->isHidden());
  EXPECT_TRUE(dlg._style_desc->text().startsWith(QStringLiteral("A build-up")));
  chip(dlg._style_chips, "random")->click();
  EXPECT_TRUE(dlg._drop_box->isHidden());
  chip(dlg._chop_chips, "long")->click();
  EXPECT_EQ(selected(dlg._chop_chips), QStringLiteral("long"));
  EXPECT_EQ(dlg._chop_desc->text(), QStringLiteral("Longer phrases, easier to understand."));
  // A key outside the table counts as the table's default.
  dlg._pick_chop(QStringLiteral("tiny"));
  // The fallback has to reach both the remembered key and the chip, or the row would show
  // something other than what is saved.
  EXPECT_EQ(dlg._chop_key, QStringLiteral("normal"));
  EXPECT_EQ(selected(dlg._chop_chips), QStringLiteral("normal"));

  // Set while automatic tempo is still on: a disabled slider refuses the user but not the code,
  // and the value has to survive the switching below.
  dlg._tempo->setValue(120);
  dlg._tempo_auto->setChecked(false);
  EXPECT_TRUE(dlg._tempo_box->isEnabled());
  EXPECT_DOUBLE_EQ(opacity(dlg._tempo_box), 1.0);
  dlg._tempo_auto->setChecked(true);
  EXPECT_FALSE(dlg._tempo_box->isEnabled());
  EXPECT_DOUBLE_EQ(opacity(dlg._tempo_box), 0.4);
  EXPECT_EQ(dlg._collect()["tempo_bpm"], 120) << "a dimmed block is collected all the same";

  // Two effects overlap here: after box 2 is cleared, box 5 alone keeps the chance block enabled,
  // and only clearing the last one disables it.
  dlg._fx_boxes[2].second->setChecked(true);
  EXPECT_TRUE(dlg._fx_chance_box->isEnabled());
  dlg._fx_boxes[5].second->setChecked(true);
  dlg._fx_boxes[2].second->setChecked(false);
  EXPECT_TRUE(dlg._fx_chance_box->isEnabled());
  dlg._fx_boxes[5].second->setChecked(false);
  EXPECT_FALSE(dlg._fx_chance_box->isEnabled());
  dlg._endless->setChecked(false);
  EXPECT_TRUE(dlg._len_box->isEnabled());
  EXPECT_DOUBLE_EQ(opacity(dlg._len_box), 1.0);
}

// Each case goes the whole way: a file is written, a dialog opens on it, its controls are read,
// and Save writes the file again. The result has to be the defaults with only the listed keys
// changed.
TEST_F(RapDialog, StoredFilesAgainstTheOpenedStateAndTheSave) {
  struct Case {
    const char* text;  // nullptr: no file
    const char* style;
    const char* chop;
    // What the opened dialog shows and Save then writes, as a JSON object of keys that
    // differ from the defaults.
    const char* saved;
    std::vector<std::pair<const char*, const char*>> labels;  // slider, value text
  };
  // Numbers out of range move to the nearest limit: 200 becomes 180, and -5 becomes 0. Values of
  // the wrong type, such as 96.5 for the tempo or 1 for a switch, fall back to the default, as do
  // unknown choices; "Drop" fails on its capital letter. Unknown keys are dropped, and a file that
  // is no JSON object counts as none.
  const Case cases[] = {
      {R"({"beat_style": "Drop"})", "classic", "normal", "{}", {}},
      {R"({"chop_size": "tiny"})", "classic", "normal", "{}", {}},
      {R"({"tempo_bpm": 200})", "classic", "normal", R"({"tempo_bpm": 180})",
       {{"_tempo", "180 BPM"}}},
      {R"({"length_seconds": 5, "drop_len": 2, "beat_volume": -5})", "classic", "normal",
       R"({"length_seconds": 10, "drop_len": 4, "beat_volume": 0})",
       {{"_length", "10 s"},
        {"_drop_bars", "4 bars"},
        {"_beat_vol", "Off"}}},
      {R"({"tempo_bpm": 96.5, "endless": 1, "gap_chance": true})", "classic", "normal", "{}", {}},
      {R"({"beat_style": "drop", "chop_size": "short", "tempo_bpm": 60, "fx_echo": true, "extra": 1})", "drop", "short",
       R"({"beat_style": "drop", "chop_size": "short", "tempo_bpm": 60, "fx_echo": true})",
       {{"_tempo", "60 BPM"}}},
      {nullptr, "classic", "normal", "{}", {}},
      {"[1, 2, 3]", "classic", "normal", "{}", {}},
      {"{ not json", "classic", "normal", "{}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    std::error_code ec;
    // The case before has saved a file, which the case without a file would otherwise load.
    fs::remove(cfg(), ec);
    if (c.text) store(c.text);
    bs::RapSettingsDialog dlg;
    EXPECT_EQ(selected(dlg._style_chips), QString::fromUtf8(c.style));
    EXPECT_EQ(selected(dlg._chop_chips), QString::fromUtf8(c.chop));
    // Made a std::string so that the text is compared; two plain char pointers would be compared
    // by address.
    EXPECT_EQ(dlg._drop_box->isHidden(), std::string(c.style) != "drop");
    for (const auto& [name, text] : c.labels) EXPECT_EQ(value_text(slider(dlg, name)), QString::fromUtf8(text));
    dlg.show();
    // Attached before the click, since the spy records only signals sent after it exists.
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg._save_btn->click();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    json expect = vorlix_engine_embeddable::DEFAULT_RAP_SETTINGS;
    const json changed = json::parse(c.saved);
    // Starting from the defaults means that a stray key such as "extra" in the saved file fails
    // the comparison.
    for (const auto& [k, v] : changed.items()) expect[k] = v;
    EXPECT_EQ(stored_json(), expect);
    EXPECT_EQ(stored(), expect.dump(2, ' ', true)) << "the engine's own writing, keys in the defaults' order";
  }
}

// Each value set here differs from its default, so a setting that was lost on the way would come
// back as the default and fail the comparison with `collected`.
TEST_F(RapDialog, ASavedFileLoadsBackAndHoldsExactTypes) {
  bs::RapSettingsDialog dlg;
  dlg._pick_style(QStringLiteral("random"));
  dlg._pick_chop(QStringLiteral("long"));
  dlg._beat_vol->setValue(0);
  dlg._tempo_auto->setChecked(false);
  dlg._tempo->setValue(133);
  dlg._repeat->setValue(100);
  dlg._gap->setValue(1);
  dlg._random_order->setChecked(false);
  dlg._fx_boxes[3].second->setChecked(true);
  dlg._fx_boxes[6].second->setChecked(true);
  dlg._fx_chance->setValue(77);
  dlg._endless->setChecked(false);
  dlg._length->setValue(95);
  // The chosen style keeps the drop group hidden, but its values still have to be saved and
  // loaded.
  dlg._drop_build->setValue(8);
  dlg._drop_bars->setValue(16);
  dlg._drop_random->setChecked(false);
  dlg._drop_voice->setChecked(true);
  const json collected = dlg._collect();
  dlg._save();
  ASSERT_TRUE(fs::exists(cfg()));
  const json saved = stored_json();
  const json& d = vorlix_engine_embeddable::DEFAULT_RAP_SETTINGS;
  // One key for each setting: 7 effects and 15 others.
  ASSERT_EQ(saved.size(), 22u);
  // Walks both objects in step, so the keys have to match in order as well as in name.
  auto di = d.begin();
  // Tells the JSON types apart: a tempo written as 133.0 would be '?' and fail against the
  // default's 'i', though the numbers are equal.
  auto kind = [](const json& v) { return v.is_boolean() ? 'b' : v.is_number_integer() ? 'i' : v.is_string() ? 's' : '?'; };
  for (auto it = saved.begin(); it != saved.end(); ++it, ++di) {
    EXPECT_EQ(it.key(), di.key());
    EXPECT_EQ(kind(*it), kind(*di)) << it.key();
  }
  // A second dialog reads the file afresh, so the comparison covers loading as well as saving.
  bs::RapSettingsDialog again;
  EXPECT_EQ(again._collect(), collected);
  EXPECT_EQ(value_text(again._length), QStringLiteral("1 min 35 s"));
  EXPECT_EQ(value_text(again._beat_vol), QStringLiteral("Off"));
  EXPECT_TRUE(again._tempo_box->isEnabled());
  EXPECT_TRUE(again._len_box->isEnabled());
  EXPECT_TRUE(again._fx_chance_box->isEnabled());
  EXPECT_TRUE(again._drop_box->isHidden()) << "random hides the drop group";
}

TEST_F(RapDialog, ResetThenCancelLeavesTheFile) {
  // Holds only four keys, laid out differently from what Save writes, so any rewriting of the file
  // would show in the last check.
  const std::string text = R"({"beat_style": "drop", "beat_volume": 80, "endless": false, "fx_robot": true})";
  store(text);
  bs::RapSettingsDialog dlg;
  dlg.show();
  EXPECT_EQ(selected(dlg._style_chips), QStringLiteral("drop"));
  dlg._reset_btn->click();
  // Reset acts on the controls alone; the file stays as it was until Save.
  EXPECT_EQ(dlg._collect(), vorlix_engine_embeddable::DEFAULT_RAP_SETTINGS);
  EXPECT_TRUE(dlg._drop_box->isHidden());
  EXPECT_FALSE(dlg._fx_chance_box->isEnabled());
  EXPECT_FALSE(dlg._len_box->isEnabled());
  EXPECT_EQ(value_text(dlg._beat_vol), QStringLiteral("50%"));
  dlg._cancel_btn->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_FALSE(dlg.isVisible());
  // Compared as text, so even filling in the missing defaults would count as a change.
  EXPECT_EQ(stored(), text);
}

TEST_F(RapDialog, AFailedSaveIsToldStaysOpenAndStopsThePreview) {
  // The preview needs a clip in the slot, or it would end by asking for one before Save is
  // clicked.
  save_wav(slot1(), tone(48000 * 2, 440.0, 0.5), 1, 48000);
  fs::create_directories(cfg());  // a folder where the file should be: it cannot be written
  bs::RapSettingsDialog dlg;
  // Replaced before Play is clicked, so the run uses the fake output and needs no sound device.
  dlg._preview = std::make_unique<wobble_settings_qt::PreviewPlayer>(
      fake_output(bs::rap_preview_options(), std::chrono::milliseconds(2)));
  dlg.show();
  dlg._play_btn->click();
  // Kept so that the end of the run can still be awaited after the dialog's own buttons have
  // changed back.
  auto run = dlg._preview->last_run();
  // Save has to meet a preview that is really running; clicked earlier, it might stop a run that
  // had not begun to produce.
  ASSERT_TRUE(wait_until([&] { return run->producer_started.load(); }));
  QSignalSpy finished(&dlg, &QDialog::finished);
  ::testing::internal::CaptureStdout();
  dlg._save_btn->click();
  // Waits while the output is still being captured, as the run ends on threads of its own and the
  // button is enabled again only after that.
  ASSERT_TRUE(wait_until([&] { return dlg._play_btn->isEnabled(); }, 5.0)) << "the preview stopped";
  // rfind with position 0 looks at the start only, so this asks whether the output begins with the
  // line; the system's reason after it may vary.
  EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("[SETTINGS] Could not save rap_settings.json: ", 0), 0u);
  EXPECT_TRUE(dlg.isVisible());
  // No finished signal means that the dialog was neither accepted nor rejected, so the user's
  // settings are still there to save again.
  EXPECT_EQ(finished.size(), 0);
  const QStringList told = vorlix::testing::open_notices("Settings Not Saved");
  ASSERT_EQ(told.size(), 1);
  // "Is a directory" is the system's own wording for the failed write, so the notice has to pass
  // the reason on and not just name the file.
  EXPECT_TRUE(told[0].contains("rap_settings.json") && told[0].contains("Is a directory")) << told[0].toStdString();
  vorlix::testing::close_open_notices();
  // A preview stopped by Save is no failure, so its message line stays empty.
  EXPECT_TRUE(dlg._preview_msg->text().isEmpty());
  // The failed save must not have removed or replaced what stood at the path.
  EXPECT_TRUE(fs::is_directory(cfg()));
  // Waits for the run to be over before the dialog and the test's data folder go away.
  ASSERT_TRUE(wait_until([&] { return run->ended(); }));
}

}  // namespace
}  // namespace vorlix::test
