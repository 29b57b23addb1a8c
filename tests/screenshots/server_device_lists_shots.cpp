// The device page with the names a sound server gives: long descriptions with spaces,
// parentheses and letters outside ASCII, as the desktop's volume control shows them.
#include <QString>

#include "dialogs/audio_setup/audio_setup_wizard.h"
#include "shots.h"

namespace vorlix::screenshots {
namespace {

namespace aw = audio_setup_wizard;

const Register server_device_lists_shots([](const Register::Add& add) {
  add("audio_setup_devices_server_names", [] {
    const QStringList outs{"Built-in Audio Analog Stereo", "G435 Wireless Gaming Headset (USB)",
                           QString::fromUtf8("HDMI / DisplayPort 2 (Zweite Karte) \u00b7 Digitaler Ausgang")};
    const QStringList ins{"Built-in Audio Analog Stereo", "Yeti Stereo Microphone Analog",
                          QString::fromUtf8("Webcam C920 (Mikrofon f\u00fcr Besprechungen, sehr lange Beschreibung)")};
    aw::DevicesDialog d(nullptr, outs, ins, "Auto: Built-in Audio Analog Stereo", "Auto: Built-in Audio Analog Stereo",
                        "G435 Wireless Gaming Headset (USB)", "", std::make_pair(4, 5), true);
    return render_window(&d);
  });
});

}  // namespace
}  // namespace vorlix::screenshots
