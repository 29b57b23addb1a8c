// Release notes: the markup parser and item formatter tables, the renderer's blocks, the
// version order, and the viewer's states with a stub fetch and once against a local HTTPS
// server, including a result that arrives after the viewer has gone.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/resources.h"
#include "common/threads.h"
#include "dialogs/web_addresses.h"
#include "dialogs/support/widget_waits.h"
#include "dialogs/updates/changelog_dialog.h"
#include "dialogs/support/test_http_server.h"

namespace cl = vorlix::changelog_dialog;
using cl::ChangelogDialog;
using cl::Section;
using json = nlohmann::ordered_json;

using vorlix::testing::label_texts;
using vorlix::testing::wait_for;

namespace {

// These texts are compared with whole label lists, so the ellipsis character, the line break and
// the full stops must match the dialog exactly. The loading text is also what the waits below
// watch for: if the dialog's wording changes and this one does not, they end at once.
const QString kLoading = QStringLiteral("Loading changelog\u2026");
const QString kFailed = QStringLiteral("Could not load the changelog.\nCheck your internet connection and try again.");
const QString kNoEntry = QStringLiteral("No changelog entry for this version.");

// The manifest is captured by value, so the fetch does not depend on the caller's argument staying
// alive. A retry that calls it again gets the same answer.
ChangelogDialog::Fetch returning(std::optional<json> manifest) {
  return [manifest] { return manifest; };
}

// A viewer over a stub fetch, waited for until it has left its loading state.
std::unique_ptr<ChangelogDialog> loaded_viewer(const std::optional<json>& manifest,
                                               const QString& version = QStringLiteral("1.2.1")) {
  auto dlg = std::make_unique<ChangelogDialog>(version, nullptr, returning(manifest));
  // Loaded means that the body shows something other than the loading text alone, so a failure
  // counts too. A timeout is only recorded here: the dialog is still returned, and the caller's
  // checks then run against the loading state.
  EXPECT_TRUE(wait_for([&] { return label_texts(dlg->_body) != QStringList{kLoading}; }));
  return dlg;
}

// Keeps the order of _pills, so a comparison covers the sorting as well as the wording.
QStringList pill_texts(const ChangelogDialog& d) {
  QStringList out;
  for (const auto& [v, pill] : d._pills) out << pill->text();
  return out;
}

// Same order as pill_texts, so position i of both lists speaks of the same pill.
std::vector<bool> pill_checks(const ChangelogDialog& d) {
  std::vector<bool> out;
  for (const auto& [v, pill] : d._pills) out.push_back(pill->isChecked());
  return out;
}

}  // namespace

// --- Markup ---

TEST(ChangelogMarkup, ParserTable) {
  struct Case {
    const char* text;
    std::vector<Section> want;
  };
  // The rows fix how lines are read. A backslash followed by n counts as a line break just like a
  // real one. A heading loses its stars and colons, so "**Fixed: crash**" becomes "Fixed crash",
  // while "**Bold** start of an item" stays an item. A line of two stars alone starts a new
  // nameless section. A dash needs a blank after it to be a bullet, so "-text" keeps its dash.
  // Equal headings stay separate sections.
  const std::vector<Case> cases{
      {"", {}},
      {"  \n\t\n  \r\n", {}},
      {"\\n\\n\\n", {}},
      {"**Bug Fixes:**\n- crash on start", {{"Bug Fixes", {"crash on start"}}}},
      {"**Bug Fixes**:\\n- a\\n- b", {{"Bug Fixes", {"a", "b"}}}},
      {"**New Features**\n- x", {{"New Features", {"x"}}}},
      {"**Fixed: crash**", {{"Fixed crash", {}}}},
      {"**New** and **Improved**\n- y", {{"New and Improved", {"y"}}}},
      {"**Note:** read this first", {{"Note read this first", {}}}},
      {"**Bold** start of an item", {{"", {"**Bold** start of an item"}}}},
      {"- a\n**\n- b", {{"", {"a"}}, {"", {"b"}}}},
      {"**A:**\n**B:**\n- x", {{"A", {}}, {"B", {"x"}}}},
      {"**S:**\n-  one \n* two\n\u2022 three\n-text\nplain line", {{"S", {"one", "two", "three", "-text", "plain line"}}}},
      {"intro line\n\n**Added:**\r\n- a\r\n", {{"", {"intro line"}}, {"Added", {"a"}}}},
      {"**Added:**\n- a\n**Added:**\n- b", {{"Added", {"a"}}, {"Added", {"b"}}}},
  };
  // The raw text is streamed so that a failing row can be told from the others.
  for (const Case& c : cases) EXPECT_EQ(cl::_parse_changelog(QString::fromUtf8(c.text)), c.want) << c.text;
}

