// The trim editor window: loading the slot, the frame (header, switch, pages, volume and
// button rows), the page switch, the style sheet and the end of the window.
#include "editor/trim_editor_dialog.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "app/palette.h"
#include "common/print_line.h"
#include "common/pyformat.h"
#include "kit/button_styles.h"
#include "platform/app_data_dir.h"

namespace vorlix::trim_editor {

using vorlix_engine_embeddable::SlotFiles;

namespace fs = std::filesystem;

namespace {

using common::print_line;

// The slot's recording; a recording without a single frame offers nothing to edit or save.
std::pair<Clip, int> decode(const fs::path& path) {
  int rate = 0;
  Clip clip = read_sound_file(path, rate);
  if (clip.frames() == 0) throw std::runtime_error("the file holds no audio");
  return {std::move(clip), rate};
}

const QString kStyles = QStringLiteral(R"(QDialog { background: #0a0a0a; color: #fff; }
QPushButton { background: #1a1a1a; color: #e8e8e8; border: 1px solid #2a2a2a; border-radius: 6px; font-weight: normal; font-size: 12px; padding: 8px; }
QPushButton:hover { background: #2a2a2a; border-color: #666; }
QPushButton:pressed { background: #1a1a1a; }
QPushButton#save_btn, QPushButton#cancel_btn { background: #1a1a1a; color: #e8e8e8; border: 1px solid #2a2a2a; border-radius: 6px; font-weight: normal; font-size: 12px; padding: 8px; }
QPushButton#save_btn:hover, QPushButton#cancel_btn:hover { background: #2a2a2a; border-color: #666; }
QPushButton#save_btn:pressed, QPushButton#cancel_btn:pressed { background: #151515; }
QLabel { color: #fff; }
QPushButton#primaryOutline { background: rgba(57,255,20,0.10); border: 1px solid %1; color: %1; font-weight: bold; padding: 0px; }
QPushButton#primaryOutline:hover { background: rgba(57,255,20,0.22); border-color: #6bff4d; }
QPushButton#primaryOutline:pressed { background: rgba(57,255,20,0.06); }
QPushButton#helpbtn { background: rgba(57,255,20,0.14); border: 1px solid %1; border-radius: 6px; color: %1; font-size: 12px; font-weight: bold; padding: 0px; }
QPushButton#helpbtn:hover { background: rgba(57,255,20,0.26); }
QPushButton#helpbtn:pressed { background: rgba(57,255,20,0.40); }
QComboBox { background: #1a1a1a; color: #e8e8e8; border: 1px solid #2a2a2a; border-radius: 6px; padding: 4px 10px; font-size: 12px; }
QComboBox:hover { border-color: #666; }
QComboBox:disabled { color: #555; border-color: #1c1c1c; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox QAbstractItemView { background: #141414; color: #e8e8e8; border: 1px solid #2a2a2a; selection-background-color: rgba(57,255,20,0.22); selection-color: #fff; outline: none; }
QFrame#panel { background: #0d0d0d; border: 1px solid #1c1c1c; border-radius: 10px; }
QScrollArea#stripScroll { background: transparent; border: none; }
QScrollArea#stripScroll > QWidget > QWidget { background: transparent; }
QScrollBar:horizontal { background: #0a0a0a; height: 8px; border-radius: 4px; margin: 0px; }
QScrollBar::handle:horizontal { background: rgba(57,255,20,70); border-radius: 4px; min-width: 30px; }
QScrollBar::handle:horizontal:hover { background: rgba(57,255,20,130); }
QScrollBar::handle:horizontal:pressed { background: rgba(57,255,20,210); }
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }
QScrollBar:vertical { background: #0a0a0a; width: 8px; border-radius: 4px; margin: 0px; }
QScrollBar::handle:vertical { background: rgba(57,255,20,70); border-radius: 4px; min-height: 30px; }
QScrollBar::handle:vertical:hover { background: rgba(57,255,20,130); }
QScrollBar::handle:vertical:pressed { background: rgba(57,255,20,210); }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; })")
                            .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN));

}  // namespace

std::optional<int> profile_of_bank_dir(const fs::path& bank_dir) {
  static const QRegularExpression name(QStringLiteral("^profile_([0-9]+)_data$"));
  const QRegularExpressionMatch m = name.match(QString::fromStdString(bank_dir.filename().string()));
  if (!m.hasMatch()) return std::nullopt;
  bool ok = false;
  const int n = m.captured(1).toInt(&ok);
  return ok ? std::optional<int>(n) : std::nullopt;
}

TrimEditorDialog::TrimEditorDialog(int slot, const QString& bank, QWidget* parent, std::optional<int> head_idx)
    : SheetFrame(parent), slot_number(slot), head_idx_(head_idx) {
  bank_dir = fs::path(bank.toStdString());
  file_path = SlotFiles(bank_dir, slot_number).recording();
  setWindowTitle(QStringLiteral("Trim Editor - Slot %1").arg(slot_number));
  setFixedSize(900, 820);
  const QString icon = resource_path(QStringLiteral("vorlix.ico"));
  if (QFile::exists(icon)) setWindowIcon(QIcon(icon));

  auto [samples, rate] = _load_audio();
  audio_data = samples;
  sample_rate = rate;
  if (audio_data) _original_audio_data = std::make_shared<const Clip>(*audio_data);
  if (!audio_data) {
    // The window never shows: the notice goes over the window that asked for it.
    popup_kit::critical(parent, QStringLiteral("Error"), QStringLiteral("Failed to load audio file"));
    load_failed = true;
    done(QDialog::Rejected);
    return;
  }
  duration = static_cast<double>(audio_data->frames()) / *sample_rate;

  player = std::make_unique<AudioPlayer>();
  player->device = head_idx_;
  player->load_audio(audio_data, *sample_rate);
  connect(player.get(), &AudioPlayer::position_changed, this, &TrimEditorDialog::_on_playback_position);
  connect(player.get(), &AudioPlayer::playback_finished, this, &TrimEditorDialog::_on_playback_finished);

  volume = SlotFiles(bank_dir, slot_number).gain_percent();
  player->set_volume(static_cast<double>(volume));

  _mix_wire_handlers();
  _setup_ui();
  _apply_styles();
}

TrimEditorDialog::~TrimEditorDialog() {
  // The one-shot playback outlives the window: nothing it started may go on sounding. A
  // window that ended has stopped already, and must not cut off what another part plays.
  try {
    if ((player && player->playing) || (mix_player && mix_player->playing)) stop_all_sound();
  } catch (...) {
  }
}

std::pair<ClipPtr, std::optional<int>> TrimEditorDialog::_load_audio() {
  try {
    if (!fs::exists(file_path)) return {nullptr, std::nullopt};
    // Taken before the decoding: a write during it reads as a newer recording.
    loaded_recording = vorlix_engine_embeddable::recording_version(file_path);
    auto [clip, rate] = decode(file_path);
    const double a = static_cast<double>(clip.frames()) / rate;
    Clip stripped = _strip_leading_silence(clip, rate);
    const double b = static_cast<double>(stripped.frames()) / rate;
    print_line(common::strprintf("[TRIM] Loaded audio: %.3fs -> %.3fs (removed %.3fs leading silence)", a, b, a - b));
    return {std::make_shared<const Clip>(std::move(stripped)), rate};
  } catch (const std::exception& e) {
    print_line(std::string("Error loading audio: ") + e.what());
  } catch (...) {
    print_line("Error loading audio: unknown error");
  }
  return {nullptr, std::nullopt};
}

void TrimEditorDialog::_setup_ui() {
  _channels = audio_data && !audio_data->flat ? static_cast<int>(audio_data->channels) : 1;
  _cur_profile = profile_of_bank_dir(bank_dir);
  _mix_mode.reset();
  _mix_lib_path.reset();
  _mix_bounds.clear();

  mix_player = std::make_unique<AudioPlayer>();
  mix_player->device = head_idx_;
  mix_player->set_volume(static_cast<double>(volume));
  connect(mix_player.get(), &AudioPlayer::position_changed, this, &TrimEditorDialog::_mix_on_pos);
  connect(mix_player.get(), &AudioPlayer::playback_finished, this, &TrimEditorDialog::_mix_stop);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(15);
  layout->setContentsMargins(20, 20, 20, 20);

  layout->addWidget(popup_kit::logo_title(QStringLiteral("TRIM SLOT %1").arg(slot_number)));

  info_label = new QLabel(QStringLiteral("Duration: %1s \u2022 Sample Rate: %2Hz")
                              .arg(QString::number(duration, 'f', 2))
                              .arg(sample_rate.value_or(0)));
  info_label->setStyleSheet(QStringLiteral("font-size: 12px; color: #888;"));
  layout->addWidget(info_label);

  auto* switch_row = new QHBoxLayout;
  tab_switch = new TabSwitch({QStringLiteral("TRIM"), QStringLiteral("REMIX LAB")}, {110, 150});
  switch_row->addWidget(tab_switch);
  switch_row->addStretch();
  layout->addLayout(switch_row);

  stack = new QStackedWidget;
  stack->addWidget(_build_trim_page());
  auto* mix_holder = new QWidget;
  auto* mix_layout = new QVBoxLayout(mix_holder);
  mix_layout->setContentsMargins(0, 0, 0, 0);
  mix_layout->addWidget(_build_mix_page());
  stack->addWidget(mix_holder);
  layout->addWidget(stack, 1);

  auto* volume_row = new QHBoxLayout;
  volume_row->addWidget(new QLabel(QStringLiteral("Volume:")));
  volume_slider = new vorlix_gui_qt::AudioWaveSlider(Qt::Horizontal);
  volume_slider->setRange(0, 200);
  volume_slider->setValue(static_cast<int>(std::clamp<long long>(volume, 0, 200)));
  volume_row->addWidget(volume_slider);
  volume_label = new QLabel(QStringLiteral("%1%").arg(volume));
  volume_label->setFixedWidth(50);
  volume_label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN)));
  volume_row->addWidget(volume_label);
  layout->addLayout(volume_row);

  connect(tab_switch, &TabSwitch::changed, this, &TrimEditorDialog::_set_tab);
  connect(volume_slider, &QSlider::valueChanged, this, &TrimEditorDialog::_on_volume_changed);

  auto* button_row = new QHBoxLayout;
  save_btn = new QPushButton(QStringLiteral("Save"));
  save_btn->setObjectName(QStringLiteral("save_btn"));
  save_btn->setFixedSize(100, 36);
  save_btn->setStyleSheet(kit::accent_button_qss({.line_breaks = true}));
  connect(save_btn, &QPushButton::clicked, this, &TrimEditorDialog::_save_clicked);
  cancel_btn = new QPushButton(QStringLiteral("Cancel"));
  cancel_btn->setObjectName(QStringLiteral("cancel_btn"));
  cancel_btn->setFixedSize(100, 36);
  connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
  save_hint = new QLabel;
  save_hint->setStyleSheet(QStringLiteral("color: #666; font-size: 11px;"));
  button_row->addWidget(save_btn);
  button_row->addWidget(cancel_btn);
  button_row->addSpacing(10);
  button_row->addWidget(save_hint);
  button_row->addStretch();
  layout->addLayout(button_row);

  _update_trim_labels();
  _mix_init();
  _set_tab(0);
}

void TrimEditorDialog::_set_tab(int idx) {
  _stop_trim_tab_playback();
  _mix_stop();
  stack->setCurrentIndex(idx);
  tab_switch->set_index(idx);
  if (idx == 1) {
    std::error_code ec;
    if (!fs::exists(_mix_tour_flag(), ec)) QTimer::singleShot(400, this, [this] { _mix_start_tour(false); });
  }
  save_hint->setText(idx == 0 ? QStringLiteral("Saves the trimmed clip.")
                              : QStringLiteral("Save lets you choose which profile and slot your new clip goes into."));
}

void TrimEditorDialog::_apply_styles() { setStyleSheet(kStyles); }

void TrimEditorDialog::_stop_trim_tab_playback() {
  try {
    if (player) player->stop();
    if (play_btn) play_btn->setText(QStringLiteral("Play"));
  } catch (...) {
  }
}

void TrimEditorDialog::stop_all_sound() {
  if (player) player->stop();
  if (mix_player) mix_player->stop();
  _mix_live_stop();
}

void TrimEditorDialog::done(int result) {
  try {
    stop_all_sound();
  } catch (...) {
  }
  SheetFrame::done(result);
}

void TrimEditorDialog::closeEvent(QCloseEvent* event) {
  try {
    stop_all_sound();
  } catch (...) {
  }
  SheetFrame::closeEvent(event);
}

// --- Remix lab: the page and its playback come with the remix lab itself ---

// The page and the lab's state: mix_page.cpp, mix_state.cpp.

// The first-use tour: mix_tour.cpp.

fs::path TrimEditorDialog::_mix_tour_flag() const {
  return platform::app_data_dir().value_or(fs::path(".") / "Vorlix") / ".mix_tour_shown";
}

}  // namespace vorlix::trim_editor
