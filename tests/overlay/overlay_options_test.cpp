// The overlay's options read from a settings store on a test data folder, the accents and
// the colour and font helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <vector>

#include "app/config.h"
#include "app/main_script.h"
#include "kit/popup_kit.h"
#include "overlay/overlay_ui.h"

namespace ov = vorlix::overlay_ui;
using vorlix::common::json;
using vorlix::vorlix_gui_qt::Config;

namespace {

// A settings store whose file holds `text`.
std::unique_ptr<Config> store_from_file(const std::string& text) {
  // The test data folder may not exist yet, so it is created first. The temporary stream closes at
  // the end of its statement, which puts the text on disk before the Config is built.
  const auto& file = vorlix::vorlix_gui_qt::CFG_FILE();
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::trunc) << text;
  return std::make_unique<Config>();
}

}  // namespace

// An empty store must give back all 24 options under their short names, without the overlay_
// prefix that the store uses.
TEST(OverlayOptions, NoOverlayKeyGivesTheDefaultsInTheirOrder) {
  auto cfg = store_from_file("{}");
  const json o = ov::load_style(*cfg);
  EXPECT_EQ(o, ov::DEFAULTS);
  ASSERT_EQ(o.size(), 24u);
  EXPECT_EQ(o.begin().key(), "layout");
  EXPECT_EQ((--o.end()).key(), "show_buffer");
  // Comparing json values treats 90 and 90.0 as equal, while the dumped text tells them apart and
  // also shows the order of the keys.
  EXPECT_EQ(o.dump(), ov::DEFAULTS.dump());  // same order, same types
}

