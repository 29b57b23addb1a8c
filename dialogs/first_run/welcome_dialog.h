// The welcome screen: the first thing a new user sees. A wide dark sheet with the animated
// banner, four feature cards that fade in one after another, the quick-setup line and the
// pulsing "Get Started" button. However it is left, the flag file ".welcome_shown" in the
// data folder records that it was shown, and later starts skip it.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QGraphicsDropShadowEffect>
#include <QPushButton>
#include <QTimer>

#include "app/palette.h"
#include "kit/onboarding_ui.h"

namespace vorlix::welcome_dialog {

// The screen's neon green as colour text and as red, green, blue; everything draws `RGB`.
inline constexpr const char* ACCENT = vorlix_gui_qt::ACCENT_GREEN;
inline constexpr onboarding_ui::Rgb RGB{57, 255, 20};

// The setup roadmap's steps, in order.
inline constexpr std::array<const char*, 5> SETUP_STEPS{"Agreements", "Keyboard", "Audio method",
                                                        "Headphones & mic", "Audio driver"};

struct Feature {
  const char* icon;  // file name in the images folder
  const char* title;
  const char* body;
};

// The feature cards in display order.
inline constexpr std::array<Feature, 4> FEATURES{{
    {"icon_playback.png", "Instant Playback",
     "A rolling buffer of your audio. Hit a hotkey and it plays straight back into your game."},
    {"icon_effects.png", "Audio Effects", "Pitch shifting, reversal and speed control on every clip."},
    {"icon_trim.png", "Trim and Favorites", "Cut a capture to the exact moment, then save the best ones."},
    {"icon_hotkeys.png", "Fully Hotkey Driven", "Stay in the game. Up to 9 profiles for different games and setups."},
}};

// Cubic ease-out of `t` limited to 0..1.
double _ease(double t);

// Whether an entry named ".welcome_shown" (a file or anything else) is in `appdir`; no when
// the folder itself is missing.
bool check_welcome_shown(const std::filesystem::path& appdir);

// Writes "shown" to ".welcome_shown" in `appdir`, atomically, creating no folder. A failure
// prints "[WELCOME] Could not write flag: " and the reason and goes no further.
void mark_welcome_shown(const std::filesystem::path& appdir);

namespace detail {
class Hero;
class FeatureCard;
class Stepper;

// Milliseconds since start() on the program's monotonic clock, which tests can replace.
class ElapsedClock {
 public:
  void start();
  bool isValid() const { return _t0.has_value(); }
  qint64 elapsed() const;

 private:
  std::optional<double> _t0;
};
}  // namespace detail

class WelcomeDialog : public onboarding_ui::GlassDialog {
  Q_OBJECT

 public:
  explicit WelcomeDialog(const std::filesystem::path& appdir, QWidget* parent = nullptr);
  ~WelcomeDialog() override;

  void done(int r) override;
  // One animation frame at the clock's current time.
  void _tick();

  std::filesystem::path appdir;
  detail::Hero* hero = nullptr;
  std::vector<detail::FeatureCard*> cards;
  // Driven but never shown: no parent, in no layout, deleted with the dialog.
  std::unique_ptr<detail::Stepper> stepper;
  QPushButton* go = nullptr;
  QGraphicsDropShadowEffect* glow = nullptr;
  detail::ElapsedClock _clock;
  QTimer* _timer = nullptr;
  bool _started = false;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent* e) override;
};

// Runs the welcome screen modally and then writes its flag, whichever way it was left.
void show_welcome_dialog(const std::filesystem::path& appdir, QWidget* parent = nullptr);

}  // namespace vorlix::welcome_dialog
