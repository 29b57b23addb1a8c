// A stream that records and plays, as two one-way streams on the test environment's devices:
// a tone recorded on one device is heard on the other at its level, and the stream stops and
// closes as one.
#include "engine/streams/two_way_stream.h"

#include <gtest/gtest.h>

#include <atomic>

#include "engine/support/device_audio.h"

namespace vorlix::test {
namespace {

TEST(TwoWayStreamOnDevices, ATonePlayedIntoTheInputIsHeardOnTheOutputAtItsLevel) {
  ASSERT_TRUE(pa::initialize());
  TonePlayer tone(device("CABLE-B Input (VB-Audio Cable B)", false), kMicFreq, kMicLevel);
  pa::StreamParams p;
  p.input_channels = 2;
  p.input_device = device("CABLE-B Output (VB-Audio Cable B)", true);
  p.output_channels = 1;
  p.output_device = device("Headphones", false);
  p.frames_per_buffer = 2048;
  p.latency = pa::Latency::High;
  ASSERT_TRUE(p.input_device && p.output_device);
  // The owner gets the input's frames interleaved (a mono source in both channels) and plays
  // the first channel.
  std::atomic<bool> channels_alike{true};
  auto stream = pa::open_two_way(p, [&](const float* in, float* out, unsigned long frames,
                                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags) {
    for (unsigned long f = 0; f < frames; ++f) {
      if (in[2 * f] != in[2 * f + 1]) channels_alike.store(false);
      out[f] = in[2 * f];
    }
    return static_cast<int>(paContinue);
  });
  Recorder heard("Headphones Monitor", 10);
  stream->start();
  EXPECT_TRUE(stream->active());
  heard.wait(2.0);
  const std::size_t from = heard.frames();
  heard.wait(1.0);
  EXPECT_NEAR(max_of(envelope(heard.span(from, heard.frames()), kMicFreq)), kMicLevel, 0.03);
  EXPECT_TRUE(channels_alike.load()) << "the input's channels came apart";
  stream->stop();
  EXPECT_TRUE(stream->stopped());
  heard.wait(0.5);
  const std::size_t after = heard.frames();
  heard.wait(0.5);
  EXPECT_LT(max_of(envelope(heard.span(after, heard.frames()), kMicFreq)), 0.01) << "heard after the stop";
  stream->close();
  EXPECT_FALSE(stream->valid());
}

}  // namespace
}  // namespace vorlix::test
