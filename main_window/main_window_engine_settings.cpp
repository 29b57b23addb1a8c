// Slider changes handed to the engine: kept in the store at once, written and pushed to the
// running engine 500 ms after the last change (one write per gesture, not one per step); and the reset of the six engine sliders with its glide and its
// confirmation.
#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "app/config.h"
#include "app/main_script.h"
#include "app/palette.h"
#include "common/pyformat.h"
#include "common/threads.h"
#include "main_window/controls/slider_card.h"
#include "kit/glass_dialog.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// One engine setting as the reset needs it. The stored value and the slider position use different
// scales, so the two must be changed together: 1.0 in the store is position 10 on the speed and
// microphone sliders. The text in the confirmation is a third, separate copy.
struct DefaultRow {
  const char* key;
  common::json value;
  SliderCard* MainWindow::*card;
  int target;
  const char* name;
  const char* shown;
};

// Built on the first call and shared by the glide, the final write and the confirmation. The cards
// are pointers to members, so the table belongs to no particular window.
const std::array<DefaultRow, 6>& default_rows() {
  static const std::array<DefaultRow, 6> rows{{
      {"record_length", 3, &MainWindow::rec_dur_card, 3, "Recording Duration", "3sec"},
      {"speed_multiplier", 1.0, &MainWindow::play_speed_card, 10, "Playback Speed", "1.0x"},
      {"pitch_down", 4, &MainWindow::pitch_down_card, 4, "Pitch Down", "4st"},
      {"pitch_up", 4, &MainWindow::pitch_up_card, 4, "Pitch Up", "4st"},
      {"replay_volume", 100, &MainWindow::replay_vol_card, 100, "Replay Volume", "100%"},
      {"mic_volume", 1.0, &MainWindow::mic_vol_card, 10, "Microphone Volume", "1.0x"},
  }};
  return rows;
}

constexpr int kSteps = 36;     // 600 ms at 60 frames a second
// Integer division gives 16, so the 36 steps wait at least 576 ms in all.
constexpr int kStepMs = 1000 / 60;

// A number as the console shows it: 3, 100, 1.0, 1.5.
QString value_text(const common::json& v) {
  if (v.is_number_float()) return QString::fromStdString(common::float_repr(v.get<double>()));
  return QString::fromStdString(v.dump());
}

// State carried from one timer step to the next. Start positions are read once, so each step is
// worked out from the same origin and rounding does not add up. A slider destroyed during the
// glide turns into a null pointer and is skipped.
struct Glide {
  struct Slider {
    QPointer<AudioWaveSlider> slider;
    int start;
    int target;
  };
  std::vector<Slider> sliders;
  int step = 0;
};

}  // namespace

// Eases in, then out, and drops the fraction. From 0 to 100, step 9 gives t = 0.25 and 12, step 18
// gives 50, and step 27 gives 87.
int MainWindow::_reset_position(int start, int target, int step) {
  const double t = static_cast<double>(step) / kSteps;
  const double eased = t < 0.5 ? 2.0 * t * t : 1.0 - std::pow(2.0 - 2.0 * t, 2) / 2.0;
  return static_cast<int>(start + (target - start) * eased);
}

void MainWindow::_update_engine_config(const std::string& key, const common::json& value) {
  // While a backup import runs a slider is refused and shows what the store holds again.
  if (_refused_while_importing()) {
    _show_stored_settings();
    return;
  }
  cfg->stage(key, value);
  // One timer serves every key, so a change to a second slider within the delay replaces the first
  // one's call. Only the last key is logged, but the flush is not tied to a key.
  if (_config_update_timer) {
    _config_update_timer->stop();
    _config_update_timer->deleteLater();
  }
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  // Key and value are captured by copy because the caller's references may be gone when the timer
  // fires.
  connect(timer, &QTimer::timeout, this, [this, key, value] { _apply_config_changes(key, value); });
  _config_update_timer = timer;
  timer->start(engine_delays.config_push);
}

