// Saving and restoring the default playback device: the registry's edges against the real
// registry store in a temporary file, and the device side against the system-audio test
// double, with the exact lines the user's console log gets.
#include "engine/audio_device_restore.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/registry.h"
#include "platform/support/audio_fixtures.h"
#include "platform/system_audio.h"

namespace {

using namespace vorlix::audio_device_restore;
using vorlix::platform::AudioEndpoint;
using vorlix::platform::FakeSystemAudio;
namespace reg = vorlix::platform::registry;

// Fixture that points the registry store at a file in a fresh temporary folder and puts a fake
// sound system in place of the real one. No registry key exists until a test or the tested code
// makes one, which the edge tests rely on.
class Restore : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VORLIX_REGISTRY_FILE", (dir_ / "registry.json").c_str(), 1);
    audio_ = std::make_shared<FakeSystemAudio>();
    // The ids differ from the names on purpose: the registry keeps a name, the default is set by
    // id, and the tests check both sides of that translation.
    audio_->set_playback_devices({{"hdmi", "HDMI Output", false},
                                  {"spk", "Speakers (High Definition Audio)", false},
                                  {"cable", "CABLE Input (VB-Audio Virtual Cable)", false}});
    // A recording endpoint whose name matches too: never a candidate.
    audio_->set_capture_endpoints({{"mic", "Speakers Microphone", false}, {"hdmi.monitor", "Monitor of HDMI", true}});
    audio_->set_default_id("spk");
    // The tested functions take no audio argument and reach the sound system through this
    // process-wide slot. The fixture keeps its own shared pointer, so a test can still change the
    // default or inject a failure after the double is installed.
    vorlix::platform::set_system_audio_for_tests(audio_);
  }
  // Clears the process-wide slot, so that a later test does not run against this test's devices.
  void TearDown() override { vorlix::platform::set_system_audio_for_tests(nullptr); }

  // Runs `fn`, returning what it printed.
  template <class F>
  std::string printed(F fn) {
    ::testing::internal::CaptureStdout();
    // Results other than the text have to leave `fn` through captured references, which is why the
    // tests declare `ok` outside the lambda.
    fn();
    return ::testing::internal::GetCapturedStdout();
  }

  // ASSERT needs a void function and returns only from this helper, so a failed write is recorded
  // but does not stop the calling test.
  void store(const std::string& name, const reg::Value& v) { ASSERT_TRUE(reg::set_value(_REG_ROOT, name, v)); }
  // A missing key and a missing value both come back as nullopt. Comparing the result with a plain
  // Value therefore fails cleanly when nothing is stored.
  std::optional<reg::Value> stored(const std::string& name) {
    auto q = reg::query_value(_REG_ROOT, name);
    return q ? std::optional<reg::Value>(q.value) : std::nullopt;
  }

  vorlix::test_audio::TempDir dir_;
  std::shared_ptr<FakeSystemAudio> audio_;
};

// Walks one whole cycle: save, another device takes over, restore, and a second restore that finds
// nothing to do.
TEST_F(Restore, SaveThenRestoreBringsTheDeviceBackOnce) {
  bool ok = false;
  EXPECT_EQ(printed([&] { ok = save_default_device_for_restore(); }),
            "[RESTORE] Saved default device 'Speakers (High Definition Audio)' for restore after reboot\n");
  EXPECT_TRUE(ok);
  EXPECT_EQ(stored(_REG_DEVICE), reg::Value::sz("Speakers (High Definition Audio)"));
  EXPECT_EQ(stored(_REG_PENDING), reg::Value::dword(1));
  EXPECT_TRUE(has_pending_restore());

  audio_->set_default_id("cable");  // the driver install took over
  EXPECT_EQ(printed([&] { ok = restore_default_device_if_pending(); }),
            "[RESTORE] Pending audio restore detected \u2014 restoring 'Speakers (High Definition Audio)'\n"
            "[RESTORE] Restored default audio device to: Speakers (High Definition Audio)\n"
            "[RESTORE] Successfully restored default audio device to 'Speakers (High Definition Audio)'\n");
  EXPECT_TRUE(ok);
  EXPECT_EQ(audio_->default_id(), "spk");
  // Only the pending flag is reset; the device name stays stored. The flag alone decides whether
  // the next start acts.
  EXPECT_EQ(stored(_REG_PENDING), reg::Value::dword(0));
  EXPECT_EQ(stored(_REG_DEVICE), reg::Value::sz("Speakers (High Definition Audio)"));
  EXPECT_FALSE(has_pending_restore());

  // With the flag at 0 the call is silent and returns false, so an ordinary start adds nothing to
  // the user's log.
  EXPECT_EQ(printed([&] { ok = restore_default_device_if_pending(); }), "");
  EXPECT_FALSE(ok);
}

