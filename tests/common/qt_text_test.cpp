#include "common/qt_text.h"

#include <gtest/gtest.h>

#include <QTextDocument>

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

// Names from outside keep every character they have, but line breaks, control characters and
// direction controls show as escapes; a tooltip of such text never draws markup.
TEST(QtText, OutsideTextShowsItsControlsAndNeverMarkup) {
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("Speakers (USB) \u00e9\u4e2d"), QStringLiteral("Speakers (USB) \u00e9\u4e2d")},
      {QStringLiteral("gnp\u202E.exe"), QStringLiteral("gnp\\u202E.exe")},
      {QStringLiteral("a\n\nImport successful!\r\tb"), QStringLiteral("a\\n\\nImport successful!\\r\\tb")},
      {QStringLiteral("\u2066x\u2069\u200E\u200F\u061C\u2028\u2029\u202A\u0085\x01\x7f"),
       QStringLiteral("\\u2066x\\u2069\\u200E\\u200F\\u061C\\u2028\\u2029\\u202A\\u0085\\u0001\\u007F")},
      {QStringLiteral("\U0001F3A7 headset"), QStringLiteral("\U0001F3A7 headset")},
  };
  for (const auto& [in, shown] : cases) {
    EXPECT_EQ(visible_text(in), shown) << in.toStdString();
    EXPECT_EQ(visible_text(in.toStdString()), shown.toStdString());
  }

  for (const QString name : {QStringLiteral("<img src=\"x.png\"> pic sink"), QStringLiteral("<h1>HUGE HEADING</h1>"),
                             QStringLiteral("<qt>a & b</qt>"), QStringLiteral("Plain Speakers"),
                             QStringLiteral("<b>gnp\u202E.exe\n</b>")}) {
    const QString tip = plain_tool_tip(name);
    // What Qt's tooltip shows: the text as markup when it looks like markup, else as it is.
    QString drawn = tip;
    if (Qt::mightBeRichText(tip)) {
      QTextDocument doc;
      doc.setHtml(tip);
      drawn = doc.toPlainText();
      EXPECT_FALSE(tip.contains(QStringLiteral("<img")) || tip.contains(QStringLiteral("<h1")));
    }
    EXPECT_EQ(drawn, visible_text(name)) << tip.toStdString();
  }
  EXPECT_EQ(plain_tool_tip(QStringLiteral("Plain Speakers")), QStringLiteral("Plain Speakers"));
  EXPECT_EQ(plain_tool_tip(QString()), QString());
}
