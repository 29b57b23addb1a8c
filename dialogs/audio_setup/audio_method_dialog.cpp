/*
 * Builds the two-card picker, keeps the current choice in `_chosen` and runs the sheet modally. A
 * card press reaches _on_card_clicked, which records the method, and _refresh_selection then
 * passes the selected state to both cards; the preference is written only when _on_confirm calls
 * set_method. The mouse handlers turn a drag on the background into a window move, handed to the
 * window system first and done by hand if that is refused. show_audio_method_dialog reads the
 * choice after the nested loop ends and before it deletes the dialog.
 */
#include "dialogs/audio_setup/audio_method_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

#include "dialogs/audio_setup/audio_method_dialog_card.h"
#include "dialogs/audio_setup/audio_setup_wizard.h"
#include "engine/audio_method.h"

namespace vorlix::audio_method_dialog {

namespace {

// 520 px high, the header and the two cards' fixed rows overlap the bullets over the
// diagrams; 590 px is what the layout needs for them to stand apart.
constexpr int DIALOG_W = 700;
constexpr int DIALOG_H = 590;

QStringList texts(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* s : items) out << QString::fromUtf8(s);
  return out;
}

// A method's name as the first run's method page gives it, so that both pickers say the same.
QString method_title(const std::string& method) {
  // Keys must match exactly; a method absent from the table falls through to its raw key, so the
  // card still gets a title.
  for (const audio_setup_wizard::MethodInfo& m : audio_setup_wizard::METHOD_INFO()) {
    if (m.key == method) return QString::fromUtf8(m.title);
  }
  return QString::fromStdString(method);
}

}  // namespace

AudioMethodDialog::AudioMethodDialog(QWidget* parent, const std::optional<std::string>& current_method)
    : SheetDialog(parent, QStringLiteral("green"), false, true, QStringLiteral("Audio Method")) {
  setFixedSize(DIALOG_W, DIALOG_H);
  _chosen = current_method && !current_method->empty() ? *current_method : audio_method::get_method();

  content->addWidget(popup_kit::sheet_header(
      QStringLiteral("Choose Audio Method"),
      {.subtitle = QStringLiteral("Pick how Vorlix captures your audio. You can change this anytime."),
       .kicker = QStringLiteral("Audio setup")}));

  auto* body = new QWidget;
  body->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* body_lay = new QVBoxLayout(body);
  body_lay->setContentsMargins(24, 4, 24, 14);
  body_lay->setSpacing(10);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  _wasapi_card = new detail::MethodCard(
      QString::fromStdString(audio_method::METHOD_WASAPI), method_title(audio_method::METHOD_WASAPI),
      QStringLiteral("DEFAULT"),
      false, QStringLiteral("Mixed audio"), QStringLiteral("Records game audio and voice chat together"),
      texts({"Quick setup", "Vorlix creates VB-CABLE", "Great for getting started"}),
      QStringLiteral("No extra software needed"), QStringLiteral("mixed"));
  _ab_card = new detail::MethodCard(
      QString::fromStdString(audio_method::METHOD_AB), method_title(audio_method::METHOD_AB),
      QStringLiteral("RECOMMENDED"),
      true, QStringLiteral("Clean voice replay"),
      QStringLiteral("Keeps voice separate from game audio for cleaner replays"),
      texts({"Best replay quality", "Cleaner voice clips", "More control"}),
      QStringLiteral("Vorlix sets up the second cable for you"), QStringLiteral("clean"));
  row->addWidget(_wasapi_card, 1);
  row->addWidget(_ab_card, 1);
  body_lay->addLayout(row, 1);

  connect(_wasapi_card, &detail::MethodCard::clicked, this, &AudioMethodDialog::_on_card_clicked);
  connect(_ab_card, &detail::MethodCard::clicked, this, &AudioMethodDialog::_on_card_clicked);
  // Needs `_chosen` and both card pointers set. New cards start unselected, so this call changes
  // only the preselected one.
  _refresh_selection();
  content->addWidget(body, 1);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(24, 0, 24, 22);
  footer->setSpacing(10);
  footer->addStretch(1);
  auto* cancel = popup_kit::cta(QStringLiteral("Cancel"), QStringLiteral("green"), false);
  // A QPushButton in a dialog is auto-default and takes over Enter when focused; with that off,
  // Enter stays with Confirm Selection.
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &AudioMethodDialog::reject);
  footer->addWidget(cancel);
  _confirm_btn = popup_kit::cta(QStringLiteral("Confirm Selection"), QStringLiteral("green"), true);
  _confirm_btn->setDefault(true);
  connect(_confirm_btn, &QPushButton::clicked, this, &AudioMethodDialog::_on_confirm);
  footer->addWidget(_confirm_btn);
  content->addLayout(footer);

  // A layout can impose its own size limits on the window. They are lifted before the size is
  // fixed again, so 700 x 590 holds whatever room the content asks for.
  layout()->setSizeConstraint(QLayout::SetNoConstraint);
  setFixedSize(DIALOG_W, DIALOG_H);
}

