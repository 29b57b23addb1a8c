// The engine's reading of config.json, the capture method and active_profile.txt.
#include <gtest/gtest.h>

#include "engine/audio_method.h"
#include "support/engine_env.h"

namespace vorlix::test {
namespace {

using namespace vorlix::vorlix_engine_embeddable;

// The settings globals as one comparable value.
struct Values {
  double play_seconds = 3.0;
  bool mic_passthrough = true;
  long long pitch_down = 4;
  long long pitch_up = 4;
  double speed_multiplier = 1.0;
  long long replay_volume = 100;
  double mic_volume = 1.0;
  bool capture_self_audio = false;
  bool capture_notification = true;
  bool operator==(const Values&) const = default;
};

void PrintTo(const Values& v, std::ostream* os) {
  *os << "{play " << v.play_seconds << ", pass " << v.mic_passthrough << ", down " << v.pitch_down << ", up "
      << v.pitch_up << ", speed " << v.speed_multiplier << ", replay " << v.replay_volume << ", micvol "
      << v.mic_volume << ", self " << v.capture_self_audio << ", notif " << v.capture_notification << "}";
}

Values current() {
  EngineState& s = state();
  return {s.play_seconds.load(),     s.mic_passthrough.load(), s.pitch_down.load(),
          s.pitch_up.load(),         s.speed_multiplier.load(), s.replay_volume.load(),
          s.mic_volume.load(),       s.capture_self_audio.load(), s.capture_notification.load()};
}

class EngineSettings : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    load_engine();
  }
  void write_config(const std::string& text) { write_bytes(appdir / "config.json", text); }
  // Reads the settings; the standard output it wrote.
  std::string read() {
    capture_stdout();
    load_record_length();
    return stdout_text();
  }
};

Values with(std::function<void(Values&)> change) {
  Values v;
  change(v);
  return v;
}