// Puts one stored value at a time under its overlay_ key and checks three things: the converted
// result and its type, that the other options keep their defaults, and that reading leaves the
// store as it was.
TEST(OverlayOptions, StoredValuesAreConvertedAndClampedWithoutWritingBack) {
  struct Case {
    const char* option;
    json stored;
    json expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Numbers are converted before they are clamped: 150.9 is cut to 150, and true counts as 1 and
  // is raised to the minimum of 60. Text must hold a whole number, with spaces and a plus sign
  // allowed, so "150.5" gives the default 100. Infinity and NaN also give the default, whereas a
  // finite 1e300 is clamped to 200.
  const Case cases[] = {
      // integers: conversion, then the clamp
      {"scale", 250, 200},
      {"scale", 10, 60},
      {"scale", "150", 150},
      {"scale", " 150 ", 150},
      {"scale", "+150", 150},
      {"scale", 150.9, 150},
      {"scale", "150.5", 100},
      {"scale", "12.5", 100},
      {"scale", "abc", 100},
      {"scale", nullptr, 100},
      {"scale", true, 60},
      {"scale", json::array({150}), 100},
      {"scale", json::object({{"v", 150}}), 100},
      {"scale", nan, 100},
      {"scale", inf, 100},
      {"scale", -inf, 100},
      {"scale", json::parse("123456789012345678901234567890"), 200},
      {"scale", 18446744073709551615ull, 200},
      {"scale", 1e300, 200},
      {"scale", -1e300, 60},
      {"scale", "99999999999999999999999", 200},
      {"scale", "-99999999999999999999999", 60},
      {"opacity", 0, 30},
      {"idle_opacity", 95, 80},
      {"idle_seconds", 1, 3},
      {"bg_opacity", 100, 100},
      {"idle_seconds", false, 3},
      // switches: what the switch says, anything else its default
      {"glow", "false", false},
      {"glow", "on", true},
      {"glow", 0, false},
      {"glow", nullptr, true},
      {"glow", json::array(), true},
      {"glow", json::object(), true},
      {"glow", "", true},
      {"glow", nan, true},
      {"glow", 0.0, false},
      {"locked", 150, false},
      {"locked", "yes", true},
      {"locked", json::array({0}), false},
      // choices: exact, case-sensitive
      {"layout", "Bar", "card"},
      {"layout", "bar", "bar"},
      {"layout", 5, "card"},
      {"corners", "Rounded", "cut"},
      {"corners", "round", "round"},
      {"corners", "square", "square"},
      {"time_style", nullptr, "clock"},
      {"time_style", "ago", "ago"},
      {"time_style", " ago", "clock"},
      // the accent is taken as stored
      {"accent", 5, 5},
      {"accent", "", ""},
      {"accent", "Green", "Green"},
      {"accent", "#12ab34", "#12ab34"},
      {"accent", "not a colour", "not a colour"},
      {"accent", nullptr, nullptr},
  };
  // One store serves all cases; each case erases its key at the end, so the next one starts from
  // the defaults again.
  auto cfg = store_from_file("{}");
  for (const Case& c : cases) {
    const std::string key = std::string("overlay_") + c.option;
    cfg->edit_data([&](json& d) { d[key] = c.stored; });
    // A copy taken after the edit and before the read, so any difference later comes from
    // load_style.
    const json before = cfg->data();
    const json o = ov::load_style(*cfg);
    const std::string what = std::string(c.option) + " stored as " + c.stored.dump();
    EXPECT_EQ(o.at(c.option), c.expected) << what;
    // Equality alone would accept 150.0 for 150, so the type is compared as well.
    EXPECT_EQ(o.at(c.option).type(), c.expected.type()) << what;
    // Every other option keeps its default and the store keeps what it held.
    for (const auto& [name, def] : ov::DEFAULTS.items()) {
      if (name != c.option) {
        EXPECT_EQ(o.at(name), def) << what << " changed " << name;
      }
    }
    const json after = cfg->data();
    // NaN is not equal to itself, so comparing the whole store would fail even when nothing
    // changed. Here only the stored key is checked for still being NaN.
    if (c.stored.is_number_float() && std::isnan(c.stored.get<double>())) {
      EXPECT_TRUE(std::isnan(after.at(key).get<double>())) << what;
    } else {
      EXPECT_EQ(after, before) << what;
    }
    cfg->edit_data([&](json& d) { d.erase(key); });
  }
}

// Tries every option with each of the 11 bad values. No exact result is expected, only one that
// the overlay can use: the type of the default, and a number within its range or a choice from its
// list.
TEST(OverlayOptions, EveryOptionSurvivesEveryBadValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A one with 30 zeros does not fit in 64 bits, so the parser keeps it as a floating-point
  // number; it tests the clamp with a value far beyond any integer type.
  const json bad[] = {nullptr, json::array({1}), json::object({{"a", 1}}), json::parse("1" + std::string(30, '0')),
                      "abc", "12.5", " 150 ", true, nan, std::numeric_limits<double>::infinity(), -1e300};
  // Both limits are allowed values. Options in neither this table nor the next are held to the
  // type check alone.
  const std::map<std::string, std::pair<long long, long long>> ranges{
      {"scale", {60, 200}}, {"opacity", {30, 100}}, {"bg_opacity", {20, 100}}, {"idle_seconds", {3, 60}},
      {"idle_opacity", {10, 80}}};
  const std::map<std::string, std::vector<std::string>> choices{
      {"layout", {"card", "bar"}}, {"corners", {"cut", "round", "square"}}, {"time_style", {"clock", "ago"}}};
  auto cfg = store_from_file("{}");
  for (const auto& [name, def] : ov::DEFAULTS.items()) {
    for (const json& v : bad) {
      const std::string what = name + " stored as " + v.dump();
      cfg->edit_data([&](json& d) { d["overlay_" + name] = v; });
      const json o = ov::load_style(*cfg);
      // A bad value may neither drop an option nor add one.
      ASSERT_EQ(o.size(), 24u) << what;
      const json& got = o.at(name);
      if (name == "accent") {
        // The accent is passed through as stored, whatever its type, and accent_color deals with
        // it later. The second half is for NaN, which never compares equal to itself.
        EXPECT_TRUE(got == v || (v.is_number_float() && std::isnan(v.get<double>()))) << what;
        // The accent's type follows the stored value, so the type check below does not apply to
        // it.
        continue;
      }
      EXPECT_EQ(got.type(), def.type()) << what;
      if (auto r = ranges.find(name); r != ranges.end()) {
        EXPECT_GE(got.get<long long>(), r->second.first) << what;
        EXPECT_LE(got.get<long long>(), r->second.second) << what;
      }
      if (auto c = choices.find(name); c != choices.end()) {
        EXPECT_NE(std::find(c->second.begin(), c->second.end(), got.get<std::string>()), c->second.end()) << what;
      }
    }
    // Each bad value overwrote the one before, so one erase after the inner loop is enough to
    // clear the option for the next.
    cfg->edit_data([&](json& d) { d.erase("overlay_" + name); });
  }
}

// Takes the bad values through the file and its parser, where the tests above edit the store in
// memory, and mixes several in one file to show that one bad value does not spoil another.
TEST(OverlayOptions, HandWrittenFileWithBadValuesNeverFailsAndStaysAsWritten) {
  const std::string text = R"({"overlay_scale": " 150 ", "overlay_glow": "false", "overlay_layout": "Bar",
    "overlay_opacity": [], "overlay_idle_seconds": {"a": 1}, "overlay_corners": null,
    "overlay_idle_opacity": 95.5, "overlay_accent": "not a colour"})";
  auto cfg = store_from_file(text);
  const json o = ov::load_style(*cfg);
  // Reading a const json by key needs the key to be there, which holds because load_style fills in
  // every option.
  EXPECT_EQ(o["scale"], 150);
  EXPECT_EQ(o["glow"], false);  // a switch written as text reads as it says
  EXPECT_EQ(o["layout"], "card");
  // A list and an object cannot become numbers, so opacity and idle_seconds get their defaults of
  // 90 and 10.
  EXPECT_EQ(o["opacity"], 90);
  EXPECT_EQ(o["idle_seconds"], 10);
  EXPECT_EQ(o["corners"], "cut");
  // Read as a number and then clamped: 95.5 lies above the maximum of 80.
  EXPECT_EQ(o["idle_opacity"], 80);
  EXPECT_EQ(o["accent"], "not a colour");
  std::ifstream in(vorlix::vorlix_gui_qt::CFG_FILE());
  // The extra parentheses around the first iterator keep this line from being read as a function
  // declaration.
  const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(now, text);
}

