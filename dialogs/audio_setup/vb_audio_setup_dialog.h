// The virtual-cable driver setup: the last step of the first-run setup, and what the main
// window opens while the "ab" capture method lacks its cables. Its content follows the stored
// capture method: for "ab" the steps that add the second cable, a guide to what the setup
// adds and a poll that notices cables made meanwhile; for "wasapi" the one step that creates
// the base cable.
//
// On Linux nothing needs a reboot: the confirmed step creates the cables on the sound
// server and in ALSA's configuration (the virtual-cable layer, only after the user's consent)
// and starts the audio library afresh (the reconnect); the program goes on. A step that fails
// is shown with its reason, writes no flag and brings the setup back.
//
// The one-time flag `.vb_setup_shown` in the data folder records that the step is done.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include "dialogs/audio_setup/vb_audio_setup_dialog_reconnect.h"
#include "kit/onboarding_ui.h"
#include "platform/virtual_cables.h"

namespace vorlix::vb_audio_setup_dialog {

// The web page of the cable guide, a build setting (VORLIX_VB_AUDIO_URL, web_addresses); when
// it is empty "Open the Guide" shows the guide built into the program.
QString VB_AUDIO_URL();
inline constexpr const char MARKER[] = ".vb_setup_shown";

// True when the flag exists in `appdir`, whatever it holds.
bool check_vb_setup_shown(const std::filesystem::path& appdir);
// Writes "shown" atomically; creates no folder; a failure is one "[VB_SETUP] " line.
void mark_vb_setup_shown(const std::filesystem::path& appdir);
// Gives `btn` the solid or the quiet look of the kit's buttons; text, size and connections stay.
void _set_primary(QPushButton* btn, bool primary, const QString& accent_name = QStringLiteral("green"));

// What the dialog works with. Each empty member means the real thing.
struct Services {
  std::shared_ptr<platform::virtual_cables::VirtualCables> cables;
  std::shared_ptr<platform::virtual_cables::AudioReconnect> reconnect;
  std::function<bool(const QString& url)> open_url;
  // Shows the guide built into the program over `parent`, modally.
  std::function<void(QWidget* parent)> show_guide;
  // The kit's warning over `parent`, run modally.
  std::function<void(QWidget* parent, const QString& title, const QString& message)> warn;
  int poll_ms = 3000;
};
// Replaces the services (tests); a default Services restores the real ones.
void set_services(Services s);

// The engine's start and stop and the device rescan, handed in by the main window once it
// has them; until then a reconnect only starts the audio library afresh.
void set_engine_control(EngineControl control);

class VbAudioSetupDialog : public onboarding_ui::GlassDialog {
  Q_OBJECT

 public:
  explicit VbAudioSetupDialog(const std::filesystem::path& appdir, QWidget* parent = nullptr, bool first_run = false);
  ~VbAudioSetupDialog() override;

  std::filesystem::path appdir;
  bool _first_run;
  std::string _method;
  QPushButton* _restart_btn = nullptr;
  QPushButton* _dl_btn = nullptr;
  QTimer* _ab_timer = nullptr;

  // Runs modally; a confirmation or a failed restart that hides the dialog and shows it again
  // keeps the same run going.
  int exec() override;
  void done(int r) override;

  void _check_ab_installed();
  void _on_later();
  void _on_download();
  void _on_restart();

 private:
  VbAudioSetupDialog(const std::filesystem::path& appdir, QWidget* parent, bool first_run, const std::string& method);
  void _stop_poll();
  // The confirmed restart's steps; false (after the warning) when one of them failed.
  bool _finish_setup();
  bool _resume = false;
};

class DownloadStepsDialog : public onboarding_ui::GlassDialog {
  Q_OBJECT

 public:
  explicit DownloadStepsDialog(QWidget* parent = nullptr);
  void _open_and_close();
};

// The amber confirmation before the setup, naming what it will create, what it keeps (the
// devices `there` says the server has already) and what it writes.
std::unique_ptr<onboarding_ui::GlassDialog> restart_confirmation(
    QWidget* parent, const std::string& method, const platform::virtual_cables::Plan& plan,
    const std::optional<platform::virtual_cables::CableStatus>& there = std::nullopt);

// Builds the setup dialog, runs it modally and returns when it has ended.
void show_vb_audio_setup_dialog(const std::filesystem::path& appdir, QWidget* parent = nullptr, bool first_run = false);

}  // namespace vorlix::vb_audio_setup_dialog
