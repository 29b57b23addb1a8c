// The engine's microphone test: the microphone copied unchanged to the headphones, through a
// two-way stream (an input stream and an output stream joined by a ring). A duplex stream
// would spin after an underflow on the sound server's ALSA plugin, and in the frames it
// writes without asking the callback it can hand the headphones whatever its buffer held.
#include <unistd.h>

#include <cstring>
#include <memory>

#include "common/pyformat.h"
#include "engine/playback/playback.h"
#include "engine/playback/playback_internal.h"
#include "engine/streams/two_way_stream.h"

namespace vorlix::vorlix_engine_embeddable {

namespace {

// Writes "[TEST] " and the status flags as one line without allocating (audio thread).
void report_status(PaStreamCallbackFlags status) {
  char line[160] = "[TEST] ";
  std::size_t len = std::strlen(line);
  bool first = true;
  auto add = [&](PaStreamCallbackFlags bit, const char* text) {
    if (!(status & bit)) return;
    const char* sep = first ? "" : ", ";
    first = false;
    for (const char* p : {sep, text}) {
      std::size_t n = std::strlen(p);
      if (len + n + 2 > sizeof line) return;
      std::memcpy(line + len, p, n);
      len += n;
    }
  };
  add(paInputUnderflow, "input underflow");
  add(paInputOverflow, "input overflow");
  add(paOutputUnderflow, "output underflow");
  add(paOutputOverflow, "output overflow");
  add(paPrimingOutput, "priming output");
  line[len++] = '\n';
  ssize_t ignored = ::write(STDOUT_FILENO, line, len);
  (void)ignored;
}

}  // namespace

void test_callback(const float* indata, float* outdata, std::size_t frames, PaStreamCallbackFlags status) {
  if (status) report_status(status);
  if (indata) {
    std::memcpy(outdata, indata, frames * sizeof(float));
  } else {
    std::memset(outdata, 0, frames * sizeof(float));
  }
}

std::optional<bool> start_mic_test(std::optional<int> mic_idx, std::optional<int> head_idx) {
  EngineState& st = state();
  if (st._test_running.load()) return std::nullopt;
  StreamPtr stream;
  try {
    pa::StreamParams p;
    p.sample_rate = SAMPLE_RATE;
    p.frames_per_buffer = 512;
    p.latency = pa::Latency::High;
    p.identity = "microphone-test";
    p.input_channels = 1;
    p.input_device = mic_idx;
    p.output_channels = 1;
    p.output_device = head_idx;
    stream = pa::open_two_way(p, [](const float* in, float* out, unsigned long frames,
                                    const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags status) {
      test_callback(in, out, frames, status);
      return static_cast<int>(paContinue);
    });
    st._test_stream.store(stream);
    stream->start();
  } catch (...) {
    st._test_stream.store(nullptr);
    pa::stop_and_close(stream, pa::AfterFailedStop::leave_open);
    print_line("[ERROR] Mic test failed: " + common::current_exception_message());
    return false;
  }
  st._test_running.store(true);
  print_line("[TEST] Microphone test started - you should hear yourself in headphones");
  return true;
}

void stop_mic_test() {
  EngineState& st = state();
  if (!st._test_running.load()) return;
  try {
    if (StreamPtr s = st._test_stream.load()) {
      s->stop();
      s->close();
      st._test_stream.store(nullptr);
    }
    st._test_running.store(false);
    print_line("[TEST] Microphone test stopped");
  } catch (...) {
    print_line("[ERROR] Failed to stop mic test: " + common::current_exception_message());
  }
}

bool is_mic_test_running() { return state()._test_running.load(); }

}  // namespace vorlix::vorlix_engine_embeddable
