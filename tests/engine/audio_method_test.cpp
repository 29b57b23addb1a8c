// The capture-method preference in the registry.
#include "engine/audio_method.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "support/engine_env.h"

namespace vorlix::test {
namespace {

namespace reg = vorlix::platform::registry;
using namespace vorlix::audio_method;

// Adds nothing to EngineTest; it gives these tests a suite name of their own.
class AudioMethod : public EngineTest {};

TEST_F(AudioMethod, NoKeyMeansTheDefaultMethodNeverChosen) {
  EXPECT_EQ(get_method(), "wasapi");
  EXPECT_FALSE(has_chosen());
  EXPECT_EQ(display_name(), "WASAPI");
  EXPECT_TRUE(is_wasapi());
  EXPECT_FALSE(is_ab());
  // The key exists but the value does not.
  ASSERT_TRUE(reg::create_key("SOFTWARE\\Vorlix"));
  EXPECT_EQ(get_method(), "wasapi");
  EXPECT_FALSE(has_chosen());
}

// Reading is lenient about spaces and case, but the value must be a single text that then equals a
// known method. Numbers, lists and raw bytes fall back to "wasapi".
TEST_F(AudioMethod, StoredValuesAreReadStrippedAndLowerCasedOrFallBack) {
  struct Case {
    reg::Value stored;
    const char* method;
  };
  const Case cases[] = {
      {reg::Value::sz(" AB\n"), "ab"},       {reg::Value::sz("Ab"), "ab"},
      {reg::Value::expand_sz("ab"), "ab"},   {reg::Value::sz("WASAPI "), "wasapi"},
      {reg::Value::sz("wasapi2"), "wasapi"}, {reg::Value::sz(""), "wasapi"},
      {reg::Value::dword(1), "wasapi"},      {reg::Value::qword(0), "wasapi"},
      {reg::Value::multi_sz({"ab"}), "wasapi"}, {reg::Value::binary({'a', 'b'}), "wasapi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // The key is spelled in another case here than in the other tests, so this also checks that
    // key names are found regardless of case.
    ASSERT_TRUE(reg::set_value("Software\\vorlix", "AudioMethod", c.stored));
    EXPECT_EQ(get_method(), c.method);
    // The std::string is needed: comparing two char pointers with == would compare addresses, not
    // text.
    EXPECT_EQ(is_ab(), std::string(c.method) == "ab");
    EXPECT_NE(is_ab(), is_wasapi());
  }
}

// Writing is stricter than reading: " ab" would be understood if it were stored, yet set_method
// refuses it. A refusal must not even create the key, which the KeyMissing check proves.
TEST_F(AudioMethod, OnlyTheExactNamesAreStoredAndStoringMarksTheChoice) {
  for (const char* bad : {"AB", " ab", "wasapi ", "", "loopback"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(set_method(bad));
    EXPECT_EQ(reg::open_key("SOFTWARE\\Vorlix").status, reg::Status::KeyMissing);
  }
  EXPECT_TRUE(set_method("ab"));
  EXPECT_EQ(get_method(), "ab");
  EXPECT_TRUE(is_ab());
  EXPECT_TRUE(has_chosen());
  EXPECT_EQ(display_name(), "VB-Audio A+B");
  auto chosen = reg::query_value("SOFTWARE\\Vorlix", "AudioMethodChosen");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen.value, reg::Value::dword(1));
  EXPECT_EQ(reg::query_value("SOFTWARE\\Vorlix", "AudioMethod").value, reg::Value::sz("ab"));
}

// Either integer width is accepted, but the text "1" and a single byte of 1 are not.
TEST_F(AudioMethod, OnlyTheNumberOneMeansChosen) {
  struct Case {
    reg::Value stored;
    bool chosen;
  };
  const Case cases[] = {
      {reg::Value::dword(1), true},  {reg::Value::qword(1), true}, {reg::Value::dword(2), false},
      {reg::Value::dword(0), false}, {reg::Value::sz("1"), false}, {reg::Value::binary({1}), false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(reg::set_value("SOFTWARE\\Vorlix", "AudioMethodChosen", c.stored));
    EXPECT_EQ(has_chosen(), c.chosen);
  }
  // Chosen stays true without a stored method.
  ASSERT_TRUE(reg::set_value("SOFTWARE\\Vorlix", "AudioMethodChosen", reg::Value::dword(1)));
  // The choice flag and the method are separate values, so one can be present while the other
  // falls back to its default.
  EXPECT_TRUE(has_chosen());
  EXPECT_EQ(get_method(), "wasapi");
}

// No case folding happens here: "AB" is not recognised as "ab" and comes back as it was given,
// like any unknown name.
TEST_F(AudioMethod, DisplayNamesAreLookedUpExactly) {
  EXPECT_EQ(display_name("AB"), "AB");
  EXPECT_EQ(display_name("wasapi"), "WASAPI");
  EXPECT_EQ(display_name("ab"), "VB-Audio A+B");
  EXPECT_EQ(display_name("other"), "other");
}

TEST_F(AudioMethod, AnUnreadableStoreGivesTheDefaults) {
  ::setenv("VORLIX_REGISTRY_FILE", (root / "missing_dir" / "sub" / "registry.json").c_str(), 1);
  // A regular file takes the place of the parent folder, so creating the store fails whatever
  // rights the test runs with. A permission change would not stop a privileged user.
  write_bytes(root / "missing_dir", "a file, so no folder can be made here");
  EXPECT_EQ(get_method(), "wasapi");
  EXPECT_FALSE(has_chosen());
  EXPECT_FALSE(set_method("ab"));
}

}  // namespace
}  // namespace vorlix::test
