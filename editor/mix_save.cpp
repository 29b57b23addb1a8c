// The remix lab's save pop-up and the files of a save.
#include "editor/mix_save.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <system_error>

#include "common/private_files.h"
#include "editor/trim_editor_slot_files.h"
#include "kit/popup_kit.h"
#include "kit/popup_kit_buttons.h"
#include "kit/upload_drop_down.h"

namespace vorlix::trim_editor {

using vorlix_engine_embeddable::SlotFiles;

namespace fs = std::filesystem;

namespace {

const char* const kCaptionStyle = "color: #8a8e8a; font-size: 10px; font-weight: 700; letter-spacing: 1.6px;";

// The returned layout has no parent yet; the caller's addLayout takes over both it and the widgets
// in it.
QVBoxLayout* captioned(const QString& caption, QWidget* picker) {
  auto* col = new QVBoxLayout;
  col->setSpacing(5);
  auto* label = new QLabel(caption);
  label->setStyleSheet(QString::fromLatin1(kCaptionStyle));
  col->addWidget(label);
  col->addWidget(picker);
  return col;
}

}  // namespace

MixSaveDialog::MixSaveDialog(QWidget* parent, int initial_profile, int initial_slot, ProfileDirFn profile_dir_fn)
    : SheetDialog(parent, QStringLiteral("green")),
      profile(initial_profile),
      slot(initial_slot),
      _pdir(std::move(profile_dir_fn)) {
  setFixedWidth(420);
  setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));

  content->addWidget(popup_kit::sheet_header(
      QStringLiteral("Save New Clip"),
      {.subtitle = QStringLiteral("Choose where your new clip is saved."), .kicker = QStringLiteral("Remix Lab")}));

  auto* body = new QVBoxLayout;
  body->setContentsMargins(32, 4, 32, 8);
  body->setSpacing(10);
  QStringList profiles, slot_items;
  // Profiles count from 1 and slots from 0, so a profile's list index is one less than its number
  // while a slot's index is its number. _refresh, _update_note and _ok convert back in the same
  // way.
  for (int p = 1; p <= 9; ++p)
    profiles << QStringLiteral("Profile %1").arg(p) + (p == profile ? QStringLiteral(" (Current)") : QString());
  for (int s = 0; s <= 9; ++s) slot_items << QStringLiteral("Slot %1").arg(s);
  pc = new vorlix_gui_qt::UploadDropDown(profiles);
  sc = new vorlix_gui_qt::UploadDropDown(slot_items);
  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  row->addLayout(captioned(QStringLiteral("PROFILE"), pc), 1);
  row->addLayout(captioned(QStringLiteral("SLOT"), sc), 1);
  body->addLayout(row);
  note = new QLabel;
  note->setWordWrap(true);
  note->setMinimumHeight(34);
  body->addWidget(note);
  content->addLayout(body);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(32, 6, 32, 26);
  buttons->setSpacing(10);
  buttons->addStretch();
  auto* cancel = popup_kit::cta(QStringLiteral("Cancel"), QStringLiteral("green"), false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* save = popup_kit::cta(QStringLiteral("Save"));
  connect(save, &QPushButton::clicked, this, &MixSaveDialog::_ok);
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  content->addLayout(buttons);

  // The first picks are set before the pickers report changes, so they refresh nothing.
  pc->setCurrentIndex(std::clamp(profile - 1, 0, 8));
  sc->setCurrentIndex(std::clamp(slot, 0, 9));
  pc->on_change = [this] { _refresh(); };
  sc->on_change = [this] { _refresh(); };
  // Called by hand once, because the callbacks were attached after the first picks; it fills the
  // note and records the first version.
  _refresh();
  auto* recheck = new QTimer(this);
  recheck->setInterval(kNoteRecheckMs);
  // Only the note is renewed on the timer. Calling _refresh here would also replace
  // shown_recording, which has to stay the version found when the slot was picked.
  connect(recheck, &QTimer::timeout, this, [this] { _update_note(); });
  recheck->start();
}

void MixSaveDialog::_refresh() {
  const int p = pc->currentIndex() + 1;
  const int s = sc->currentIndex();
  const fs::path picked = SlotFiles(_pdir(p), s).recording();
  // Records which recording the slot held at the moment of the pick, together with the pick it
  // belongs to, so _ok can tell whether the two still match.
  shown_recording = vorlix_engine_embeddable::recording_version(picked);
  shown_pick = {p, s};
  _update_note();
}

void MixSaveDialog::_update_note() {
  std::error_code ec;
  const fs::path picked = SlotFiles(_pdir(pc->currentIndex() + 1), sc->currentIndex()).recording();
  // With the error code form a failed check does not throw inside the timer's handler; it counts
  // as no clip.
  const bool held = fs::exists(picked, ec);
  const QString text =
      held ? QStringLiteral("This slot already has a clip. It will be replaced, and the old one is kept as a backup.")
           : QStringLiteral("This slot is empty.");
  // Text and colour both follow from `held`, so equal text means there is nothing to restyle on
  // this tick. The note starts out empty, so the first call gets past this test.
  if (note->text() == text) return;
  note->setText(text);
  note->setStyleSheet(held ? QStringLiteral("color: #f0b429; font-size: 11px;")
                           : QStringLiteral("color: #8a8e8a; font-size: 11px;"));
}

void MixSaveDialog::_ok() {
  profile = pc->currentIndex() + 1;
  slot = sc->currentIndex();
  // When the recorded version belongs to another pick than the one being accepted, it is read
  // again for this one. Otherwise the earlier version is kept, even if the file has changed since.
  if (shown_pick != std::pair<int, int>(profile, slot))
    shown_recording = vorlix_engine_embeddable::recording_version(SlotFiles(_pdir(profile), slot).recording());
  accept();
}

// Makes sure the profile folder exists, then hands everything on to save_slot_unless_kept and
// returns its answer. `read` is passed by reference, so the caller's own object is the one that
// call works on.
bool write_mix_into_slot(const fs::path& dir, int slot_number, const EditorClip<float>& mix, int sample_rate,
                         long long volume, vorlix_engine_embeddable::RecordingVersion& read,
                         const std::function<bool(const vorlix_engine_embeddable::RecordingVersion&)>& replace_newer) {
  std::error_code ec;
  common::create_private_folders(dir, ec);
  // Stops before any clip is written and names the folder, so the failure is reported where it
  // arose.
  if (ec) throw SaveError("cannot create " + dir.string() + ": " + ec.message());
  return save_slot_unless_kept(dir, slot_number, mix, sample_rate, volume, read, replace_newer);
}

}  // namespace vorlix::trim_editor
