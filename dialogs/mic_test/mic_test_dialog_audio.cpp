// The microphone test's audio side: the level hand-off, the two stream callbacks, and the
// opening and closing of the meter and hear-yourself streams.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "common/print_line.h"
#include "common/threads.h"
#include "dialogs/mic_test/mic_test_dialog.h"
#include "engine/streams/device_resolution.h"
#include "engine/audio_method.h"
#include "engine/streams/two_way_stream.h"
#include "platform/system_audio.h"
#include "platform/virtual_cables.h"

namespace vorlix::mic_test_dialog {

namespace {

constexpr double kRate = 48000.0;
constexpr unsigned long kMeterFrames = 1024;
constexpr unsigned long kMonitorFrames = 2048;

using common::print_line;
namespace vc = platform::virtual_cables;

// What the user is shown of an error: its first line, or "Unknown error".
QString first_line(const std::string& text) {
  const std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? QStringLiteral("Unknown error") : QString::fromStdString(line);
}

[[noreturn]] void invalid_device() { throw pa::Error(Pa_GetErrorText(paInvalidDevice), paInvalidDevice); }

// The window's streams: 48 kHz, high latency, recording `channels` from `device`.
pa::StreamParams input_params(int channels, std::optional<int> device, unsigned long frames) {
  pa::StreamParams p;
  p.input_channels = channels;
  p.input_device = device;
  p.sample_rate = kRate;
  p.frames_per_buffer = frames;
  p.latency = pa::Latency::High;
  p.identity = "microphone-test";
  return p;
}

// The channels the window records of a device that has `max_input` of them, of which it
// measures and plays the first. A device reached through the sound server's ALSA plugin (the
// default device, the cable's and every server device PortAudio lists itself) reports the
// plugin's 32 channels, which the server fills by its own channel map: PipeWire puts a mono
// microphone into the fifth (the centre) and leaves the first silent. The two front channels
// are what every server fills from a mono or stereo source, and all a real device has here.
int recorded_channels(int max_input) { return std::min(max_input, 2); }

DeviceInfo portaudio_device_info(int index) {
  pa::initialize();  // the engine has normally; a no-op then
  const pa::DeviceSummary d = pa::device_summary(index);
  return DeviceInfo{d.name, d.max_input_channels};
}

}  // namespace

double _db(double x) { return 20.0 * std::log10(std::max(x, 1e-6)); }

namespace detail {

bool LevelQueue::post(double rms_db, double peak_db) noexcept {
  const std::uint64_t w = written_.load(std::memory_order_relaxed);
  if (w - read_.load(std::memory_order_acquire) >= CAPACITY) return false;
  ring_[w % CAPACITY] = Entry{rms_db, peak_db};
  written_.store(w + 1, std::memory_order_release);
  return true;
}

bool LevelQueue::take(double& rms_db, double& peak_db) noexcept {
  const std::uint64_t r = read_.load(std::memory_order_relaxed);
  if (r == written_.load(std::memory_order_acquire)) return false;
  const Entry e = ring_[r % CAPACITY];
  read_.store(r + 1, std::memory_order_release);
  rms_db = e.rms_db;
  peak_db = e.peak_db;
  return true;
}

int audio_callback(LevelQueue& queue, int channels, const float* in, unsigned long frames) {
  if (!in || channels < 1) return paContinue;
  double sum = 0.0;
  double peak = 0.0;
  for (unsigned long i = 0; i < frames; ++i) {
    const double s = in[i * static_cast<unsigned long>(channels)];
    sum += s * s;
    peak = std::max(peak, std::fabs(s));
  }
  const double rms = frames ? std::sqrt(sum / static_cast<double>(frames)) : 0.0;
  queue.post(_db(rms), _db(peak));
  return paContinue;
}

int passthrough_callback(int in_channels, const float* in, float* out, unsigned long frames) {
  if (!out) return paContinue;
  if (!in || in_channels < 1) {
    std::fill(out, out + 2 * frames, 0.0f);
    return paContinue;
  }
  for (unsigned long i = 0; i < frames; ++i) {
    const float s = in[i * static_cast<unsigned long>(in_channels)];
    out[2 * i] = s;
    out[2 * i + 1] = s;
  }
  return paContinue;
}

}  // namespace detail

AudioSignals::AudioSignals(QObject* parent)
    : QObject(parent), queue(std::make_shared<detail::LevelQueue>()), deliver_timer_(new QTimer(this)) {
  connect(deliver_timer_, &QTimer::timeout, this, &AudioSignals::deliver);
  deliver_timer_->start(DELIVER_MS);
}

void AudioSignals::deliver() {
  double rms = 0.0, peak = 0.0;
  while (queue->take(rms, peak)) emit level(rms, peak);
}

void AudioSignals::stop_delivery() { deliver_timer_->stop(); }

DeviceInfo MicTestDialog::device_info(int index) const {
  return access_.device_info ? access_.device_info(index) : portaudio_device_info(index);
}

std::shared_ptr<pa::Stream> MicTestDialog::open(const pa::StreamParams& params, pa::Callback callback) const {
  if (access_.open_stream) return access_.open_stream(params, std::move(callback));
  pa::initialize();
  // Hear-yourself records and plays: two one-way streams, since a duplex one spins for good in
  // the ALSA host after an underflow.
  if (params.input_channels > 0 && params.output_channels > 0) return pa::open_two_way(params, std::move(callback));
  return pa::open_stream(params, std::move(callback));
}

QString MicTestDialog::source_name() const {
  if (!capture_idx) return QStringLiteral("Unknown device");
  try {
    const QString name = QString::fromStdString(device_info(*capture_idx).name);
    const qsizetype cut = name.indexOf(QStringLiteral(" ("));
    return cut < 0 ? name : name.left(cut);
  } catch (...) {
    return QStringLiteral("Unknown device");
  }
}

void MicTestDialog::_open_meter() {
  if (!capture_idx) invalid_device();
    const int channels = recorded_channels(device_info(*capture_idx).max_input_channels);
    const pa::StreamParams p = input_params(channels, capture_idx, kMeterFrames);
    std::shared_ptr<detail::LevelQueue> queue = audio_signals->queue;
    stream = open(p, [queue, channels](const float* in, float*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                                       PaStreamCallbackFlags) {
      try {
        return detail::audio_callback(*queue, channels, in, frames);
      } catch (...) {
        return static_cast<int>(paContinue);  // the block is dropped
      }
    });
    stream->start();
}

void MicTestDialog::_start_test() {
  try {
    _open_meter();
  } catch (...) {
    const std::string text = common::current_exception_message("");
    _error = first_line(text);
    print_line("[MIC TEST] Failed to start: " + text);
    _rebuild_told = true;
    return;
  }
  if (passthrough_enabled && mic_idx) _start_passthrough();
  if (details) _show_passthrough();
}

namespace {

bool holds(const std::vector<platform::AudioEndpoint>& list, const std::string& id) {
  return std::any_of(list.begin(), list.end(), [&](const platform::AudioEndpoint& e) { return e.id == id; });
}

// PortAudio keeps a cable's ALSA name after the cable has gone, and a server may link a stream
// for a missing device to its default one: the server itself says whether the device is
// there. A cable is there while the server holds both its sink and its output source (on
// PipeWire the source outlives a sink taken away, and carries nothing then); a server device
// while the server holds it.
bool server_has_device(int index) {
  try {
    const auto audio = platform::system_audio();
    if (const std::optional<pa::ServerDevice> d = pa::server_device(index))
      return holds(d->input ? audio->capture_endpoints() : audio->playback_devices(), d->name);
    const std::string name = pa::device_summary(index).name;
    for (const vc::Cable& c : vc::cables_for(audio_method::METHOD_AB))
      if (name == c.output_name || name == c.input_name)
        return holds(audio->playback_devices(), c.sink) && holds(audio->capture_endpoints(), c.source);
    return true;  // a device of PortAudio's own: its open tells
  } catch (...) {
    return true;  // nothing known: the open decides
  }
}

}  // namespace

void MicTestDialog::_look_at_devices() {
  if (shut_down_ || (_looking && _looking->is_alive())) return;
  const std::function<bool(int)> there = access_.device_there ? access_.device_there : server_has_device;
  const std::optional<int> meter = capture_idx, mic = passthrough_enabled ? mic_idx : std::nullopt;
  std::shared_ptr<detail::DeviceLook> look = look_;
  try {
    _looking = common::start_thread("mic test look", [there, meter, mic, look] {
      const bool meter_there = !meter || there(*meter);
      const bool mic_there = !mic || there(*mic);
      std::lock_guard lk(look->mu);
      look->found = std::make_pair(meter_there, mic_there);
    });
  } catch (...) {
    // No thread now: the next look tries again.
  }
}

void MicTestDialog::_on_devices(bool meter_there, bool mic_there) {
  if (shut_down_) return;
  // The measured device: shown as away while it is gone (its stream, which the server may have
  // moved to another device, is closed); built again once it is back, or when its stream ended.
  const bool meter_gone = !meter_there && !_source_away;
  const bool meter_due = meter_there && capture_idx && (_source_away || !stream || !stream->active());
  _source_away = !meter_there;
  if (details && details->source_away != _source_away) {
    details->source_away = _source_away;
    details->update();
  }
  if (meter_gone && stream) {
    std::shared_ptr<pa::Stream> s = std::move(stream);
    stream.reset();
    pa::stop_and_close(s);
  }
  if (meter_due) {
    std::shared_ptr<pa::Stream> old = std::move(stream);
    stream.reset();
    pa::stop_and_close(old);
    try {
      _open_meter();
      _error.reset();
      _rebuild_told = false;
      print_line("[MIC TEST] Listening again on " + source_name().toStdString());
    } catch (...) {
      stream.reset();
      if (!std::exchange(_rebuild_told, true))
        print_line("[MIC TEST] Failed to start: " + common::current_exception_message(""));
    }
  }
  // The hear-yourself stream the same way, by its microphone.
  const bool mic_due = mic_there && passthrough_enabled && mic_idx &&
                       (_mic_away || (monitor_stream && !monitor_stream->active()));
  _mic_away = !mic_there;
  if (mic_due) {
    std::shared_ptr<pa::Stream> old = std::move(monitor_stream);
    monitor_stream.reset();
    pa::stop_and_close(old);
    _start_passthrough();
  }
  if (details) _show_passthrough();
}

bool MicTestDialog::microphone_present() const {
  // Known, and it opens on its own: then something else failed (the headphones, the server).
  try {
    if (!mic_idx || device_info(*mic_idx).max_input_channels <= 0) return false;
    const pa::Callback silent = [](const float*, float*, unsigned long, const PaStreamCallbackTimeInfo*,
                                   PaStreamCallbackFlags) { return static_cast<int>(paContinue); };
    std::shared_ptr<pa::Stream> probe = open(input_params(1, mic_idx, kMonitorFrames), silent);
    pa::stop_and_close(probe);
    return true;
  } catch (...) {
    return false;
  }
}

void MicTestDialog::_start_passthrough() {
  try {
    monitor_stream = _make_passthrough();
    _passthrough_failure.clear();
  } catch (...) {
    monitor_stream.reset();
    const std::string text = common::current_exception_message("");
    const bool mic_there = microphone_present();
    _mic_away = !mic_there;  // opened again once the device looks finds it
    _passthrough_failure = QString::fromLatin1(mic_there ? LOST_STREAM_FAILED : LOST_NO_MICROPHONE);
    print_line(mic_there ? "[MIC TEST] Hear-yourself failed to start: " + text
                         : "[MIC TEST] Microphone not connected: the cable is measured without hearing yourself");
  }
}

std::shared_ptr<pa::Stream> MicTestDialog::_make_passthrough() {
  const int mic_channels = recorded_channels(device_info(*mic_idx).max_input_channels);
  pa::StreamParams p = input_params(mic_channels, mic_idx, kMonitorFrames);
  p.output_channels = 2;
  p.output_device = head_idx;  // none: PortAudio's default output
  std::shared_ptr<pa::Stream> s = open(p, [mic_channels](const float* in, float* out, unsigned long frames,
                                                         const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags) {
    return detail::passthrough_callback(mic_channels, in, out, frames);
  });
  s->start();
  return s;
}

void MicTestDialog::update_passthrough_state(bool enabled) {
  passthrough_enabled = enabled;
  if (details) _show_passthrough();
  if (shut_down_) return;  // a closed test window never plays the microphone
  try {
    if (enabled && !monitor_stream && mic_idx) {
      _start_passthrough();
    } else if (!enabled) {
      _passthrough_failure.clear();
      if (monitor_stream) {
        monitor_stream->stop();
        monitor_stream->close();
        monitor_stream.reset();
      }
    }
  } catch (...) {
    print_line("[MIC TEST] Failed to update passthrough: " + common::current_exception_message(""));
  }
  if (details) _show_passthrough();
}

void MicTestDialog::_shutdown() {
  shut_down_ = true;
  try {
    if (_timer) _timer->stop();
    if (_device_timer) _device_timer->stop();
  } catch (...) {
  }
  // A look in progress asks the server at most for its timeout; what it was given outlives it.
  if (_looking) _looking->join(2.0);
  // A closed window may be kept for long: no more wake-ups for levels nobody shows.
  if (audio_signals) audio_signals->stop_delivery();
  for (std::shared_ptr<pa::Stream>* field : {&stream, &monitor_stream}) {
    std::shared_ptr<pa::Stream> s = std::move(*field);
    field->reset();
    pa::stop_and_close(s);
  }
}

}  // namespace vorlix::mic_test_dialog
