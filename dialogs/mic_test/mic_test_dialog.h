// The microphone test window "Microphone Test": while it is open it measures the level that
// the voice chat receives (the recording side of the virtual cable), turns it into a verdict
// with one line of advice and feeds the level widgets about thirty times a second; with the
// microphone pass-through setting on it also plays the microphone into the headphones so
// that the user hears themselves. It changes nothing in the engine; it only reads whether the
// engine's pass-through has lost the microphone, to show the pass-through as it is.
//
// Threads: everything runs on the GUI thread except the two stream callbacks. The meter's
// callback computes two numbers per block and puts them into a small lock-free queue; the
// `AudioSignals` object empties that queue on the GUI thread and emits `level` per block.
// The hear-yourself callback only copies samples. Neither callback sees the dialog. The
// dialog stops (and so waits for) both streams when it closes and before it is destroyed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "common/threads.h"
#include "dialogs/mic_test/mic_test_dialog_widgets.h"
#include "engine/streams/pa_stream.h"
#include "kit/sheet_dialog.h"

namespace vorlix::mic_test_dialog {

// A block peak above this makes the verdict "loud".
inline constexpr double PEAK_CLIP = -1.0;

// 20 log10 of a linear amplitude (at least 1e-6): digital silence gives -120.
double _db(double x);

namespace detail {

// Block levels from the meter's audio thread to the GUI thread: one producer, one consumer,
// a fixed ring that neither allocates nor locks. A block that finds the ring full is dropped.
class LevelQueue {
 public:
  static constexpr std::uint64_t CAPACITY = 64;  // about 1.4 s of blocks

  bool post(double rms_db, double peak_db) noexcept;
  bool take(double& rms_db, double& peak_db) noexcept;

 private:
  struct Entry {
    double rms_db = 0.0, peak_db = 0.0;
  };
  std::array<Entry, CAPACITY> ring_{};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
};

// The meter's callback for one block of `channels` interleaved channels: the RMS and the
// peak of the first channel, in dB, posted to `queue`.
int audio_callback(LevelQueue& queue, int channels, const float* in, unsigned long frames);
// The hear-yourself callback: every output frame's two channels get that frame's sample of
// the first of `in_channels` input channels, unscaled.
int passthrough_callback(int in_channels, const float* in, float* out, unsigned long frames);

// What a look at the window's devices found, handed from the looking thread to the GUI
// thread, which picks it up at its next tick.
struct DeviceLook {
  std::mutex mu;
  std::optional<std::pair<bool, bool>> found;  // (the measured device there, the microphone there)
};

}  // namespace detail

// Carries each block's RMS and peak level (dB) to the GUI thread.
class AudioSignals : public QObject {
  Q_OBJECT

 public:
  // How often the GUI thread empties the queue.
  static constexpr int DELIVER_MS = 10;

  explicit AudioSignals(QObject* parent = nullptr);

  // Shared with the meter's callback, which may outlive this object by a stop that failed.
  const std::shared_ptr<detail::LevelQueue> queue;

  // Emits `level` for every queued block, oldest first (GUI thread; also run by the timer).
  void deliver();
  // Ends the timer's deliveries once no stream feeds the queue any more.
  void stop_delivery();

 signals:
  void level(double rms_db, double peak_db);

 private:
  QTimer* deliver_timer_;
};

// What the dialog asks of the audio library; tests put their own in. An empty member means
// PortAudio.
struct DeviceInfo {
  std::string name;
  int max_input_channels = 0;
};
enum class PassthroughLoss { none, microphone, cable };
struct AudioAccess {
  // Throws pa::Error when the device's information cannot be read.
  std::function<DeviceInfo(int index)> device_info;
  std::function<std::shared_ptr<pa::Stream>(const pa::StreamParams&, pa::Callback)> open_stream;
  // What the engine's pass-through has lost (an empty member asks the engine's stream monitor).
  std::function<PassthroughLoss()> passthrough_loss;
  // Whether the device is there now (an empty member asks the sound server: a cable's device
  // or a server device by its server name; any other, or a server that cannot be asked,
  // counts as there). Called on a thread of the window's own.
  std::function<bool(int index)> device_there;
};

class MicTestDialog : public popup_kit::SheetFrame<QDialog> {
  Q_OBJECT

