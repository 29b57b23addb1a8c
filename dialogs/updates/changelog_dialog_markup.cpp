// The release-notes markup: parsing, item formatting, rendering and the version order.
#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWidget>

#include "app/palette.h"
#include "app/resources.h"
#include "dialogs/updates/changelog_dialog.h"

namespace vorlix::changelog_dialog {

// The lookup lowercases the name and compares it whole: "Fixed" can match a table word "fixed",
// but "Fixed bugs" can't. A name without an entry gets GREEN. The loop binds by const reference
// because the result refers into the table; a by-value binding would return a reference to a loop
// local.
const PaletteEntry& section_palette(const QString& name) {
  const QString key = name.toLower();
  for (const auto& [word, entry] : SECTION_COLORS) {
    if (key == QLatin1String(word)) return entry;
  }
  return detail::GREEN;
}

// The single arg() call fills both %1 places, so the checked pill's text and border share one
// colour.
const QString _PILL_QSS =
    QStringLiteral(
        "QPushButton { background: rgba(255,255,255,0.04); color: #b4b8b4; border: 1px solid #2c2e2c; "
        "border-radius: 13px; font-size: 11px; font-weight: 600; padding: 4px 14px; }"
        "QPushButton:hover { color: #ffffff; border-color: rgba(57,255,20,0.6); }"
        "QPushButton:checked { background: rgba(57,255,20,0.14); color: %1; border-color: %1; }")
        .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN));

QString resource_path(const QString& rel) { return vorlix_gui_qt::resource_path(rel); }

