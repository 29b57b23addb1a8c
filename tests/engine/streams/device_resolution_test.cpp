// Stream devices of the sound server: stable indices by name and direction, and what a stream
// on one hands to PortAudio's ALSA host.
#include "engine/streams/device_resolution.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/system_audio.h"

namespace vorlix::pa {
namespace {

TEST(DeviceResolution, ServerDevicesKeepTheirIndexByNameAndDirection) {
  const int sink = server_device_index("resolution_test_sink", false, 2, "Kopfh\u00f6rer (USB)");
  EXPECT_GE(sink, SERVER_DEVICE_BASE);
  EXPECT_EQ(server_device_index("resolution_test_sink", false), sink);
  const int source = server_device_index("resolution_test_sink", true, 1);
  EXPECT_NE(source, sink);
  const auto d = server_device(sink);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->name, "resolution_test_sink");
  EXPECT_FALSE(d->input);
  EXPECT_EQ(d->channels, 2);
  EXPECT_EQ(device_summary(sink).name, "Kopfh\u00f6rer (USB)");
  EXPECT_EQ(device_summary(sink).max_output_channels, 2);
  EXPECT_EQ(device_summary(source).max_input_channels, 1);
  EXPECT_FALSE(server_device(3));                        // PortAudio's own
  EXPECT_FALSE(server_device(SERVER_DEVICE_BASE + 100000));  // never handed out
}

TEST(DeviceResolution, AServerDeviceOpensByItsAlsaDeviceStringWhileTheServerHasIt) {
  auto fake = std::make_shared<platform::FakeSystemAudio>();
  fake->set_playback_devices({{"resolution_test_headset", "Headset", false, 2}});
  platform::set_system_audio_for_tests(fake);
  const int sink = server_device_index("resolution_test_headset", false, 2);
  ResolvedDevice out;
  resolve_device(sink, false, 1, Latency::Low, out);
  EXPECT_EQ(out.params.device, paUseHostApiSpecificDeviceSpecification);
  ASSERT_EQ(out.params.hostApiSpecificStreamInfo, &out.alsa);
  EXPECT_EQ(out.alsa.hostApiType, paALSA);
  EXPECT_STREQ(out.alsa.deviceString, "vorlix_server_device:DEVICE=\"resolution_test_headset\"");
  EXPECT_EQ(out.params.channelCount, 1);
  EXPECT_EQ(out.params.sampleFormat, paFloat32);
  EXPECT_GT(out.params.suggestedLatency, 0.0);
  // A sink is no input, and an index never handed out is no device.
  ResolvedDevice in;
  EXPECT_THROW(resolve_device(sink, true, 1, Latency::High, in), Error);
  EXPECT_THROW(resolve_device(SERVER_DEVICE_BASE + 100000, false, 1, Latency::Low, out), Error);
  // Unplugged: no open that a server could send to its default device instead.
  fake->set_playback_devices({});
  EXPECT_THROW(resolve_device(sink, false, 1, Latency::Low, out), Error);
  // A server that cannot be asked leaves it to the open.
  fake->set_failure("gone", true);
  EXPECT_NO_THROW(resolve_device(sink, false, 1, Latency::Low, out));
  platform::set_system_audio_for_tests(nullptr);
}

}  // namespace
}  // namespace vorlix::pa