// The id is the audio_method key the card was built with, so it compares directly with the method
// constants. Only memory changes here: Cancel leaves the stored preference as it was.
void AudioMethodDialog::_on_card_clicked(const QString& method_id) {
  _chosen = method_id.toStdString();
  _refresh_selection();
}

// Both cards are told each time, so choosing one clears the other. A `_chosen` that equals neither
// key leaves both unselected.
void AudioMethodDialog::_refresh_selection() {
  _wasapi_card->setSelected(_chosen == audio_method::METHOD_WASAPI);
  _ab_card->setSelected(_chosen == audio_method::METHOD_AB);
}

void AudioMethodDialog::_on_confirm() {
  // The early return keeps `_chosen` and the nested loop as they are, so the user can confirm
  // again or cancel.
  if (!audio_method::set_method(_chosen)) {
    popup_kit::warning(this, QStringLiteral("Save Failed"), QStringLiteral("Could not save the audio method."));
    return;
  }
  accept();
}

void AudioMethodDialog::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) _drag_from = e->globalPosition().toPoint();
}

void AudioMethodDialog::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton)) return;
  const QPoint at = e->globalPosition().toPoint();
  // Tested before `_drag_from`, which is already empty once the window follows the pointer.
  if (_follow_offset) {
    move(at - *_follow_offset);
    return;
  }
  // The threshold lets a click with a slight jitter pass without a move. With a start distance of
  // 10, going 6 right and 3 down counts 9 and waits; one pixel more starts the move.
  if (!_drag_from || (at - *_drag_from).manhattanLength() < QApplication::startDragDistance()) return;
  const QPoint from = *_drag_from;
  // Cleared before the move is tried, so one press asks the window system at most once.
  _drag_from.reset();
  QWindow* win = windowHandle();
  if (!win || win->startSystemMove()) return;
  // No window manager to hand the move to: keep the pressed spot under the pointer.
  _follow_offset = from - frameGeometry().topLeft();
  // The offset comes from the press point, so the window also catches up the distance covered
  // below the threshold. Pressed at (500, 300) with the frame at (400, 250), the offset is (100,
  // 50); a pointer now at (512, 300) puts the corner at (412, 250).
  move(at - *_follow_offset);
}

void AudioMethodDialog::mouseReleaseEvent(QMouseEvent* e) {
  SheetDialog::mouseReleaseEvent(e);
  // An offset left set would make the next drag jump to the old grip point.
  _follow_offset.reset();
}

std::pair<bool, std::string> show_audio_method_dialog(QWidget* parent, const std::optional<std::string>& current_method) {
  QPointer<QWidget> overlay = parent ? popup_kit::_create_blur_overlay(parent) : nullptr;
  // Held by a guarded pointer: the parent may go while the nested loop runs, and takes the
  // dialog with it.
  QPointer<AudioMethodDialog> dlg = new AudioMethodDialog(parent, current_method);
  const bool accepted = dlg->exec() == QDialog::Accepted;
  // Read before the delete below. If the dialog was destroyed during the loop, the guarded pointer
  // is null, the method comes back empty and the final delete does nothing.
  const std::string method = dlg ? dlg->chosen_method() : std::string();
  popup_kit::_remove_overlay(overlay);
  delete dlg.data();
  return {accepted, method};
}

}  // namespace vorlix::audio_method_dialog