namespace {

// Expects a trimmed line. "**Fixed**", "**Fixed**:" and "**Fixed:**" all pass; a bullet such as "-
// **Fixed** crash" fails at the first test and stays an item.
bool is_header(const QString& line) {
  return line.startsWith(QLatin1String("**")) &&
         (line.endsWith(QLatin1String("**")) || line.endsWith(QLatin1String("**:")) ||
          line.contains(QLatin1String(":**")));
}

// Goes through the source once, character by character, so the ampersands it writes are not
// escaped again: "a<b" becomes "a&lt;b", not "a&amp;lt;b".
QString escape_html(const QString& s) {
  QString out;
  out.reserve(s.size() + s.size() / 8);
  for (const QChar c : s) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      case '\'': out += QLatin1String("&#x27;"); break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// Items gather under the latest header until the next header or the end of the text closes the
// section. Lines before the first header form a section with an empty name, and blank or
// whitespace-only text gives no sections at all.
std::vector<Section> _parse_changelog(const QString& text) {
  std::vector<Section> out;
  std::optional<QString> name;
  QStringList items;
  // A header without items still makes a section, since `name` is then set; with neither a header
  // nor items nothing is added.
  auto close_section = [&] {
    if (name || !items.isEmpty()) out.push_back({name.value_or(QString()), items});
  };
  QString src = text;
  // Notes may carry a line break as the two characters backslash and n; these become real breaks
  // before the split. The split yields views into `src`, so `src` must stay unchanged during the
  // loop.
  src.replace(QLatin1String("\\n"), QLatin1String("\n"));
  for (const QStringView raw : QStringView(src).split(u'\n')) {
    const QString line = raw.trimmed().toString();
    if (line.isEmpty()) continue;
    if (is_header(line)) {
      close_section();
      QString n = line;
      n.remove(QLatin1String("**"));
      n.remove(QLatin1Char(':'));
      name = n.trimmed();
      items = QStringList();
    } else if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* ")) ||
               line.startsWith(QStringLiteral("\u2022 "))) {
      // Each of the three markers is two UTF-16 units long, hence mid(2). A lone "-" lost its
      // trailing space in the trim, so it matches no marker and is kept as plain text.
      items.append(line.mid(2).trimmed());
    } else {
      items.append(line);
    }
  }
  close_section();
  return out;
}

QString _item_html(const QString& item) {
  static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"),
                                       QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression lead_in(QStringLiteral("^([^:<]{2,32}):\\s+(.+)$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  // A command or file name between backticks is drawn as code, its backticks dropped.
  static const QRegularExpression code(QStringLiteral("`([^`]+)`"), QRegularExpression::UseUnicodePropertiesOption);
  QString s = escape_html(item);
  s.replace(bold, QStringLiteral("<b style='color:#ffffff'>\\1</b>"));
  s.replace(code, QStringLiteral("<code style='color:#ffffff'>\\1</code>"));
  // Escaping left no "<" of the item's own and "<code" doesn't contain "<b", so this finds exactly
  // the bold spans made above. An item with its own bold text gets no bold lead-in.
  if (s.contains(QLatin1String("<b"))) return s;
  const QRegularExpressionMatch m = lead_in.match(s);
  if (!m.hasMatch()) return s;
  // The lead-in keeps its colon: "Linux: ..." reads as written, its first word in bold.
  return QStringLiteral("<b style='color:#ffffff'>") + m.captured(1) + QStringLiteral(":</b> &nbsp;") + m.captured(2);
}

namespace {
QLabel* secondary_label(const QString& text) {
  auto* label = new QLabel(text);
  label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-family: 'Segoe UI'; background: transparent;")
                           .arg(QLatin1String(TEXT_SECONDARY)));
  return label;
}
}  // namespace

// The item budget runs across all sections, not per section. With 3 left, a section of 5 items
// shows 3 and leaves out 2; a following section of 4 is skipped whole, and the last line reads "+
// 6 more not shown".
void _render_changelog(QVBoxLayout* parent_layout, const QString& changelog_text) {
  const std::vector<Section> sections = _parse_changelog(changelog_text);
  if (sections.empty()) {
    parent_layout->addWidget(secondary_label(QStringLiteral("No changelog available for this version.")));
    return;
  }
  // Every item label costs the GUI thread about a millisecond to build and lay out: beyond
  // MAX_RENDERED_ITEMS a hostile or runaway entry is cut, with a line saying how much.
  qsizetype budget = MAX_RENDERED_ITEMS;
  qsizetype sections_left = MAX_RENDERED_SECTIONS;
  qsizetype left_out = 0;
  const QString item_qss =
      QStringLiteral("color: %1; font-size: 13px; font-family: 'Segoe UI';").arg(QLatin1String(TEXT_PRIMARY));
  for (const Section& sec : sections) {
    if (budget == 0 || sections_left == 0) {
      // A skipped section without items still counts as one, so its missing header is reported
      // too.
      left_out += std::max<qsizetype>(1, sec.items.size());
      continue;
    }
    --sections_left;
    const PaletteEntry& pal = section_palette(sec.name);
    auto* block = new QWidget;
    block->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* bl = new QVBoxLayout(block);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(10);
    if (!sec.name.isEmpty()) {
      auto* head = new QHBoxLayout;
      head->setSpacing(10);
      // A section's name is shown as written, never read as markup.
      auto* pill = new QLabel(sec.name.toUpper());
      pill->setTextFormat(Qt::PlainText);
      pill->setStyleSheet(QStringLiteral("color: #050805; background: %1; border-radius: 4px; padding: 3px 10px; "
                                         "font-size: 11px; font-weight: 800; letter-spacing: 1.5px; "
                                         "font-family: 'Segoe UI';")
                              .arg(QLatin1String(pal.color)));
      head->addWidget(pill);
      auto* rule = new QFrame;
      rule->setFixedHeight(1);
      rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(QLatin1String(pal.border)));
      head->addWidget(rule, 1, Qt::AlignVCenter);
      bl->addLayout(head);
    }
    auto* rail = new QFrame;
    rail->setObjectName(QStringLiteral("rail"));
    // The border is tied to the object name because QLabel is itself a QFrame: a plain QFrame rule
    // would draw the line beside every item as well.
    rail->setStyleSheet(QStringLiteral("QFrame#rail { background: transparent; border: none; border-left: 2px solid "
                                       "%1; }QLabel { background: transparent; border: none; }")
                            .arg(QLatin1String(pal.border)));
    auto* rl = new QVBoxLayout(rail);
    rl->setContentsMargins(16, 2, 0, 2);
    rl->setSpacing(11);
    for (const QString& item : sec.items) {
      if (budget == 0) {
        ++left_out;
        continue;
      }
      --budget;
      auto* lbl = new QLabel(_item_html(item));
      lbl->setTextFormat(Qt::RichText);
      lbl->setWordWrap(true);
      lbl->setStyleSheet(item_qss);
      rl->addWidget(lbl);
    }
    bl->addWidget(rail);
    parent_layout->addWidget(block);
  }
  if (left_out > 0) parent_layout->addWidget(secondary_label(QStringLiteral("+ %1 more not shown").arg(left_out)));
}

std::vector<auto_updater::VersionNumber> _version_key(const QString& v) {
  // A version that can't be parsed gets the key of a single "0" instead of an error, so callers
  // have a key to compare either way.
  if (auto parts = auto_updater::parse_version(v)) return std::move(*parts);
  return {auto_updater::VersionNumber{false, "0"}};
}

}  // namespace vorlix::changelog_dialog