TEST(ChangelogMarkup, ItemFormatterTable) {
  // The opening tags are spelled out to the character, because the formatter's result is compared
  // as a whole string and not as parsed HTML.
  const QString b = QStringLiteral("<b style='color:#ffffff'>");
  const QString c = QStringLiteral("<code style='color:#ffffff'>");
  struct Case {
    QString item;
    QString want;
  };
  // Thirty-one letters put the length limit within reach: with "b" the lead-in has 32 characters
  // and is still bold, with "bc" it has 33 and stays plain. At the lower end two characters are
  // enough and one is not.
  const QString a31 = QString(31, QLatin1Char('a'));
  // A lead-in is the text before the first colon that has a blank after it, so "Audio:faster" has
  // none. Stars in an item become bold only with something between them, which leaves "****" as it
  // is, and "**Big** news: here" gets no second bold part from its colon. Angle brackets, quotes
  // and ampersands of the item come out escaped, so the only real tags are the formatter's own.
  const std::vector<Case> cases{
      {"Audio: faster start", b + "Audio:</b> &nbsp;faster start"},
      {"A: one character", "A: one character"},
      {"Ab: two", b + "Ab:</b> &nbsp;two"},
      {a31 + "b: thirty-two", b + a31 + "b:</b> &nbsp;thirty-two"},
      {a31 + "bc: thirty-three", a31 + "bc: thirty-three"},
      {"Audio:faster", "Audio:faster"},
      {"**Big** news: here", b + "Big</b> news: here"},
      {"** x ** and **y**", b + " x </b> and " + b + "y</b>"},
      {"****", "****"},
      // The lead-in is measured on the escaped text: "&" counts as its five characters.
      {"&" + QString(27, QLatin1Char('a')) + ": fits", b + "&amp;" + QString(27, QLatin1Char('a')) + ":</b> &nbsp;fits"},
      {"&" + QString(28, QLatin1Char('a')) + ": too long", "&amp;" + QString(28, QLatin1Char('a')) + ": too long"},
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#x27;x&#x27;)&lt;/script&gt;"},
      {"Say \"hi\" & <b>bye</b>", "Say &quot;hi&quot; &amp; &lt;b&gt;bye&lt;/b&gt;"},
      {"Link: <a href='https://x'>y</a>", b + "Link:</b> &nbsp;&lt;a href=&#x27;https://x&#x27;&gt;y&lt;/a&gt;"},
      // Backticks mark code: drawn as code, without the backticks, beside a lead-in.
      {"Linux: run `vorlix --remove-cables` first", b + "Linux:</b> &nbsp;run " + c + "vorlix --remove-cables</code> first"},
      {"`--help` and `<x>`", c + "--help</code> and " + c + "&lt;x&gt;</code>"},
      {"a lone ` stays", "a lone ` stays"},
  };
  // The loop variable hides the code tag prefix of the same name, which only the table needs. Both
  // sides become std::string so that a mismatch prints as readable text.
  for (const Case& c : cases) EXPECT_EQ(cl::_item_html(c.item).toStdString(), c.want.toStdString()) << c.item.toStdString();
}

// The lookup ignores case but wants the whole name: "SECURITY" finds its entry, while "New
// Features" and "fixes" fall back to the green default, as the empty name does. The fields are C
// strings, hence STREQ, which compares characters and not addresses.
TEST(ChangelogMarkup, PaletteLookup) {
  EXPECT_STREQ(cl::section_palette("Bug Fixes").color, "#ff6b6b");
  EXPECT_STREQ(cl::section_palette("SECURITY").color, "#b48cff");
  EXPECT_STREQ(cl::section_palette("Removed").border, "rgba(255,184,0,0.18)");
  EXPECT_STREQ(cl::section_palette("Changed").color, "#6ea8ff");
  EXPECT_STREQ(cl::section_palette("New Features").color, "#39FF14");  // not a key
  EXPECT_STREQ(cl::section_palette("fixes").color, "#39FF14");         // no plural folding
  EXPECT_STREQ(cl::section_palette("").border, "rgba(57,255,20,0.16)");
}