// A missing key is reported as an error, while an existing key with missing or unusable values is
// passed over in silence.
TEST_F(Restore, RegistryEdgesAtStart) {
  bool ok = true;
  // No key at all.
  std::string out = printed([&] { ok = restore_default_device_if_pending(); });
  EXPECT_FALSE(ok);
  // rfind with position 0 is a starts-with test. The reason after the prefix comes from the
  // registry store, so the next check asks just that there is some text there.
  EXPECT_EQ(out.rfind("[RESTORE] Error checking pending restore: ", 0), 0u) << out;
  EXPECT_GT(out.size(), std::string("[RESTORE] Error checking pending restore: \n").size());
  EXPECT_FALSE(has_pending_restore());

  // The key without one value or the other, or with values of the wrong kind: nothing.
  const struct {
    // nullopt means the value is left out of the key for that case.
    std::optional<reg::Value> pending, device;
  } cases[] = {
      {std::nullopt, reg::Value::sz("Speakers")},
      {reg::Value::dword(1), std::nullopt},
      {reg::Value::sz("1"), reg::Value::sz("Speakers")},
      {reg::Value::dword(2), reg::Value::sz("Speakers")},
      {reg::Value::dword(1), reg::Value::sz("")},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(reg::create_key(_REG_ROOT));
    // Removes what the previous case stored. Without this the second case, which has no device,
    // would still find "Speakers" from the first.
    reg::open_key(_REG_ROOT)->delete_value(_REG_PENDING);
    reg::open_key(_REG_ROOT)->delete_value(_REG_DEVICE);
    if (c.pending) store(_REG_PENDING, *c.pending);
    if (c.device) store(_REG_DEVICE, *c.device);
    // "Speakers" would match the device `spk`, so starting from `cable` makes a wrongly performed
    // restore visible as a changed default.
    audio_->set_default_id("cable");
    EXPECT_EQ(printed([&] { ok = restore_default_device_if_pending(); }), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(stored(_REG_PENDING), c.pending);  // untouched
    EXPECT_EQ(audio_->default_id(), "cable");
    // has_pending_restore looks at the flag and not at the name. For dword 1 with a missing or
    // empty device it says true, although the restore itself returned false.
    EXPECT_EQ(has_pending_restore(), c.pending == reg::Value::dword(1));
  }
  // The number counts, not its width: a 64-bit 1 is pending just like a 32-bit 1.
  store(_REG_PENDING, reg::Value::qword(1));
  EXPECT_TRUE(has_pending_restore());
}

TEST_F(Restore, AGoneDeviceIsTriedOnceAndReported) {
  store(_REG_DEVICE, reg::Value::sz("USB Headset"));
  store(_REG_PENDING, reg::Value::dword(1));
  bool ok = false;
  EXPECT_EQ(printed([&] { ok = restore_default_device_if_pending(); }),
            "[RESTORE] Pending audio restore detected \u2014 restoring 'USB Headset'\n"
            "[RESTORE] Device 'USB Headset' not found in device list\n"
            "[RESTORE] Could not restore device 'USB Headset' \u2014 may have been renamed or disconnected\n");
  // True means that a pending restore was handled, not that the device came back. The flag is
  // cleared even on failure, so a device that is gone is not tried again at each start.
  EXPECT_TRUE(ok);
  EXPECT_EQ(stored(_REG_PENDING), reg::Value::dword(0));
  EXPECT_EQ(audio_->default_id(), "spk");
}

// A name matches when it contains the device's name or is contained in it, ignoring case. The null
// ids mark names that must find nothing and leave the default alone.
TEST_F(Restore, NamesMatchEitherWayAmongPlaybackDevicesOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"Speakers", "spk"},                                         // the start of the device's name
      {"speakers (high definition audio) #2", "spk"},              // the device's name is part of it
      {"hdmi", "hdmi"},                                            // any case
      {"Output", "hdmi"},                                          // the first match wins
      {"Speakers Microphone", nullptr},                            // a microphone is no candidate
      {"Monitor of HDMI", nullptr},                                // nor is a monitor
  };
  for (const auto& [name, id] : cases) {
    audio_->set_default_id("cable");
    bool ok = false;
    std::string out = printed([&] { ok = _set_default_playback_device(name); });
    EXPECT_EQ(ok, id != nullptr) << name;
    EXPECT_EQ(audio_->default_id(), id ? id : "cable") << name;
    if (!id) {
      EXPECT_EQ(out, std::string("[RESTORE] Device '") + name + "' not found in device list\n");
    }
  }
}

