#include "common/qt_text.h"

#include <gtest/gtest.h>

using namespace vorlix::common;

TEST(QtText, TitleCaseAndAllCapitals) {
  const std::pair<const char*, const char*> titles[] = {
      {"SAVE FAILED", "Save Failed"}, {"YOU'RE SET", "You'Re Set"}, {"MP3 FILES", "Mp3 Files"},
      {"my_action2x", "My_Action2X"}, {"", ""},
  };
  for (auto [in, out] : titles) EXPECT_EQ(py_title(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

  const std::pair<const char*, bool> caps[] = {
      {"SAVE FAILED", true}, {"MP3", true},  {"Save FAILED", false}, {"404", false},
      {"", false},           {"\xc3\x89T\xc3\x89", true},            {"A\xc7\x85", false},  // titlecase letter
  };
  for (auto [in, upper] : caps) EXPECT_EQ(py_isupper(QString::fromUtf8(in)), upper) << in;
}
