// The slot guide: its rows, its links and the remembered choice in the registry, also when
// the registry store cannot be used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>

#include "dialogs/hotkey_editor/hotkey_editor_qt.h"
#include "platform/registry.h"

namespace vorlix::hotkey_editor_qt {
namespace {

namespace registry = platform::registry;

// Each test gets a registry store of its own.
class SlotHint : public ::testing::Test {
 protected:
  // Points the registry at a file that does not exist yet in a new directory, so no choice stored
  // by an earlier test is seen. A failed assertion here keeps the test body from running.
  void SetUp() override {
    // mkdtemp writes the final name into its argument, so this must be a writable array.
    char tmpl[] = "/tmp/vorlix_slot_hint_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    ::setenv("VORLIX_REGISTRY_FILE", (root / "registry.json").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VORLIX_REGISTRY_FILE");
    std::filesystem::remove_all(root);
  }
  // Gives the first match among the children at any depth, or null if there is none.
  static QPushButton* button(QWidget& w, const QString& text) {
    for (QPushButton* b : w.findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  // Hidden labels are included too, so finding a text does not show that it is visible.
  static QStringList texts(QWidget& w) {
    QStringList out;
    for (QLabel* l : w.findChildren<QLabel*>()) out << l->text();
    return out;
  }
  std::filesystem::path root;
};

TEST_F(SlotHint, StoredValuesByTheirTruth) {
  struct Case {
    std::optional<registry::Value> value;
    bool hidden;
  };
  // A number hides the guide when it is not zero, a text or a list when it is not empty; a missing
  // value leaves the guide open.
  const Case cases[] = {
      {std::nullopt, false},
      {registry::Value::dword(1), true},
      {registry::Value::dword(0), false},
      {registry::Value::dword(7), true},
      {registry::Value::qword(0), false},
      {registry::Value::sz("yes"), true},
      {registry::Value::sz("0"), true},  // a non-empty text
      {registry::Value::sz(""), false},
      {registry::Value::binary({}), false},
      {registry::Value::multi_sz({"a"}), true},
  };
  for (const Case& c : cases) {
    // Removes the whole key, so the missing case finds no value and no case sees the type written
    // by the one before.
    registry::delete_key(_HELP_KEY);
    if (c.value) {
      // Registry names ignore case: this lower-case name must reach the same value that the next
      // test reads as HideHotkeyHelp.
      ASSERT_TRUE(registry::set_value("Software\\vorlix", "hidehotkeyhelp", *c.value));
    }
    EXPECT_EQ(_help_hidden(), c.hidden) << (c.value ? registry::type_name(c.value->type()) : "missing");
    SlotTargetHint hint("+ (Plus)");
    EXPECT_EQ(hint._panel->isHidden(), c.hidden);
    EXPECT_EQ(hint._show_btn->isHidden(), !c.hidden);
  }
}

TEST_F(SlotHint, HideAndShowAreRememberedForTheNextGuide) {
  SlotTargetHint hint("+ (Plus)", "Capture", "Enter", "Play");
  ASSERT_FALSE(hint._panel->isHidden());
  button(hint, "Hide")->click();
  EXPECT_TRUE(hint._panel->isHidden());
  EXPECT_FALSE(hint._show_btn->isHidden());
  registry::QueryResult v = registry::query_value(_HELP_KEY, "HideHotkeyHelp");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.value, registry::Value::dword(1));
  // The stored choice is read when a guide is built, so a second one made after the click starts
  // out hidden.
  SlotTargetHint next("Capture", "Capture", "Play", "Play");
  EXPECT_TRUE(next._panel->isHidden());

  next._show_btn->click();
  EXPECT_FALSE(next._panel->isHidden());
  EXPECT_TRUE(next._show_btn->isHidden());
  // Show stores a zero instead of deleting the value.
  EXPECT_EQ(registry::query_value(_HELP_KEY, "HideHotkeyHelp").value, registry::Value::dword(0));
  EXPECT_TRUE(hint._panel->isHidden());  // a guide already built keeps its state
}

TEST_F(SlotHint, AStoreThatCannotBeUsedStillHidesTheClickedGuide) {
  // A regular file stands where the store's directory would have to be, so the path cannot be
  // opened or created, whatever the user's permissions.
  std::ofstream(root / "file") << "x";
  ::setenv("VORLIX_REGISTRY_FILE", (root / "file" / "registry.json").c_str(), 1);
  EXPECT_FALSE(_help_hidden());
  SlotTargetHint hint("+ (Plus)");
  button(hint, "Hide")->click();
  EXPECT_TRUE(hint._panel->isHidden());
  // Nothing could be stored, so the next guide starts open again.
  SlotTargetHint next("+ (Plus)");
  EXPECT_FALSE(next._panel->isHidden());
}

TEST_F(SlotHint, RowsLabelsAndLinkWidths) {
  SlotTargetHint both("+ (Plus)", "Capture", "Enter", "Play");
  const QStringList t = texts(both);
  for (const char* s : {"CAPTURE", "+ (Plus)", "Saves the replay to that slot", "PLAY", "Enter",
                        "Plays that slot's clip", "Hold the key, then tap a slot number.", "+"})
    EXPECT_TRUE(t.contains(s)) << s;
  // The slot range and the arrow are counted twice because each of the two rows has its own.
  EXPECT_EQ(t.count(QString::fromUtf8("0\xE2\x80\x93" "9")), 2);
  EXPECT_EQ(t.count(QString::fromUtf8("\xE2\x86\x92")), 2);
  // Qt tells a null string from an empty one; both must mean that there is no second row.
  for (const QString& second : {QString(), QString("")}) {
    SlotTargetHint one("+ (Plus)", "Capture", second);
    EXPECT_FALSE(texts(one).contains("PLAY"));
    EXPECT_FALSE(texts(one).contains("Plays that slot's clip"));
  }

  // These widths fit 8 pixels a character plus 28, but at least 56: "abc" would give 52 and gets
  // 56, "Hide" gives 60, and the 17 characters of the show link give 164.
  EXPECT_EQ(SlotTargetHint::_link("abc")->width(), 56);
  EXPECT_EQ(SlotTargetHint::_link("Hide")->width(), 60);
  EXPECT_EQ(both._show_btn->width(), 164);
  EXPECT_EQ(both._show_btn->height(), 26);
  EXPECT_EQ(both._show_btn->text(), "Show hotkey guide");
  EXPECT_EQ(both.styleSheet(), "background: transparent;");

  // A long key text widens its label past the minimum; the outcome takes what is left.
  SlotTargetHint wide("Ctrl + Page Down", "Capture");
  wide.resize(640, wide.sizeHint().height());
  wide.show();
  QApplication::processEvents();
  QLabel *key = nullptr, *outcome = nullptr;
  for (QLabel* l : wide.findChildren<QLabel*>()) {
    if (l->text() == "Ctrl + Page Down") key = l;
    if (l->text() == "Saves the replay to that slot") outcome = l;
  }
  ASSERT_TRUE(key && outcome);
  EXPECT_GT(key->width(), 84);
  EXPECT_EQ(key->styleSheet(), SlotTargetHint::_KEY_QSS);
  // The outcome's right edge must reach at least 622 of the 640 pixels, which fails if the label
  // is only as wide as its text.
  EXPECT_GE(outcome->x() + outcome->width(), 640 - 16 - 2);
}

// A key's name comes from the hotkey files, which anyone (or a backup) may have written:
// markup in it is drawn as its text, never as bold magenta or as the picture it names.
TEST_F(SlotHint, MarkupInAKeyIsDrawnAsItsText) {
  const std::filesystem::path picture = root / "pic.png";
  {
    QImage img(32, 32, QImage::Format_RGB32);
    // The picture has the same colour as the bold text, so one search for magenta covers both. It
    // must be on disk before the guide is built, or an image tag would have nothing to draw.
    img.fill(QColor(255, 0, 255));
    ASSERT_TRUE(img.save(QString::fromStdString(picture.string())));
  }
  const QString bold = QStringLiteral("<b><font size=7 color=#ff00ff>xx</font></b>");
  const QString image = QStringLiteral("<img src=\"%1\" width=400 height=400>").arg(QString::fromStdString(picture.string()));
  SlotTargetHint hint(bold, "Capture", image, "Play");
  hint.resize(900, hint.sizeHint().height());
  hint.show();
  QApplication::processEvents();
  QStringList shown;
  for (QLabel* l : hint.findChildren<QLabel*>()) {
    // A QLabel left at its default format guesses from the text and would render these tags, so
    // each label has to be set to plain text.
    EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    shown << l->text();
  }
  EXPECT_TRUE(shown.contains(bold));
  EXPECT_TRUE(shown.contains(image));
  EXPECT_LT(hint.height(), 200);  // no 400-pixel picture in a row
  const QImage drawn = hint.grab().toImage();
  int magenta = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) {
      const QColor c = drawn.pixelColor(x, y);
      // The limits leave room for blended edges: pure magenta (255, 0, 255) counts, while white
      // fails on its green of 255.
      if (c.red() > 180 && c.blue() > 180 && c.green() < 100) ++magenta;
    }
  EXPECT_EQ(magenta, 0);
}

}  // namespace
}  // namespace vorlix::hotkey_editor_qt