// A value is first looked up as a preset name, in exact case, and then read as a Qt colour.
// Whatever fails both, including null, a number or a list that holds a preset name, gives the
// default green.
TEST(OverlayAccents, AccentColourTable) {
  const struct {
    json value;
    QColor expected;
  } cases[] = {
      {"green", QColor(0x39, 0xFF, 0x14)},
      {"red", QColor(0xFF, 0x55, 0x55)},
      {"white", QColor(0xE8, 0xE8, 0xE8)},
      {"violet", QColor(0xB2, 0x6B, 0xFF)},
      {"#12ab34", QColor(0x12, 0xab, 0x34)},
      {"Green", QColor(0, 128, 0)},  // not the preset: Qt's colour of that name
      {"", QColor(0x39, 0xFF, 0x14)},
      {"not a colour", QColor(0x39, 0xFF, 0x14)},
      {nullptr, QColor(0x39, 0xFF, 0x14)},
      {5, QColor(0x39, 0xFF, 0x14)},
      {json::array({"red"}), QColor(0x39, 0xFF, 0x14)},
  };
  for (const auto& c : cases) EXPECT_EQ(ov::accent_color(c.value), c.expected) << c.value.dump();
  ASSERT_EQ(ov::ACCENTS.size(), 8u);
  // The keys are C strings, so they are compared by content and not by pointer.
  EXPECT_STREQ(ov::ACCENTS[0].key, "green");
  EXPECT_STREQ(ov::ACCENTS[7].key, "white");
  // The lookup by name must hold as many entries as the ordered list, so that a preset added to
  // one is not forgotten in the other.
  EXPECT_EQ(ov::_ACCENT_HEX.size(), 8u);
  EXPECT_EQ(ov::_ACCENT_HEX.at("amber"), "#FFB800");
  EXPECT_EQ(ov::RED, QColor(0xff, 0x55, 0x55));
}