 public:
  // Builds the window, opens the meter stream on `capture_idx` (and the hear-yourself stream
  // from `mic_idx` to `head_idx` when asked) and starts the tick; the caller shows it. Not
  // modal; it does not delete itself when it closes.
  MicTestDialog(QWidget* parent, std::optional<int> mic_idx, std::optional<int> head_idx,
                std::optional<int> capture_idx, bool passthrough_enabled, AudioAccess access = {});
  ~MicTestDialog() override;

  // The live hear-yourself switch. After the dialog has shut down it only records the
  // setting and updates the chip. Never throws.
  void update_passthrough_state(bool enabled);

  std::optional<int> mic_idx;
  std::optional<int> head_idx;
  std::optional<int> capture_idx;
  bool passthrough_enabled;
  std::shared_ptr<pa::Stream> stream;          // the meter
  std::shared_ptr<pa::Stream> monitor_stream;  // hear-yourself
  AudioSignals* audio_signals = nullptr;       // child of the dialog

  double _target_db = DB_FLOOR;
  double _smoothed = DB_FLOOR;
  double _peak_db = DB_FLOOR;
  double _peak_time = 0.0;
  double _last_audio = 0.0;
  QString _state = QStringLiteral("idle");
  double _state_since = 0.0;
  std::optional<QString> _error;  // once set, never cleared
  QTimer* _timer = nullptr;

  StatusStrip* status = nullptr;
  LevelScope* scope = nullptr;
  DetailRow* details = nullptr;

  void _build();
  void _start_test();
  std::shared_ptr<pa::Stream> _make_passthrough();
  void _on_level(double rms_db, double peak_db);
  QString _classify(double db, double peak) const;
  void _tick();
  // The pass-through chip: off, on, or lost (and why) while the engine's pass-through or the
  // window's own hear-yourself stream carries nothing.
  void _show_passthrough();
  // Opens the hear-yourself stream; a failure is logged and shown on the chip, never as the
  // meter's error: the cable is measured whether or not the microphone is there.
  void _start_passthrough();
  // Why the hear-yourself stream could not be opened: empty while it runs or is off.
  QString _passthrough_failure;
  void _shutdown();

  // The window follows its devices: about once a second a thread of its own asks whether the
  // measured device and the microphone are there; a device that has gone is shown as away,
  // and one that is back (or whose stream has ended) gets its stream built again.
  static constexpr int DEVICE_LOOK_MS = 1000;
  QTimer* _device_timer = nullptr;
  std::shared_ptr<common::ThreadHandle> _looking;  // the look in progress, waited for at the end
  void _look_at_devices();
  void _on_devices(bool meter_there, bool mic_there);
  bool _source_away = false;
  bool _mic_away = false;
  bool _rebuild_told = false;  // a failed rebuild of the meter is printed once until one works

  // Display name of the measured device: its name up to the first " (".
  QString source_name() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  DeviceInfo device_info(int index) const;
  bool microphone_present() const;
  std::shared_ptr<pa::Stream> open(const pa::StreamParams& params, pa::Callback callback) const;

  AudioAccess access_;
  bool shut_down_ = false;
  std::shared_ptr<detail::DeviceLook> look_ = std::make_shared<detail::DeviceLook>();
  void _open_meter();
};

// The main window's microphone-test action once the engine runs and the cable's recording
// device `capture_idx` was found: builds the test window with the window's devices and its
// pass-through setting, keeps it in `open_dialogs`, lays the blurred backdrop over
// `main_window` until the test window finishes or is rejected, shows it without blocking and
// logs "[TEST] Microphone test window opened" through `console_log`.
MicTestDialog* open_mic_test(QWidget* main_window, std::optional<int> mic_idx, std::optional<int> head_idx,
                             int capture_idx, bool passthrough_enabled, std::vector<QPointer<QWidget>>& open_dialogs,
                             const std::function<void(const QString&)>& console_log, AudioAccess access = {});

// The settings tab's pass-through switch: hands the new setting to every test window in
// `open_dialogs`, open or closed.
void update_passthrough_state_all(const std::vector<QPointer<QWidget>>& open_dialogs, bool enabled);

}  // namespace vorlix::mic_test_dialog