// The second argument of set_failure selects the "not available" message; without it the same call
// reports a failure to set the device.
TEST_F(Restore, SoundServerFailuresAreReportedNotWorkedAround) {
  audio_->set_failure("Could not reach the sound server: Connection refused", true);
  bool ok = true;
  EXPECT_EQ(printed([&] { ok = _set_default_playback_device("Speakers"); }),
            "[RESTORE] Sound server not available, cannot set the default device: "
            "Could not reach the sound server: Connection refused\n");
  EXPECT_FALSE(ok);
  EXPECT_EQ(printed([&] { ok = save_default_device_for_restore(); }),
            "[RESTORE] Could not get default device: Could not reach the sound server: Connection refused\n"
            "[RESTORE] Could not detect current default device \u2014 skipping save\n");
  EXPECT_FALSE(ok);
  // A save that cannot learn the current default must not leave a pending flag behind, or the next
  // start would act on it.
  EXPECT_FALSE(stored(_REG_PENDING));

  audio_->set_failure("Could not list the playback devices: timed out");
  EXPECT_EQ(printed([&] { ok = _set_default_playback_device("Speakers"); }),
            "[RESTORE] Failed to set device: Could not list the playback devices: timed out\n");
  EXPECT_FALSE(ok);
}

// The stored name and the flag at 0 are put there first, so that an unwanted save would show as a
// changed name or a flag of 1.
TEST_F(Restore, AVirtualCableAsDefaultIsNotSaved) {
  store(_REG_DEVICE, reg::Value::sz("Speakers"));
  store(_REG_PENDING, reg::Value::dword(0));
  // The second name lacks "vb-audio" and the third lacks "cable", so either word is enough, in any
  // case.
  for (const char* name : {"CABLE Input (VB-Audio Virtual Cable)", "Cable-b input", "My vb-audio thing"}) {
    audio_->set_playback_devices({{"x", name, false}});
    audio_->set_default_id("x");
    bool ok = true;
    EXPECT_EQ(printed([&] { ok = save_default_device_for_restore(); }),
              std::string("[RESTORE] Default device is already VB-Audio (") + name + ") \u2014 skipping save\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(stored(_REG_DEVICE), reg::Value::sz("Speakers"));
    EXPECT_EQ(stored(_REG_PENDING), reg::Value::dword(0));
  }
}

}  // namespace