// Every key is held to what its control offers before it is used: a number outside the
// range becomes the nearest end, a value of another type the default (the settings store
// says so when it reads the same file; the engine reads quietly).
TEST_F(EngineSettings, EveryKeyIsHeldToItsControlBeforeItIsUsed) {
  struct Case {
    const char* config;
    Values expected;      // starting from the initial values
    const char* error;    // expected "Config load error: " message, or nullptr for none
  };
  const Case cases[] = {
      // Numbers in range are taken as they are; out of range, the nearest end.
      {R"({"record_length": 12})", with([](Values& v) { v.play_seconds = 12.0; }), nullptr},
      {R"({"record_length": 100000, "speed_multiplier": 0})",
       with([](Values& v) { v.play_seconds = 30.0; v.speed_multiplier = 0.1; }), nullptr},
      {R"({"speed_multiplier": 1e300, "mic_volume": -5})",
       with([](Values& v) { v.speed_multiplier = 10.0; v.mic_volume = 0.1; }), nullptr},
      {R"({"pitch_down": 4.9, "pitch_up": -4.9})", with([](Values& v) { v.pitch_down = 5; v.pitch_up = 1; }), nullptr},
      // Between two steps of its slider: the step the slider shows.
      {R"({"record_length": 2.6, "speed_multiplier": 1.25, "mic_volume": 0.29})",
       with([](Values& v) { v.play_seconds = 3.0; v.speed_multiplier = 1.2; v.mic_volume = 0.3; }), nullptr},
      {R"({"pitch_down": 1000, "pitch_up": 1e300, "replay_volume": 18446744073709551615})",
       with([](Values& v) { v.pitch_down = 25; v.pitch_up = 25; v.replay_volume = 200; }), nullptr},
      {R"({"replay_volume": 5, "mic_volume": 12.5})",
       with([](Values& v) { v.replay_volume = 10; v.mic_volume = 10.0; }), nullptr},
      // Any other type is the default, and the reading goes on.
      {R"({"record_length": "5", "speed_multiplier": false})", Values{}, nullptr},
      {R"({"record_length": null, "pitch_up": [5], "replay_volume": {}})", Values{}, nullptr},
      {R"({"record_length": "nan", "mic_volume": "-inf", "capture_self_audio": true})",
       with([](Values& v) { v.capture_self_audio = true; }), nullptr},
      {R"({"record_length": 6, "mic_passthrough": false, "pitch_down": "4.5", "pitch_up": 7})",
       with([](Values& v) { v.play_seconds = 6.0; v.mic_passthrough = false; v.mic_volume = 0.0; v.pitch_up = 7; }),
       nullptr},
      // Switches read as they say (true/false, 0/1, "off", "no", ...); anything else is the default.
      {R"({"mic_passthrough": false, "capture_self_audio": true, "capture_notification": false})",
       with([](Values& v) { v.mic_passthrough = false; v.mic_volume = 0.0; v.capture_self_audio = true;
                            v.capture_notification = false; }),
       nullptr},
      {R"({"mic_passthrough": "false", "capture_self_audio": "yes", "capture_notification": 2})",
       with([](Values& v) { v.mic_passthrough = false; v.mic_volume = 0.0; v.capture_self_audio = true; }), nullptr},
      // 0 and 1 are off and on, as older and hand-edited files write them.
      {R"({"mic_passthrough": 0, "capture_self_audio": 1, "capture_notification": 0.0})",
       with([](Values& v) { v.mic_passthrough = false; v.mic_volume = 0.0; v.capture_self_audio = true;
                            v.capture_notification = false; }),
       nullptr},
      {R"({"mic_passthrough": [], "capture_self_audio": [0], "capture_notification": null})", Values{}, nullptr},
      // The file as a whole.
      {R"([1, 2])", Values{}, ""},
      {R"(not json)", Values{}, ""},
      {"\xEF\xBB\xBF{\"record_length\": 9}", Values{}, ""},
      {R"({"record_length": 9} trailing)", Values{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // Back to the initial values before each case.
    EngineState& s = state();
    s.play_seconds = 3.0; s.mic_passthrough = true; s.pitch_down = 4; s.pitch_up = 4; s.speed_multiplier = 1.0;
    s.replay_volume = 100; s.mic_volume = 1.0; s.capture_self_audio = false; s.capture_notification = true;
    write_config(c.config);
    std::string out = read();
    EXPECT_EQ(current(), c.expected);
    if (!c.error) {
      EXPECT_EQ(out, "");
    } else if (*c.error) {
      EXPECT_EQ(out, std::string("Config load error: ") + c.error + "\n");
    } else {
      EXPECT_EQ(out.rfind("Config load error: ", 0), 0u) << out;
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
  }
}

TEST_F(EngineSettings, NoSettingsFileKeepsEveryValueAndStillResolvesTheProfileFolder) {
  EngineState& s = state();
  s.play_seconds = 8.0;
  s.mic_volume = 0.5;
  ASSERT_TRUE(audio_method::set_method("ab"));
  EXPECT_EQ(read(), "");
  EXPECT_EQ(s.play_seconds.load(), 8.0);
  EXPECT_EQ(s.mic_volume.load(), 0.5);
  EXPECT_FALSE(s.use_wasapi_loopback.load());
  EXPECT_EQ(s.BANK_DIR.load(), appdir / "profiles" / "profile_1_data");
  EXPECT_TRUE(std::filesystem::is_directory(appdir / "profiles" / "profile_1_data"));

  // A broken file does not stop the capture method and the profile from being read.
  ASSERT_TRUE(audio_method::set_method("wasapi"));
  write_config("{");
  write_bytes(appdir / "active_profile.txt", "3");
  read();
  EXPECT_TRUE(s.use_wasapi_loopback.load());
  EXPECT_EQ(s.BANK_DIR.load(), appdir / "profiles" / "profile_3_data");
}

TEST_F(EngineSettings, TheProfileFileGivesTheSlotFolder) {
  struct Case {
    const char* text;  // nullptr: no file
    const char* folder;
  };
  const Case cases[] = {
      {nullptr, "profile_1_data"},  {" 7\n", "profile_7_data"},   {"\t9\r\n", "profile_9_data"},
      {"letters", "profile_1_data"}, {"", "profile_1_data"},      {"0", "profile_0_data"},
      {"-3", "profile_-3_data"},     {"+12", "profile_12_data"},  {"4.0", "profile_1_data"},
      {"\xff\xfe", "profile_1_data"}, {"99999999999999999999999", "profile_1_data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(none)");
    std::filesystem::remove(appdir / "active_profile.txt");
    if (c.text) write_bytes(appdir / "active_profile.txt", c.text);
    EXPECT_EQ(read(), "");
    EXPECT_EQ(state().BANK_DIR.load(), appdir / "profiles" / c.folder);
    EXPECT_TRUE(std::filesystem::is_directory(appdir / "profiles" / c.folder));
  }
  // 2 GB that begin with "7" (sparse): no number the program wrote, so not read at all.
  write_bytes(appdir / "active_profile.txt", "7");
  std::filesystem::resize_file(appdir / "active_profile.txt", 2ull << 30);
  EXPECT_EQ(read(), "");
  EXPECT_EQ(state().BANK_DIR.load(), appdir / "profiles" / "profile_1_data");
  std::filesystem::remove(appdir / "active_profile.txt");
}

TEST_F(EngineSettings, AReadingNeverReopensAMicrophoneThatIsSwitchedOff) {
  write_config(R"({"mic_passthrough": true, "mic_volume": 1.5})");
  capture_stdout();
  set_passthrough_volume(0.0);
  reload_config();
  stdout_text();
  EXPECT_EQ(get_passthrough_volume(), 1.5);

  write_config(R"({"mic_passthrough": false, "mic_volume": 1.5})");
  capture_stdout();
  set_passthrough_volume(0.0);
  reload_config();
  stdout_text();
  EXPECT_EQ(get_passthrough_volume(), 0.0);
  EXPECT_FALSE(state().mic_passthrough.load());
}

TEST_F(EngineSettings, AProfileFolderThatCannotBeCreatedReachesTheCaller) {
  write_bytes(appdir / "profiles", "a file where the folder should be");
  write_config(R"({"record_length": 9})");
  EXPECT_THROW(reload_config(), std::filesystem::filesystem_error);
  EXPECT_EQ(state().play_seconds.load(), 3.0);  // reload_config stops before the settings
  EXPECT_EQ(state().BANK_DIR.load(), appdir / "profiles" / "profile_1_data");

  EXPECT_THROW(load_record_length(), std::filesystem::filesystem_error);
  EXPECT_EQ(state().play_seconds.load(), 9.0);  // load_record_length reads them first
}

}  // namespace
}  // namespace vorlix::test