// The new alpha replaces the old one and is not scaled by it: 34.9 on a colour with alpha 128
// gives 34. Values outside 0 to 255 are held to the nearest end.
TEST(OverlayColours, AlphaTruncatesAndClamps) {
  const QColor half(10, 20, 30, 128);
  EXPECT_EQ(ov::_alpha(half, 300).alpha(), 255);
  EXPECT_EQ(ov::_alpha(half, -4).alpha(), 0);
  EXPECT_EQ(ov::_alpha(half, 34.9).alpha(), 34);
  // rgb() leaves the alpha out, so this compares the colour channels alone.
  EXPECT_EQ(ov::_alpha(half, 34.9).rgb(), half.rgb());
  EXPECT_EQ(half.alpha(), 128);  // the colour passed in keeps its own alpha
}

// Halfway from 0 to 255 is 127.5, which is cut to 127, and 0.99 of the way from 0 to 10 is 9.9,
// cut to 9. The alpha of the inputs is dropped and the result is opaque.
TEST(OverlayColours, MixIsOpaqueAndTruncates) {
  EXPECT_EQ(ov::_mix(Qt::black, Qt::white, 0.5), QColor(127, 127, 127, 255));
  const QColor half(200, 100, 50, 128);
  // Mixing a colour with itself must give it back at any t. As the result is cut and not rounded,
  // a tiny error below 200 would already show as 199.
  for (double t : {0.0, 0.3, 1.0}) EXPECT_EQ(ov::_mix(half, half, t), QColor(200, 100, 50, 255)) << t;
  EXPECT_EQ(ov::_mix(QColor(0, 0, 0), QColor(10, 10, 10), 0.99), QColor(9, 9, 9));
}

TEST(OverlayFonts, SizeBoldSpacingAndTitleFamilyReadAtEachCall) {
  const QFont f = ov::_font(9, true, 1.2);
  // family() returns the name that was asked for, so this holds on a machine without that font.
  EXPECT_EQ(f.family(), "Segoe UI");
  EXPECT_EQ(f.pixelSize(), 9);
  EXPECT_TRUE(f.bold());
  EXPECT_EQ(f.letterSpacingType(), QFont::AbsoluteSpacing);
  EXPECT_NEAR(f.letterSpacing(), 1.2, 1.0 / 64);  // held in 1/64 pixel
  const QFont plain = ov::_font(12);
  EXPECT_FALSE(plain.bold());
  // With no spacing given, the font keeps Qt's own default.
  EXPECT_DOUBLE_EQ(plain.letterSpacing(), QFont().letterSpacing());
  EXPECT_EQ(ov::_font(10, true, 1.8, true).family(), "Segoe UI");  // no title font loaded
  // TITLE_FONT is shared by the whole program, so its value is kept and put back at the end for
  // the tests that follow.
  const QString before = vorlix::popup_kit::TITLE_FONT;
  vorlix::popup_kit::TITLE_FONT = QStringLiteral("Orbitron");
  // The same call gave the fallback family a moment ago, so the title font is looked up at each
  // call and a font loaded later still takes effect.
  EXPECT_EQ(ov::_font(10, true, 1.8, true).family(), "Orbitron");
  // Without the title flag the loaded title font is not used.
  EXPECT_EQ(ov::_font(10, true).family(), "Segoe UI");
  vorlix::popup_kit::TITLE_FONT = before;
}