void MainWindow::_reload_engine_config() {
  // The engine reads the file: staged slider steps go to it first.
  cfg->flush();
  try {
    engine_calls.reload_config();
  } catch (...) {
    console_log(QStringLiteral("[ERROR] Config reload failed: ") +
                QString::fromStdString(common::current_exception_message()));
    // Passed on so that the reset does not log success; callers can swallow it because it is
    // already in the console.
    throw;
  }
}

void MainWindow::_apply_config_changes(const std::string& key, const common::json& value) {
  cfg->flush();
  console_log(QStringLiteral("[CONFIG] ") + QString::fromStdString(key) + QStringLiteral(" = ") + value_text(value));
  if (ENGINE_AVAILABLE.load() && engine_running) {
    try {
      _reload_engine_config();
    } catch (...) {
    }
  }
  // Reached even when the engine is off or its reload failed.
  if (save_current_profile) save_current_profile();
}

void MainWindow::_reset_defaults() {
  if (_refused_while_importing()) return;
  auto glide = std::make_shared<Glide>();
  for (const DefaultRow& row : default_rows()) {
    SliderCard* card = this->*row.card;
    // A missing card only drops out of the animation; its default is still written at the end.
    if (!card || !card->slider) continue;
    glide->sliders.push_back({card->slider, card->slider->value(), row.target});
  }
  _reset_step(glide);
}

// The state comes as a void pointer because Glide is local to this file. Each pending timer holds
// a share of it, so it is freed after the last step.
void MainWindow::_reset_step(const std::shared_ptr<void>& state) {
  auto glide = std::static_pointer_cast<Glide>(state);
  if (glide->step < kSteps) {
    for (const Glide::Slider& s : glide->sliders)
      if (s.slider) s.slider->setValue(_reset_position(s.start, s.target, glide->step));
    ++glide->step;
    QTimer::singleShot(kStepMs, this, [this, state] { _reset_step(state); });
    return;
  }
  // Step 35 can stop short, at 99 on the way from 0 to 100, so the exact targets are set here.
  for (const Glide::Slider& s : glide->sliders)
    if (s.slider) s.slider->setValue(s.target);
  // One write for the six values (the glide's steps were only staged).
  cfg->edit_data([](common::json& data) {
    for (const DefaultRow& row : default_rows()) data[row.key] = row.value;
  });
  cfg->save();
  if (ENGINE_AVAILABLE.load() && engine_running) {
    try {
      _reload_engine_config();
      console_log(QStringLiteral("[CONFIG] Reset to defaults"));
    } catch (...) {
    }
  } else {
    console_log(QStringLiteral("[CONFIG] Reset to defaults"));
  }
  _show_defaults_restored();
}

GlassDialog* MainWindow::_defaults_restored_dialog(QWidget* parent) {
  auto* dlg = new GlassDialog(parent, QStringLiteral("DEFAULTS RESTORED"),
                              QStringLiteral("Engine settings are back to their original values."), 440,
                              QStringLiteral("green"), QString(), QStringLiteral("tick"));
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(26);
  grid->setVerticalSpacing(9);
  int i = 0;
  for (const DefaultRow& row : default_rows()) {
    auto* cell = new QHBoxLayout;
    cell->setSpacing(8);
    auto* name = new QLabel(QString::fromLatin1(row.name));
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(TEXT_SECONDARY));
    auto* shown = new QLabel(QString::fromLatin1(row.shown));
    shown->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 700;").arg(ACCENT_GREEN));
    cell->addWidget(name);
    cell->addStretch();
    cell->addWidget(shown);
    // Fills two columns row by row: entry 3 goes to row 1, column 1.
    grid->addLayout(cell, i / 2, i % 2);
    ++i;
  }
  dlg->body->addLayout(grid);
  dlg->footer->addStretch();
  auto* ok = GlassDialog::button(QStringLiteral("OK"), true);
  connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
  dlg->footer->addWidget(ok);
  return dlg;
}

void MainWindow::_show_defaults_restored() {
  GlassDialog* dlg = _defaults_restored_dialog(this);
  dlg->exec();
  // The window is the dialog's parent and would otherwise keep each closed one until it is
  // destroyed itself.
  dlg->deleteLater();
}

}  // namespace vorlix::vorlix_gui_qt
