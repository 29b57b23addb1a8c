// The audio routing instructions: which devices to pick in the game or voice app, and in the
// sound settings, for the capture method in use, with the setup video's matching chapter in
// the footer. Shown after a capture method has been confirmed and when the guided tour ends.
// GUI thread only.
#pragma once

#include <initializer_list>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "app/palette.h"
#include "kit/onboarding_ui.h"

namespace vorlix::audio_routing_dialog {

inline constexpr const char* ACCENT = vorlix_gui_qt::ACCENT_GREEN;
using onboarding_ui::TEXT_PRIMARY;
using onboarding_ui::TEXT_SECONDARY;

// A new transparent row without a parent: the arrow, the action (rich text) over the device
// name and the optional detail, and the optional widget at the right.
QWidget* _routing_row(const QString& device, const QString& action, const QString& detail = QString(),
                      QWidget* action_widget = nullptr);
// A new card ("routingcard") holding `rows` in order.
QFrame* _card(std::initializer_list<QWidget*> rows);
// A new heading label: the text in capitals in the kicker font at 7 pt.
QLabel* _heading(const QString& text);
// A new word-wrapped tip with the green rule at its left.
QLabel* _tip(const QString& text);

class AudioRoutingDialog : public onboarding_ui::GlassDialog {
  Q_OBJECT

 public:
  explicit AudioRoutingDialog(QWidget* parent = nullptr);

  void _add_video(const QString& method);
  void _build_ab();
  void _build_wasapi();

 private:
  // The method is read once, by the public constructor, and handed down.
  AudioRoutingDialog(QWidget* parent, const QString& method);
};

// Runs the sheet modally and returns once it is closed, however that happened.
void show_audio_routing_dialog(QWidget* parent = nullptr);

}  // namespace vorlix::audio_routing_dialog
