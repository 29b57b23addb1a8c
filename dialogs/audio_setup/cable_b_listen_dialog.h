// The second cable's listening how-to: a fixed-size sheet that shows, in four numbered steps
// and a looping guide animation, how to play CABLE-B Output to the headset so that the user
// hears the voice chat. Whether the cable setup's loopback plays it already decides what it
// says: where that loopback shows, or how to turn one on; the sound server is asked on a
// thread while the dialog opens (until it answers, the steps to turn one on show). The dialog
// writes nothing itself: a caller that wants the reminder gone for good passes `on_confirm`,
// which "Got It" calls.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QWidget>

#include "app/palette.h"
#include "dialogs/audio_setup/cable_b_listen_glow_video.h"
#include "kit/sheet_dialog.h"

namespace vorlix::cable_b_listen_dialog {

inline constexpr const char* ACCENT = vorlix_gui_qt::ACCENT_GREEN;
inline constexpr const char* TEXT_PRIMARY = "#e8e8e8";

// Absolute path of a resource that comes with the program (the program's resource folder).
QString resource_path(const QString& rel);

using Callback = std::function<void()>;
// Whether the cable setup's loopback of CABLE-B is loaded (may block; runs on a thread of its
// own). Empty: the user's sound server is asked.
using LoopbackCheck = std::function<bool()>;

class CableBListenDialog : public popup_kit::SheetDialog {
  Q_OBJECT

 public:
  // `offer_setup`: a "Set Up Cables" button beside "Got It" while no loopback plays the cable;
  // it closes the how-to with _setup_chosen set.
  explicit CableBListenDialog(Callback on_confirm = nullptr, QWidget* parent = nullptr,
                              LoopbackCheck loopback_check = {}, bool offer_setup = false);

  const Callback _on_confirm;
  detail::GlowVideoWidget* _video_widget = nullptr;
  // The server's answer once it came (a failed question counts as no loopback).
  std::optional<bool> _loopback;
  QLabel* _intro = nullptr;
  std::vector<QLabel*> _step_labels;
  QPushButton* _set_up = nullptr;  // none without the offer
  bool _setup_chosen = false;

  // Shows the texts for a loaded (or a missing) loopback.
  void _show_loopback(bool loaded);

 private:
  void _confirm();
};

// Shows the how-to modally over a blurred `parent` (none: no backdrop) and returns once it
// is closed. "Got It" calls `on_confirm` (if any) before the dialog closes; the close cross
// and Escape call nothing. With `run_setup`, the how-to offers the program's cable setup
// while no loopback plays the cable, and runs it once the how-to has closed.
void show_cable_b_listen_dialog(const Callback& on_confirm = nullptr, QWidget* parent = nullptr,
                                const Callback& run_setup = nullptr);

// The cable setup's button text in the how-to, and the step that names it.
inline constexpr const char* SET_UP_CABLES = "Set Up Cables";

// Where the engine start looks before it reminds the user to listen to CABLE-B: 1 means the
// user has been shown how.
inline constexpr const char* SUPPRESS_KEY = "SOFTWARE\\Vorlix\\SuppressWarnings";
inline constexpr const char* SUPPRESS_VALUE = "CableB_Listen";
// Writes that value as the REG_DWORD 1, creating the key when missing; true when written.
bool suppress_listen_reminder();
// "Show me how" of the routing sheets: records that the user has been shown the how-to (a
// failed write changes nothing), then shows it over `parent` without a confirmation callback.
void show_me_how(QWidget* parent);

// The outlined "Show me how" button of the routing sheets, without a parent or connection:
// arrow cursor, text and border in ACCENT at `font_px` with the given padding, and faint green
// fills (alphas as CSS numbers) under the mouse and while pressed.
struct ShowMeHowLook {
  int font_px;
  int pad_v;
  int pad_h;
  const char* hover_alpha;
  const char* pressed_alpha;
};
QPushButton* show_me_how_button(const ShowMeHowLook& look);

namespace detail {
// The style of the step cards of the audio setup sheets ("card"): faint fill and border, a
// 3 px left edge in `accent`, square corners, plain labels.
QString card_qss(const QString& accent);
}  // namespace detail

// A new transparent step row: the number badge and the rich text (its label is the row's
// only one).
QWidget* _step(int number, const QString& text);

namespace detail {

// The number badge of a step row: a 24 x 24 green disc with the number.
class Badge : public QWidget {
  Q_OBJECT

 public:
  explicit Badge(int number, QWidget* parent = nullptr);
  const QString _num;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The screen the guide is sized for: the parent's, else the primary screen.
QScreen* guide_screen(QWidget* parent);
// The guide's picture size for a screen's available height: 260 to 454 px high, 808 : 454.
QSize guide_size(int available_height);
// `wanted` made smaller, in its proportions, when its height does not fit into `room` px
// (the dialog's height left once the texts and buttons have theirs).
QSize fit_guide(QSize wanted, int room);

// The texts, as the dialog shows them: with the cable setup's loopback loaded (where it
// shows), or without it (how to turn one on).
QString intro_text(bool loopback = false);
QString step_text(int number, bool loopback = false);  // 1 to 4

}  // namespace detail

}  // namespace vorlix::cable_b_listen_dialog