TEST(ChangelogMarkup, RendererBlocks) {
  QWidget host;
  auto* lay = new QVBoxLayout(&host);
  // The argument holds two written-out line breaks and a blank, which is not an empty string but
  // still has no notes in it.
  cl::_render_changelog(lay, "\\n \\n");
  ASSERT_EQ(lay->count(), 1);
  auto* none = qobject_cast<QLabel*>(lay->itemAt(0)->widget());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->text(), "No changelog available for this version.");
  EXPECT_TRUE(none->styleSheet().contains("#8a8e8a"));
  // Deleting the label also takes it out of the layout, so the count of three below covers the
  // second rendering alone.
  delete none;

  cl::_render_changelog(lay, "- loose <i>item</i>\n**Bug Fixes:**\n- one\n- two\n**Empty:**");
  // One widget for each section: the loose item, Bug Fixes and Empty.
  ASSERT_EQ(lay->count(), 3);
  // Nameless first section: a green rail, no pill.
  QWidget* first = lay->itemAt(0)->widget();
  auto* rail0 = first->findChild<QFrame*>("rail");
  ASSERT_TRUE(rail0);
  EXPECT_TRUE(rail0->styleSheet().contains("border-left: 2px solid rgba(57,255,20,0.16)"));
  const QStringList loose = label_texts(first);
  // The item's own tags arrive escaped, so a rich text label shows them as characters.
  EXPECT_EQ(loose, QStringList{"loose &lt;i&gt;item&lt;/i&gt;"});
  // A named section: pill on the section colour, the rule, then the items on the rail.
  QWidget* fixes = lay->itemAt(1)->widget();
  const auto labels = fixes->findChildren<QLabel*>();
  // The pill and two items. The size is asserted because the indexes below would otherwise read
  // past the end of the list.
  ASSERT_EQ(labels.size(), 3);
  EXPECT_EQ(labels[0]->text(), "BUG FIXES");
  // The heading is put in as it came, so its label must be plain text. Items have been through the
  // formatter, which escapes them and adds tags, so theirs is rich.
  EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
  EXPECT_TRUE(labels[0]->styleSheet().contains("background: #ff6b6b;"));
  EXPECT_EQ(labels[1]->text(), "one");
  EXPECT_EQ(labels[1]->textFormat(), Qt::RichText);
  EXPECT_TRUE(labels[1]->wordWrap());
  EXPECT_TRUE(labels[1]->styleSheet().contains("#ececec"));
  EXPECT_EQ(labels[1]->parentWidget()->objectName(), "rail");
  // A header without items: pill and rule over an empty rail.
  QWidget* empty = lay->itemAt(2)->widget();
  EXPECT_EQ(label_texts(empty), QStringList{"EMPTY"});
  ASSERT_TRUE(empty->findChild<QFrame*>("rail"));
  bool rule = false;
  // The rule is recognised by its maximum height of one pixel. The rail is a QFrame too, so it is
  // left out by name.
  for (const QFrame* f : empty->findChildren<QFrame*>()) rule |= f->maximumHeight() == 1 && f->objectName() != "rail";
  EXPECT_TRUE(rule);
}

TEST(ChangelogMarkup, HugeEntryIsCutWithACount) {
  QString text;
  int total = 0;
  // The size is tested only between sections, so the text ends a little above 1 MiB and each
  // heading is followed by exactly 50 items. The cut further down relies on that regular shape.
  for (int s = 0; text.size() < (1 << 20); ++s) {
    text += QStringLiteral("**Fixed:**\n");
    // One arg call fills both places with the same number, so each item is distinct and carries an
    // image tag that has to come out escaped.
    for (int i = 0; i < 50; ++i, ++total) text += QStringLiteral("- <img src='https://x/%1'> item %1 with padding text\n").arg(total);
  }
  QWidget host;
  auto* lay = new QVBoxLayout(&host);
  cl::_render_changelog(lay, text);
  int items = 0;
  for (const QLabel* l : host.findChildren<QLabel*>()) {
    // Labels directly on a rail are the items. This leaves out the pills and the closing line,
    // which would otherwise spoil the count.
    if (l->parentWidget()->objectName() == "rail") {
      ++items;
      EXPECT_FALSE(l->text().contains("<img"));
    }
  }
  EXPECT_EQ(items, cl::MAX_RENDERED_ITEMS);
  auto* last = qobject_cast<QLabel*>(lay->itemAt(lay->count() - 1)->widget());
  ASSERT_TRUE(last);
  // The closing line gives the items left out, so the items drawn and this number must add up to
  // the total.
  EXPECT_EQ(last->text(), QStringLiteral("+ %1 more not shown").arg(total - cl::MAX_RENDERED_ITEMS));
  // An entry of exactly the limit is drawn whole.
  QWidget host2;
  auto* lay2 = new QVBoxLayout(&host2);
  // Each block is 51 lines, a heading and 50 items, and section() includes its end index. If the
  // limit were 200, fields 0 to 204 would be taken: four whole blocks with 200 items, and the
  // heading of the fifth, which has none. The sum works only while the limit is a multiple of 50.
  cl::_render_changelog(lay2, text.section(QLatin1Char('\n'), 0, int(cl::MAX_RENDERED_ITEMS + cl::MAX_RENDERED_ITEMS / 50)));
  EXPECT_FALSE(label_texts(&host2).last().startsWith("+ "));
}

