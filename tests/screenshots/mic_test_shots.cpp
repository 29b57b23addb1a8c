// The microphone test over its blurred parent: before any voice, after five seconds of
// speech at a good level, while too loud, with a device that could not be opened, with the
// microphone pulled out while the pass-through is on, and with the measured cable gone.
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

#include "common/clock.h"
#include "dialogs/mic_test/mic_test_dialog.h"
#include "kit/popup_kit.h"
#include "screenshots/shots.h"

namespace mt = vorlix::mic_test_dialog;
using namespace vorlix::screenshots;

namespace {

// Streams that never deliver a block; the levels are fed by hand.
class SilentStream : public vorlix::pa::Stream {
 public:
  void start() override {}
  void stop() override {}
  void close() override {}
  bool active() const override { return true; }
  bool stopped() const override { return false; }
  bool valid() const override { return true; }
};

mt::AudioAccess devices(bool broken, bool mic_lost = false, bool cable_gone = false) {
  mt::AudioAccess a;
  a.device_there = [cable_gone](int) { return !cable_gone; };
  a.passthrough_loss = [mic_lost] { return mic_lost ? mt::PassthroughLoss::microphone : mt::PassthroughLoss::none; };
  a.device_info = [broken](int) -> mt::DeviceInfo {
    if (broken) throw vorlix::pa::Error("Error opening stream: Device unavailable");
    return {"CABLE Output (VB-Audio Virtual Cable)", 1};
  };
  a.open_stream = [](const vorlix::pa::StreamParams&, vorlix::pa::Callback) {
    return std::make_shared<SilentStream>();
  };
  return a;
}

// `ticks` ticks of speech around `level` dB (syllables of about 0.3 s with short pauses).
void speak(mt::MicTestDialog& d, vorlix::common::ManualClock& clock, int ticks, double level, double peak) {
  for (int i = 0; i < ticks; ++i) {
    clock.advance(0.033);
    const double t = i * 0.033;
    const double syllable = std::sin(t * 10.5) * 0.5 + 0.5;
    const bool pause = std::fmod(t, 1.6) > 1.25;
    if (!pause) d._on_level(level - 14.0 * (1.0 - syllable), peak - 6.0 * (1.0 - syllable));
    d._tick();
  }
}

QImage test_window(bool broken, bool passthrough,
                   const std::function<void(mt::MicTestDialog&, vorlix::common::ManualClock&)>& feed,
                   bool mic_lost = false, bool cable_gone = false) {
  vorlix::common::ManualClock clock(5000.0);
  clock.install();
  std::unique_ptr<QWidget> parent(sample_window(1000, 760));
  parent->show();
  QWidget* backdrop = vorlix::popup_kit::_create_blur_overlay(parent.get());
  auto* dlg = new mt::MicTestDialog(parent.get(), 3, 4, 7, passthrough, devices(broken, mic_lost, cable_gone));
  dlg->show();
  if (feed) feed(*dlg, clock);
  QImage img = over_parent(parent.get(), dlg);
  vorlix::popup_kit::_remove_overlay(backdrop);
  dlg->close();
  return img;
}

const Register mic_test_shots([](const Register::Add& add) {
  add("mic_test_waiting", [] { return test_window(false, true, nullptr); });
  add("mic_test_good", [] {
    return test_window(false, true, [](mt::MicTestDialog& d, vorlix::common::ManualClock& c) {
      speak(d, c, 170, -22.0, -8.0);
    });
  });
  add("mic_test_loud", [] {
    return test_window(false, false, [](mt::MicTestDialog& d, vorlix::common::ManualClock& c) {
      speak(d, c, 120, -26.0, -12.0);
      speak(d, c, 30, -6.0, -0.2);
      for (int i = 0; i < 15; ++i) {  // ends on a shout
        c.advance(0.033);
        d._on_level(-5.0, -0.3);
        d._tick();
      }
    });
  });
  add("mic_test_microphone_away", [] {
    return test_window(
        false, true,
        [](mt::MicTestDialog& d, vorlix::common::ManualClock& c) {
          c.advance(0.033);
          d._tick();
        },
        true);
  });
  add("mic_test_cable_away", [] {
    return test_window(
        false, true,
        [](mt::MicTestDialog& d, vorlix::common::ManualClock& c) {
          // One look at the devices, on the window's own thread, and the tick that shows it.
          d._look_at_devices();
          for (int i = 0; i < 400 && d._looking && d._looking->is_alive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          c.advance(0.033);
          d._tick();
        },
        false, true);
  });
  add("mic_test_device_error", [] {
    return test_window(true, true, [](mt::MicTestDialog& d, vorlix::common::ManualClock& c) {
      c.advance(0.033);
      d._tick();
    });
  });
});

}  // namespace
