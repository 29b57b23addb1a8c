// The capture-method picker: a modal sheet with one card per capture method ("wasapi" and
// "ab"), the current method preselected; "Confirm Selection" stores the chosen method as the
// capture-method preference. The window keeps a fixed size and is moved by the window system
// once the pointer has travelled the start-drag distance from a press on its background.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include <QPoint>

#include "kit/popup_kit.h"

namespace vorlix::audio_method_dialog {

namespace detail {
class MethodCard;
}

class AudioMethodDialog : public popup_kit::SheetDialog {
  Q_OBJECT

 public:
  // A `current_method` that is none or empty preselects the stored preference.
  explicit AudioMethodDialog(QWidget* parent = nullptr, const std::optional<std::string>& current_method = std::nullopt);

  std::string _chosen;
  detail::MethodCard* _wasapi_card = nullptr;
  detail::MethodCard* _ab_card = nullptr;
  popup_kit::detail::Cta* _confirm_btn = nullptr;

  std::string chosen_method() const { return _chosen; }

  void _on_card_clicked(const QString& method_id);
  void _refresh_selection();
  // Stores the chosen method and closes as accepted; when it cannot be stored, says so and
  // stays open, so that no caller acts on a method that was never saved.
  void _on_confirm();

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  // Where the window system cannot move the window (no window manager), the window follows
  // the pointer itself: the pointer's offset from the window's corner, until the release.
  std::optional<QPoint> _follow_offset;
};

// Runs the picker modally over `parent` (blurred meanwhile). Returns (accepted, method):
// accepted only when a method was confirmed and stored; the method last selected either way.
std::pair<bool, std::string> show_audio_method_dialog(QWidget* parent = nullptr,
                                                      const std::optional<std::string>& current_method = std::nullopt);

}  // namespace vorlix::audio_method_dialog
