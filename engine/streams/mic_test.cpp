// The engine's microphone test: the microphone copied unchanged to the headphones, through
// an input stream and an output stream of its own joined by a ring. A duplex stream would
// spin after an underflow on the sound server's ALSA plugin, and in the frames it writes
// without asking the callback it can hand the headphones whatever its buffer held.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/pyformat.h"
#include "engine/playback/playback.h"
#include "engine/playback/playback_internal.h"
#include "engine/streams/mic_feed.h"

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
  // Both streams' callbacks hold the ring; it goes with the last of them.
  auto feed = std::make_shared<MicFeed>();
  StreamPtr input, output;
  try {
    pa::StreamParams p;
    p.sample_rate = SAMPLE_RATE;
    p.frames_per_buffer = 512;
    p.latency = pa::Latency::High;
    p.identity = "microphone-test";
    pa::StreamParams in_p = p;
    in_p.input_channels = 1;
    in_p.input_device = mic_idx;
    pa::StreamParams out_p = p;
    out_p.output_channels = 1;
    out_p.output_device = head_idx;
    input = pa::open_stream(in_p, [feed](const float* in, float*, unsigned long frames,
                                         const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags status) {
      if (status) report_status(status);
      feed->push(in, frames);
      return static_cast<int>(paContinue);
    });
    output = pa::open_stream(out_p, [feed](const float*, float* out, unsigned long frames,
                                           const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags status) {
      // The microphone's frames in pieces of a bounded size on the stack: no allocation here.
      constexpr std::size_t kPiece = 512;
      float mic[kPiece];
      for (std::size_t at = 0; at < frames; at += kPiece) {
        const std::size_t n = std::min<std::size_t>(kPiece, frames - at);
        feed->pull(mic, n);
        test_callback(mic, out + at, n, at == 0 ? status : 0);
      }
      return static_cast<int>(paContinue);
    });
    st._test_stream.store(output);
    st._test_in_stream.store(input);
    output->start();
    input->start();
  } catch (...) {
    st._test_stream.store(nullptr);
    st._test_in_stream.store(nullptr);
    pa::stop_and_close(input, pa::AfterFailedStop::leave_open);
    pa::stop_and_close(output, pa::AfterFailedStop::leave_open);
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
    for (Guarded<StreamPtr>* slot : {&st._test_in_stream, &st._test_stream}) {
      if (StreamPtr s = slot->load()) {
        s->stop();
        s->close();
        slot->store(nullptr);
      }
    }
    st._test_running.store(false);
    print_line("[TEST] Microphone test stopped");
  } catch (...) {
    print_line("[ERROR] Failed to stop mic test: " + common::current_exception_message());
  }
}

bool is_mic_test_running() { return state()._test_running.load(); }

}  // namespace vorlix::vorlix_engine_embeddable
