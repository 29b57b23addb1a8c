#include "main_window/home/upload_dialog.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/palette.h"
#include "kit/popup_kit.h"
#include "kit/upload_drop_down.h"
#include "main_window/home/drop_zone.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// The small grey caption above a drop-down.
QLabel* caption(const QString& text) {
  auto* label = new QLabel(text);
  label->setStyleSheet(QStringLiteral("color: #7a7a7a; background: transparent;"));
  QFont f(QStringLiteral("Segoe UI"), 7);
  f.setBold(true);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  label->setFont(f);
  return label;
}

}  // namespace

UploadCustomAudioDialog::UploadCustomAudioDialog(MainWindow* window)
    : GlassDialog(window, QStringLiteral("CUSTOM AUDIO"), QStringLiteral("Load your own sound into any profile slot."), 460),
      window_(window) {
  setWindowTitle(QStringLiteral("Custom Audio"));
  setModal(false);
  _blur_parent = nullptr;
  body->setSpacing(16);

  auto* selectors = new QHBoxLayout;
  selectors->setSpacing(14);
  auto* profile_col = new QVBoxLayout;
  profile_col->setSpacing(5);
  profile_col->addWidget(caption(QStringLiteral("PROFILE")));
  profile_combo = new UploadDropDown({}, this);
  update_profile_items();
  profile_col->addWidget(profile_combo);
  auto* slot_col = new QVBoxLayout;
  slot_col->setSpacing(5);
  slot_col->addWidget(caption(QStringLiteral("SLOT")));
  QStringList slots_;
  for (int k = 0; k < 10; ++k) slots_ << QStringLiteral("Slot %1").arg(k);
  slot_combo = new UploadDropDown(slots_, this);
  slot_col->addWidget(slot_combo);
  selectors->addLayout(profile_col);
  selectors->addLayout(slot_col);
  body->addLayout(selectors);

  drop_zone = new DropZone;
  drop_zone->setObjectName(QStringLiteral("drop_zone"));
  drop_zone->on_drop = [this](const QString& path) { _handle_drop(path); };
  body->addWidget(drop_zone);

  target_lbl = new QLabel;
  target_lbl->setTextFormat(Qt::RichText);
  target_lbl->setStyleSheet(QStringLiteral("font-size: 11px; background: transparent;"));
  auto* target_row = new QHBoxLayout;
  target_row->setContentsMargins(2, 0, 2, 0);
  target_row->addWidget(target_lbl);
  target_row->addStretch();
  body->addLayout(target_row);
  profile_combo->on_change = [this] { _update_target(); };
  slot_combo->on_change = [this] { _update_target(); };
  _update_target();

  drop_zone->on_click = [this] { _do_browse(); };

  browse_btn = GlassDialog::button(QStringLiteral("Browse Files"), true);
  browse_btn->setAutoDefault(false);
  connect(browse_btn, &QPushButton::clicked, this, [this] { _do_browse(); });
  close_btn = GlassDialog::button(QStringLiteral("Close"));
  close_btn->setAutoDefault(false);
  connect(close_btn, &QPushButton::clicked, this, [this] { close(); });
  footer->addStretch(1);
  footer->addWidget(close_btn);
  footer->addWidget(browse_btn);

  connect(this, &QDialog::finished, this, [this] { _on_upload_dialog_finished(); });
}

void UploadCustomAudioDialog::update_profile_combo() {
  update_profile_items();
  _update_target();
}

void UploadCustomAudioDialog::update_profile_items() {
  const int current = window_ ? window_->current_profile.load() : 1;
  profile_combo->clear();
  for (int i = 1; i <= 9; ++i) {
    profile_combo->addItem(QStringLiteral("Profile %1").arg(i) + (i == current ? QStringLiteral(" (Current)") : QString()));
  }
  profile_combo->setCurrentIndex(current - 1);
}

void UploadCustomAudioDialog::_update_target() {
  target_lbl->setText(QStringLiteral("<span style='color:#7a7a7a;'>Saving to&nbsp;&nbsp;</span><span style='color:") +
                      QString::fromLatin1(ACCENT_GREEN) + QStringLiteral("; font-weight:bold;'>Profile ") +
                      QString::number(profile_combo->currentIndex() + 1) +
                      QStringLiteral("&nbsp;&nbsp;·&nbsp;&nbsp;Slot ") + QString::number(slot_combo->currentIndex()) +
                      QStringLiteral("</span>"));
}

void UploadCustomAudioDialog::_handle_drop(const QString& path) {
  if (window_) window_->_upload_audio_file_from_path(path, profile_combo->currentIndex() + 1, slot_combo->currentIndex(), this);
}

void UploadCustomAudioDialog::_do_browse() {
  if (window_) window_->_upload_audio_file(profile_combo->currentIndex() + 1, slot_combo->currentIndex(), this);
}

void UploadCustomAudioDialog::_on_upload_dialog_finished() {
  popup_kit::_remove_overlay(_upload_blur);
  _upload_blur = nullptr;
  profile_combo->_close_popup();
  slot_combo->_close_popup();
  // A closed dialog is never shown again: the next opening builds a new one.
  deleteLater();
}

}  // namespace vorlix::vorlix_gui_qt
