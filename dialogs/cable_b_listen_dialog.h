// The second cable's listening how-to: a fixed-size sheet that shows, in four numbered steps
// and a looping guide animation, how to play CABLE-B Output to the headset so that the user
// hears the voice chat. The dialog writes nothing itself: a caller that wants the reminder
// gone for good passes `on_confirm`, which "Got It" calls.
#pragma once

#include <functional>

#include <QPaintEvent>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QWidget>

#include "dialogs/cable_b_listen_glow_video.h"
#include "kit/sheet_dialog.h"

namespace vorlix::cable_b_listen_dialog {

inline constexpr const char* ACCENT = "#39FF14";
inline constexpr const char* TEXT_PRIMARY = "#e8e8e8";

// Absolute path of a resource that comes with the program (the program's resource folder).
QString resource_path(const QString& rel);

using Callback = std::function<void()>;

class CableBListenDialog : public popup_kit::SheetDialog {
  Q_OBJECT

 public:
  explicit CableBListenDialog(Callback on_confirm = nullptr, QWidget* parent = nullptr);

  const Callback _on_confirm;
  detail::GlowVideoWidget* _video_widget = nullptr;

 private:
  void _confirm();
};

// Shows the how-to modally over a blurred `parent` (none: no backdrop) and returns once it
// is closed. "Got It" calls `on_confirm` (if any) before the dialog closes; the close cross
// and Escape call nothing.
void show_cable_b_listen_dialog(const Callback& on_confirm = nullptr, QWidget* parent = nullptr);

// A new transparent step row: the number badge and the rich text.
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

// The texts, as the dialog shows them.
QString intro_text();
QString step_text(int number);  // 1 to 4

}  // namespace detail

}  // namespace vorlix::cable_b_listen_dialog
