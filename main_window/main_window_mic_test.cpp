// The Home tab's "Test Microphone" launch: the engine must run, an open test window is only
// raised, and the cable's recording device must be there before the test window opens.
#include <memory>
#include <string>

#include <QPushButton>

#include "app/config.h"
#include "app/main_script.h"
#include "common/qt_text.h"
#include "common/truthy.h"
#include "dialogs/mic_test/mic_test_dialog.h"
#include "kit/notice_dialog.h"
#include "host/audio_devices.h"
#include "kit/notices.h"
#include "main_window/main_window.h"

namespace vorlix::vorlix_gui_qt {

namespace {

const QString kMicTestTitle = QStringLiteral("Microphone Test");

QString upper(const std::string& name) { return QString::fromStdString(name).toUpper(); }

}  // namespace

void MainWindow::_test_microphone() {
  if (!ENGINE_AVAILABLE) {
    show_warning_dialog(this, QStringLiteral("Engine Error"), QStringLiteral("Engine not available!"));
    return;
  }
  if (!engine_running) {
    show_warning_dialog(this, QStringLiteral("Engine Not Running"),
                        QStringLiteral("Please start the engine first to test the microphone."));
    return;
  }
  if (_popup_already_open(kMicTestTitle)) return;

  const std::shared_ptr<AudioDeviceCatalogue> catalogue = audio_devices ? audio_devices : portaudio_device_catalogue();
  std::optional<int> capture_idx;
  for (const AudioDevice& d : catalogue->devices()) {
    if (d.max_input_channels > 0 && upper(d.name).contains(QLatin1String("CABLE OUTPUT (VB-AUDIO VIRTUAL CABLE"))) {
      capture_idx = d.index;
      console_log(QStringLiteral("[TEST] Found VB-Cable Output at device %1: %2")
                      .arg(d.index)
                      .arg(common::visible_text(QString::fromStdString(d.name))));
      break;
    }
  }

  if (!capture_idx) {
    QStringList names;
    for (const AudioDevice& d : catalogue->devices()) names << upper(d.name);
    const QString all = names.join(QStringLiteral(" | "));
    const bool disabled =
        all.contains(QLatin1String("CABLE OUTPUT")) && !all.contains(QLatin1String("VB-AUDIO VIRTUAL CABLE"));
    if (disabled) {
      auto [notice, buttons] = _build_notice(
          this, QStringLiteral("Device Not Found"),
          QStringLiteral("CABLE Output (VB-Audio Virtual Cable) appears to be disabled.\n\n"
                         "To fix: open your sound settings, make sure the CABLE Output recording device is "
                         "present and not muted or suspended, then restart the engine."),
          QStringLiteral("red"), {QStringLiteral("OK")});
      std::unique_ptr<QDialog> owned(notice);
      connect(buttons.front(), &QPushButton::clicked, notice, &QDialog::accept);
      notice->exec();
      return;
    }
    auto [notice, buttons] =
        _build_notice(this, QStringLiteral("Device Not Found"),
                      QStringLiteral("CABLE Output (VB-Audio Virtual Cable) was not detected.\n\n"
                                     "The virtual cable is required for the microphone test. Vorlix creates it on "
                                     "your sound server: choose Set Up Cable, then try again."),
                      QStringLiteral("red"), {QStringLiteral("Cancel"), QStringLiteral("Set Up Cable")});
    std::unique_ptr<QDialog> owned(notice);
    connect(buttons[0], &QPushButton::clicked, notice, &QDialog::reject);
    QDialog* shown = notice;
    connect(buttons[1], &QPushButton::clicked, this, [this, shown] {
      shown->accept();
      _open_vb();
    });
    notice->exec();
    return;
  }

  mic_test_dialog::open_mic_test(this, mic_idx, head_idx, *capture_idx,
                                 common::truthy(cfg->get("mic_passthrough", true)), open_dialogs,
                                 [this](const QString& line) { console_log(line); });
}

}  // namespace vorlix::vorlix_gui_qt