TEST(ChangelogMarkup, VersionKeys) {
  using cl::_version_key;
  // Parts compare as numbers, so 10 is above 9, although as text "1.2.10" would come before
  // "1.2.9".
  EXPECT_GT(_version_key("1.2.10"), _version_key("1.2.9"));
  // A version that is the beginning of another ranks below it, so "1.2" and "1.2.0" are not equal.
  EXPECT_LT(_version_key("1.2"), _version_key("1.2.0"));
  // Blanks around a part and a leading plus sign do not change the number that is read.
  EXPECT_EQ(_version_key(" 1.2 "), _version_key("1.2"));
  EXPECT_EQ(_version_key("1. 2"), _version_key("1.2"));
  EXPECT_EQ(_version_key("+1.2"), _version_key("1.2"));
  // A version with any unreadable part gets the key of "0" as a whole: "1.2.1b" does not keep its
  // leading 1.2. Such versions therefore tie with each other and with a real "0".
  const auto zero = _version_key("0");
  for (const char* bad : {"1.2.1b", "", "1..2", ".1", "1.", "2.0-beta", "v1"}) EXPECT_EQ(_version_key(bad), zero) << bad;
}

// --- Viewer ---

TEST(ChangelogViewer, FailureStatesKeepTheInstalledTitle) {
  // Five answers without a usable table of notes: no manifest, an empty one, one without the key,
  // and the key holding an array or a string. An empty table is a different matter and counts as a
  // success in the next test.
  const std::vector<std::optional<json>> manifests{
      std::nullopt, json::object(), json{{"latest_version", "1.3"}}, json{{"changelogs", json::array({1, 2})}},
      json{{"changelogs", "text"}}};
  for (const auto& m : manifests) {
    auto dlg = loaded_viewer(m);
    EXPECT_EQ(label_texts(dlg->_body), QStringList{kFailed}) << (m ? m->dump() : "null");
    EXPECT_FALSE(dlg->_retry_btn->isHidden());
    EXPECT_TRUE(dlg->_pill_wrap->isHidden());
    EXPECT_TRUE(label_texts(dlg->_sum_wrap).isEmpty());
    // The title comes from the installed version passed to the dialog, so it does not depend on
    // the fetch.
    EXPECT_EQ(dlg->_ver_lbl->text(), "Version 1.2.1");
  }
  // A fetch that throws fails the same way.
  ChangelogDialog dlg("1.2.1", nullptr, [] () -> std::optional<json> { throw std::runtime_error("boom"); });
  // The retry button belongs to the failed state, so its appearance shows that the exception was
  // caught and turned into a failure.
  EXPECT_TRUE(wait_for([&] { return !dlg._retry_btn->isHidden(); }));
}

TEST(ChangelogViewer, EmptyChangelogsShowTheInstalledVersionAlone) {
  // The table is there but has no entries. That is a valid answer, so the viewer says there is no
  // entry and offers no retry, as trying again would not help.
  auto dlg = loaded_viewer(json{{"changelogs", json::object()}});
  EXPECT_TRUE(dlg->_pill_wrap->isHidden());
  EXPECT_TRUE(dlg->_pills.empty());
  EXPECT_EQ(label_texts(dlg->_body), QStringList{kNoEntry});
  EXPECT_EQ(dlg->_ver_lbl->text(), "Version 1.2.1");
  EXPECT_TRUE(dlg->_retry_btn->isHidden());
  // The installed version alone, with notes: no pills, its notes.
  auto only = loaded_viewer(json{{"changelogs", {{"1.2.1", "- solo"}}}});
  // With a single version there is nothing to choose between, so the row of pills stays hidden
  // even though there are notes.
  EXPECT_TRUE(only->_pill_wrap->isHidden());
  EXPECT_TRUE(label_texts(only->_body).contains("solo"));
}

