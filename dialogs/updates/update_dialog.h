// The two pop-ups of an update check: UpdateDialog offers a newer version with its notes,
// downloads and verifies the package on a background thread with live progress (cancel and
// retry included), then hands the package to the desktop and ends the program so that it can
// be replaced; NoUpdateDialog says the installed version is the latest.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "common/threads.h"
#include "dialogs/updates/auto_updater.h"
#include "kit/popup_kit.h"

namespace vorlix::update_dialog {

inline constexpr const char* ACCENT = vorlix_gui_qt::ACCENT_GREEN;
inline constexpr char TEXT_SECONDARY[] = "#8c908c";
inline constexpr char ERROR[] = "#ff5a5a";

// The failure messages name the product web site only when the build gives one
// (web_addresses).

// "59s", "1m 00s", "121m 05s": whole seconds of max(0, seconds), minutes without an hours unit.
QString _fmt_time(double seconds);

namespace detail {

// A pill-shaped tag in the accent green, sized to its text.
class Chip : public QWidget {
  Q_OBJECT

 public:
  explicit Chip(const QString& text);
  const QString _t;
  const QFont _f;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The download progress as a waveform of thin bars that light up from the left, with a
// ripple through the lit part while shown.
class WaveProgress : public QWidget {
  Q_OBJECT

 public:
  WaveProgress();
  int _v = 0;
  double _ph = 0.0;
  QTimer* const _timer;

  // Whole percent, clamped to 0..100.
  void setValue(double value);
  // The scale is always 0..100.
  void setRange(int, int) {}
  void _tick();
  // The fixed height factor of bar `i`.
  static double _env(int i);

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void paintEvent(QPaintEvent*) override;
};

// Carries the download thread's reports to the dialog.
class UpdateSignals : public QObject {
  Q_OBJECT

 signals:
  void progress(qint64 done, qint64 total);
  void finished(const QString& installer_path);
  void failed(const QString& message);
  void cancelled();
  // The hand-over's outcome: whether a program took the package, and if not, what to do.
  void handed_over(bool started, const QString& failure);
};

}  // namespace detail

// A new chip without a parent.
detail::Chip* _chip(const QString& text);

// How the dialog ends the program once the package is with the desktop. The main window
// passes `close_main_window` (set its force-quit flag, then close it for good); the defaults
// close the parent window, quit the application and end the process.
struct HandOver {
  std::function<void()> close_main_window;
  std::function<void()> quit_application;
  std::function<void()> end_process;  // flushes standard output, then ends with code 0
  int end_after_ms = 4000;
};

class UpdateDialog : public popup_kit::SheetDialog {
  Q_OBJECT

 public:
  // Runs on the download thread: the verified package, or nothing with the reason in
  // `last_error` (empty when there is none).
  using Download = std::function<std::optional<std::filesystem::path>(
      const QString& url, const auto_updater::InstallerDownloader::Progress& progress, const QString& sha256,
      const common::Event* cancel, QString& last_error)>;
  // Runs on a worker thread: hands the package to the desktop's package installer.
  using Launch = std::function<auto_updater::PackageHandOff(const std::filesystem::path&)>;

  explicit UpdateDialog(nlohmann::ordered_json version_info, QWidget* parent = nullptr);
  ~UpdateDialog() override;

  const nlohmann::ordered_json version_info;
  QPointer<QWidget> _parent_window;
  bool _downloading = false;
  std::shared_ptr<common::Event> _cancel;
  double _t0 = 0.0;
  detail::WaveProgress* _progress_bar = nullptr;
  QLabel* _status = nullptr;
  QLabel* _note = nullptr;
  QPushButton* _later_btn = nullptr;
  QPushButton* _install_btn = nullptr;
  QWidget* _box = nullptr;  // the changelog box
  QLabel* _subtitle = nullptr;  // null when the header has none

  // Seams: the download routine, the hand-over to the desktop, the wall clock (seconds),
  // and how the program ends.
  Download download;
  Launch launch;
  std::function<double()> wall_clock;
  HandOver hand_over;

  QString _current_version() const;
  // The manifest's text under `key`; empty when it is missing or not text.
  QString _text(const char* key) const;
  QString _changelog_text() const;
  void _build();
  void _set_status(const QString& text, const QString& colour);
  void _fit();
  int preferred_height() const;
  void _on_later();
  void _start_download();
  void _on_progress(qint64 done, qint64 total);
  void _on_finished(const QString& installer_path);
  void _on_cancelled();
  void _on_failed(const QString& message);
  void _reset();
  // Hands the package over on a worker thread; the program ends only once a program has it.
  void _launch(const QString& installer_path);
  void _on_handed_over(bool started, const QString& failure);

  // Escape and the close cross do nothing while a download or the install runs.
  void reject() override;

 private:
  // Shared with the download thread until it has reported; deleted on the GUI thread.
  std::shared_ptr<detail::UpdateSignals> _signals;
};

class NoUpdateDialog : public popup_kit::NoticeDialog {
  Q_OBJECT

 public:
  explicit NoUpdateDialog(const QString& current_version, QWidget* parent = nullptr);
};

// Texts that say what happens on this platform: the package opens in the desktop's package
// installer, and the program is to be started again afterwards.
inline constexpr char NOTE_TEXT[] = "The package opens for installing; start Vorlix again when it's done.";
inline constexpr char VERIFIED_TEXT[] = "Verified. Closing Vorlix and opening the package - start Vorlix again once it's installed.";

}  // namespace vorlix::update_dialog