TEST(ChangelogViewer, InstalledVersionIsAddedAndChecked) {
  // The manifest lists 1.1.0 before 1.2.0 and lacks 1.2.1. The viewer has to add the installed
  // version and put the newest first.
  auto dlg = loaded_viewer(json{{"changelogs", {{"1.1.0", "- old"}, {"1.2.0", "- newer"}}}});
  EXPECT_FALSE(dlg->_pill_wrap->isHidden());
  EXPECT_EQ(pill_texts(*dlg), (QStringList{"v1.2.1  \u00b7  installed", "v1.2.0", "v1.1.0"}));
  EXPECT_EQ(pill_checks(*dlg), (std::vector<bool>{true, false, false}));
  // The added version has no notes of its own, so its body is the no-entry text and not the notes
  // of a neighbouring version.
  EXPECT_EQ(label_texts(dlg->_body), QStringList{kNoEntry});
  EXPECT_EQ(dlg->_pills[0].second->height(), 26);
  EXPECT_EQ(dlg->_pills[0].second->styleSheet(), cl::_PILL_QSS);

  // Another pill: its notes, its title, its chips; clicking the checked pill keeps it checked.
  dlg->_pills[1].second->click();
  EXPECT_EQ(pill_checks(*dlg), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(dlg->_ver_lbl->text(), "Version 1.2.0");
  EXPECT_TRUE(label_texts(dlg->_body).contains("newer"));
  // A checkable button normally turns itself off on a second click, which would leave a version on
  // view with no pill marked.
  dlg->_pills[1].second->click();
  EXPECT_EQ(pill_checks(*dlg), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(dlg->_scroll->verticalScrollBar()->value(), 0);
}

TEST(ChangelogViewer, SixNewestPillsEvenWithoutTheInstalledOne) {
  // An ordered_json object keeps the order of insertion, so this scrambled list reaches the viewer
  // unsorted and the order of the pills is the viewer's own work.
  json logs = json::object();
  for (const char* v : {"1.3.0", "1.0.0", "1.7.0", "1.1.0", "1.5.0", "1.2.0", "1.6.0", "1.4.0"})
    logs[v] = std::string("**Added:**\n- in ") + v;
  auto dlg = loaded_viewer(json{{"changelogs", logs}}, "1.0.0");
  EXPECT_EQ(pill_texts(*dlg), (QStringList{"v1.7.0", "v1.6.0", "v1.5.0", "v1.4.0", "v1.3.0", "v1.2.0"}));
  // Of the eight versions the two oldest, 1.1.0 and 1.0.0, get no pill. The installed one is among
  // them, so nothing is checked, yet the title, the body and the chips below still show its notes.
  EXPECT_EQ(pill_checks(*dlg), std::vector<bool>(6, false));
  EXPECT_EQ(dlg->_ver_lbl->text(), "Version 1.0.0");
  EXPECT_TRUE(label_texts(dlg->_body).contains("in 1.0.0"));
  EXPECT_EQ(label_texts(dlg->_sum_wrap), QStringList{"1 added"});
}

TEST(ChangelogViewer, UnreadableVersionsSortLowInManifestOrder) {
  json logs = json::object();
  // "1.3.0-beta" and "x" cannot be read as versions and share the key of "0". The sort must be
  // stable for these three to stay in manifest order behind 2.0 and 1.0.
  for (const char* v : {"1.3.0-beta", "0", "2.0", "x", "1.0"}) logs[v] = "- n";
  auto dlg = loaded_viewer(json{{"changelogs", logs}}, "2.0");
  EXPECT_EQ(pill_texts(*dlg), (QStringList{"v2.0  \u00b7  installed", "v1.0", "v1.3.0-beta", "v0", "vx"}));
  // A missing installed version lands after the manifest's equals.
  auto unread = loaded_viewer(json{{"changelogs", logs}}, "dev");
  // "dev" is unreadable as well. It is added after the manifest's versions, so among the equal
  // keys it comes last. Six pills still fit the limit, otherwise it would drop out.
  EXPECT_EQ(pill_texts(*unread), (QStringList{"v2.0", "v1.0", "v1.3.0-beta", "v0", "vx", "vdev  \u00b7  installed"}));
}

TEST(ChangelogViewer, SummaryChipsCountNamedSections) {
  auto dlg = loaded_viewer(json{
      {"changelogs", {{"1.2.1", "- orphan\n**Bug Fixes:**\n- a\n- b\n- c\n**Mystery:**\n**Added:**\n- x\n- y"}}}});
  const auto chips = dlg->_sum_wrap->findChildren<QLabel*>();
  // The nameless section with "orphan" gives no chip, while a heading without items does, with a
  // count of zero.
  ASSERT_EQ(chips.size(), 3);
  EXPECT_EQ(chips[0]->text(), "3 bug fixes");
  EXPECT_TRUE(chips[0]->styleSheet().startsWith("color: #ff6b6b; border: 1px solid rgba(255,100,100,0.18);"));
  EXPECT_EQ(chips[1]->text(), "0 mystery");
  // "Mystery" has no palette entry, so its chip takes the green default.
  EXPECT_TRUE(chips[1]->styleSheet().startsWith("color: #39FF14;"));
  EXPECT_EQ(chips[2]->text(), "2 added");
  // An entry of blanks and line breaks: no chips, the no-entry text.
  auto blank = loaded_viewer(json{{"changelogs", {{"1.2.1", " \n \r\n\t"}, {"1.0", "- a"}}}});
  // The entry exists but holds only white space, and it is treated as if it were missing. The
  // other version's notes must not step in for it.
  EXPECT_TRUE(label_texts(blank->_sum_wrap).isEmpty());
  EXPECT_EQ(label_texts(blank->_body), QStringList{kNoEntry});
}

// The manifest's words are text wherever they are drawn (the title, the summary chips, the
// pills), and an entry of 100,000 sections builds a bounded number of widgets, with a line
// counting what is left out.
TEST(ChangelogViewer, ManifestMarkupIsTextAndAHundredThousandSectionsAreBounded) {
  // The same string is the installed version and a key of the manifest, so one markup text reaches
  // both the title and the notes lookup.
  const QString version = QStringLiteral("<font color=#ff00ff size=7>9</font>");
  QString notes;
  // Even numbers make a section with one item, odd numbers one without any, which gives 50,000
  // items in 100,000 sections.
  for (int s = 0; s < 100000; ++s)
    notes += s % 2 ? QStringLiteral("**<b>S%1</b>**\n").arg(s) : QStringLiteral("**<i>T%1</i>**\n- a\n").arg(s);
  json logs = json::object();
  logs[version.toStdString()] = notes.toStdString();
  logs["1.0&2"] = "- n";
  auto dlg = loaded_viewer(json{{"changelogs", logs}}, version);
  EXPECT_EQ(dlg->_ver_lbl->text(), QStringLiteral("Version ") + version);
  EXPECT_EQ(dlg->_ver_lbl->textFormat(), Qt::PlainText);
  const auto chips = dlg->_sum_wrap->findChildren<QLabel*>();
  // Far more sections than chips, so the row must stop at exactly its limit.
  EXPECT_EQ(chips.size(), cl::MAX_SUMMARY_CHIPS);
  for (const QLabel* chip : chips) EXPECT_EQ(chip->textFormat(), Qt::PlainText) << chip->text().toStdString();
  // The first section has one item, and its name is put in lower case with its tags left as text.
  EXPECT_EQ(chips[0]->text(), "1 <i>t0</i>");
  // In a button's text a single ampersand marks a shortcut key and is not drawn. It has to be
  // doubled for the version to read "1.0&2".
  EXPECT_TRUE(pill_texts(*dlg).contains("v1.0&&2"));
  const int widgets = static_cast<int>(dlg->_body->findChildren<QWidget*>().size());
  // An upper bound with room to spare, six widgets for a drawn section and two for an item. What
  // matters is that it depends on the limits and not on the size of the notes.
  EXPECT_LT(widgets, 6 * cl::MAX_RENDERED_SECTIONS + 2 * cl::MAX_RENDERED_ITEMS);
  const QStringList body = label_texts(dlg->_body);
  ASSERT_FALSE(body.isEmpty());
  // 40 sections drawn, each of the 99,960 others counted: half with one item, half empty.
  EXPECT_EQ(body.last(), QStringLiteral("+ %1 more not shown").arg(99960));
}

TEST(ChangelogViewer, HeightFollowsTheScreen) {
  // The height is the screen's less 60, kept between 560 and 680: 600 would give 540 and is raised
  // to 560, 700 gives 640, 740 just reaches 680 and 2000 is held there. Without a known screen the
  // largest height is used.
  EXPECT_EQ(cl::detail::dialog_height(600), 560);
  EXPECT_EQ(cl::detail::dialog_height(700), 640);
  EXPECT_EQ(cl::detail::dialog_height(740), 680);
  EXPECT_EQ(cl::detail::dialog_height(2000), 680);
  EXPECT_EQ(cl::detail::dialog_height(std::nullopt), 680);
  ChangelogDialog dlg("1.2.1", nullptr, returning(std::nullopt));
  EXPECT_EQ(dlg.width(), 560);
  EXPECT_EQ(dlg.height(), cl::detail::dialog_height(QGuiApplication::primaryScreen()->availableGeometry().height()));
  EXPECT_EQ(dlg.windowTitle(), "Changelog");
}

TEST(ChangelogViewer, TwoFailuresInARow) {
  // Atomic because the fetch runs on a thread of its own while the test reads the count.
  std::atomic<int> calls{0};
  ChangelogDialog dlg("1.2.1", nullptr, [&]() -> std::optional<json> {
    ++calls;
    return std::nullopt;
  });
  ASSERT_TRUE(wait_for([&] { return !dlg._retry_btn->isHidden(); }));
  dlg._retry_btn->click();
  // Checked straight after the click, before events are handled again, so the second result cannot
  // have arrived yet and the loading state is certain to be seen.
  EXPECT_TRUE(dlg._retry_btn->isHidden());
  EXPECT_EQ(label_texts(dlg._body), QStringList{kLoading});
  ASSERT_TRUE(wait_for([&] { return !dlg._retry_btn->isHidden(); }));
  EXPECT_EQ(label_texts(dlg._body), QStringList{kFailed});
  // Two calls show that the retry fetched again and did not just repeat the first result.
  EXPECT_EQ(calls.load(), 2);
}

TEST(ChangelogViewer, LateResultAfterCloseChangesNothing) {
  // Shared ownership, because the fetch can outlive the dialog and the block that started it. The
  // lambda's copies keep both objects alive for the worker.
  auto release = std::make_shared<vorlix::common::Event>();
  auto returned = std::make_shared<std::atomic<int>>(0);
  auto slow = [release, returned]() -> std::optional<json> {
    // The wait has a limit, so a test that stops early does not leave the thread blocked for good.
    release->wait(10.0);
    ++*returned;
    return json{{"changelogs", {{"1.3.0", "- late"}}}};
  };
  // Closed but still alive: the result is dropped.
  {
    ChangelogDialog dlg("1.2.1", nullptr, slow);
    dlg.show();
    dlg.reject();
    // Set only after reject, which makes sure that the result comes after the close.
    release->set();
    ASSERT_TRUE(wait_for([&] { return returned->load() == 1; }));
    // The counter goes up before the result is handed on, so the event loop gets a little more
    // time for a late delivery to show itself.
    QTest::qWait(50);
    EXPECT_EQ(label_texts(dlg._body), QStringList{kLoading});
    EXPECT_TRUE(dlg._pills.empty());
  }
  // Gone altogether: the thread still emits on its own carrier, nothing is touched.
  release->clear();
  // Created with new so that it can be destroyed while the fetch is still waiting. The event was
  // cleared first, or the fetch would run straight through.
  auto* dlg = new ChangelogDialog("1.2.1", nullptr, slow);
  dlg->show();
  dlg->reject();
  delete dlg;
  release->set();
  ASSERT_TRUE(wait_for([&] { return returned->load() == 2; }));
  QTest::qWait(50);
  // Deletions asked for with deleteLater are carried out here, so leftovers of the worker go
  // within this test and not during a later one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ChangelogViewer, LoadsFromTheLocalHttpsServer) {
  // Declared before the server and the dialog, so the certificate stays trusted until both are
  // gone.
  vorlix::testing::TrustTestCertificate trust;
  vorlix::testing::TestHttpServer server(
      true, vorlix::testing::TestHttpServer::always(vorlix::testing::ok_reply(
                R"({"latest_version":"1.3.0","changelogs":{"1.3.0":"**Added:**\n- Overlay","1.2.1":"**Fixed:**\n- Crash"}})")));
  const QString url = server.url("/version.json");
  // The real fetch function, pointed at the local server. The address is captured by value because
  // the call happens on another thread.
  ChangelogDialog dlg("1.2.1", nullptr, [url] { return vorlix::auto_updater::fetch_version_info({.url = url}); });
  ASSERT_TRUE(wait_for([&] { return !dlg._pills.empty(); }, 10000));
  EXPECT_EQ(pill_texts(dlg), (QStringList{"v1.3.0", "v1.2.1  \u00b7  installed"}));
  // The newest version is listed first, but the installed one is opened, so the notes and the chip
  // below are those of 1.2.1.
  EXPECT_EQ(pill_checks(dlg), (std::vector<bool>{false, true}));
  EXPECT_TRUE(label_texts(dlg._body).contains("Crash"));
  EXPECT_EQ(label_texts(dlg._sum_wrap), QStringList{"1 fixed"});
}

// --- Without an update address: the changelog that comes with the program ---

TEST(ChangelogFile, ReleasesOfTheFileTable) {
  struct Case {
    const char* text;
    std::optional<cl::Changelogs> want;
  };
  // A release starts at a second-level heading made of a version and, if wanted, something in
  // brackets. Text before the first one is dropped, blank lines around the notes are trimmed and
  // those inside are kept. A release without notes gives an empty string, but a file without any
  // release gives no table at all, which callers can tell apart.
  const std::vector<Case> cases{
      {"", std::nullopt},
      {"# Changelog\n\nNo release yet.\n", std::nullopt},
      {"# Changelog\nintro\n\n## 1.2.1 (2026-12-28)\n\n**Added:**\n- a\n\n**Fixed:**\n- b\n\n## 1.2.0 (2026-11-01)\n- c\n",
       cl::Changelogs{{"1.2.1", "**Added:**\n- a\n\n**Fixed:**\n- b"}, {"1.2.0", "- c"}}},
      {"## 2.0\r\n- crlf\r\n## 1.0 (x)\r\n", cl::Changelogs{{"2.0", "- crlf"}, {"1.0", ""}}},
      // A third-level heading or a heading with more words is a line of the notes.
      {"## 1.0\n### 1.0.1 notes\n## not a version heading\n", cl::Changelogs{{"1.0", "### 1.0.1 notes\n## not a version heading"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(cl::changelogs_of_file_text(QString::fromUtf8(c.text)), c.want) << c.text;
}

TEST(ChangelogFile, TheBuildTreeFindsTheSourceChangelog) {
  const QString path = cl::bundled_changelog_path();
  // Asserted because an empty path means that no changelog was found, and the reading below would
  // have nothing to work on.
  ASSERT_FALSE(path.isEmpty());
  EXPECT_TRUE(path.endsWith("/CHANGELOG.md")) << path.toStdString();
  const auto manifest = cl::read_bundled_changelog();
  ASSERT_TRUE(manifest);
  EXPECT_FALSE((*manifest)["changelogs"].empty());
}

// The changelog that ships, as the viewer draws it: no backtick or star of the markup left
// in sight, every lead-in with its colon, and nothing of what only some builds offer (the
// update check, support channels) told as this build's.
TEST(ChangelogFile, TheShippedNotesDrawTheirMarkupAndSpeakOfThisBuild) {
  const auto manifest = cl::read_bundled_changelog();
  ASSERT_TRUE(manifest);
  const auto notes = cl::changelogs_of(manifest);
  ASSERT_TRUE(notes && !notes->empty());
  // Each release in the file is held against the same table, so the phrases marked true must occur
  // in the notes of every one of them. A new release entry without them fails here.
  for (const auto& [version, text] : *notes) {
    SCOPED_TRACE(version.toStdString());
    QWidget host;
    auto* lay = new QVBoxLayout(&host);
    cl::_render_changelog(lay, text);
    QStringList shown;
    for (QLabel* l : host.findChildren<QLabel*>()) {
      // The document turns an item's HTML into the text a reader sees, with tags gone and entities
      // decoded. Plain text labels are taken as they are, since reading them as HTML could swallow
      // characters.
      QTextDocument doc;
      doc.setHtml(l->text());
      shown << (l->textFormat() == Qt::PlainText ? l->text() : doc.toPlainText());
    }
    const QString all = shown.join('\n');
    const struct {
      const char* text;
      bool shown;
    } table[] = {
        {"`", false},
        {"**", false},
        {"update check", false},
        {"support request", false},
        {"Linux: ", true},
        {"vorlix --remove-cables", true},
        {"vorlix --help", true},
    };
    // The search respects case, and the whole rendered text is printed on failure so that the
    // offending line can be found.
    for (const auto& row : table)
      EXPECT_EQ(all.contains(QLatin1String(row.text)), row.shown) << row.text << "\n" << all.toStdString();
  }
}

// A build without an update address: the viewer reads the installed file (an installed
// layout in a temporary prefix) and names no network when there is none.
TEST(ChangelogFile, NoUpdateAddressShowsTheInstalledChangelog) {
  namespace wa = vorlix::web_addresses;
  // A changed copy of the built-in addresses: with the manifest address empty the viewer turns to
  // the bundled file. It must be in place before a dialog is created.
  auto addresses = wa::built_in();
  addresses.version_manifest.clear();
  wa::set_for_testing(addresses);
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  // The changelog is found from the resources folder, so both need their places under one prefix:
  // share/vorlix/resources and share/doc/vorlix.
  const QString resources = prefix.filePath("share/vorlix/resources");
  ASSERT_TRUE(QDir().mkpath(resources) && QDir().mkpath(prefix.filePath("share/doc/vorlix")));
  vorlix::vorlix_gui_qt::set_resources_folder_for_tests(resources);
  // Both overrides are global. The destructor undoes them even when an ASSERT below leaves the
  // function early, and it runs before the temporary folder is removed, because it is declared
  // later.
  struct Restore {
    ~Restore() {
      vorlix::vorlix_gui_qt::set_resources_folder_for_tests(QString());
      vorlix::web_addresses::set_for_testing(std::nullopt);
    }
  } restore;

  struct Case {
    const char* file;  // nullptr: no changelog installed
    QStringList body;
    QStringList pills;
  };
  // A missing file and a file without releases lead to the same message and to no pills.
  const std::vector<Case> cases{
      {"# Changelog\n\n## 1.2.1 (2026-12-28)\n\n**Fixed:**\n- Local notes\n\n## 1.2.0 (2026-11-01)\n- older\n",
       {"Local notes"}, {"v1.2.1  \u00b7  installed", "v1.2.0"}},
      {nullptr, {"The changelog that comes with Vorlix could not be read."}, {}},
      {"# Changelog\nno releases\n", {"The changelog that comes with Vorlix could not be read."}, {}},
  };
  for (const Case& c : cases) {
    // Each case starts without a file, so the one with nullptr does not read what the case before
    // it wrote.
    QFile::remove(prefix.filePath("share/doc/vorlix/CHANGELOG.md"));
    if (c.file) {
      QFile f(prefix.filePath("share/doc/vorlix/CHANGELOG.md"));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      // The file is closed at the end of this block, which writes out its contents before the
      // dialog reads them.
      f.write(c.file);
    }
    // No fetch is passed, so the dialog picks its own source, which the next line checks.
    ChangelogDialog dlg("1.2.1");
    EXPECT_EQ(dlg.source, ChangelogDialog::Source::bundled);
    ASSERT_TRUE(wait_for([&] { return label_texts(dlg._body) != QStringList{kLoading}; })) << c.file;
    for (const QString& want : c.body) EXPECT_TRUE(label_texts(dlg._body).join('\n').contains(want)) << want.toStdString();
    EXPECT_FALSE(label_texts(dlg._body).join('\n').contains("internet"));
    // Trying again would read the same local file, so no retry is offered, even when the reading
    // failed.
    EXPECT_TRUE(dlg._retry_btn->isHidden());
    EXPECT_EQ(pill_texts(dlg), c.pills);
  }
}
