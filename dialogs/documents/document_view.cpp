/*
 * Turns a split agreement document into a modal viewer sheet and supplies helpers that other
 * document dialogs reuse. run_viewer calls build_viewer, which lays out header, introduction, one
 * card per section, ownership notice and button, then runs the sheet and destroys it. Section
 * bodies go through linked_html and open_links_on_click when the texts ask for links; the two
 * belong together, since the first makes markup and the second makes the label render it and react
 * to clicks. resource_file finds files shipped with the program, here the window icon.
 */
#include "dialogs/documents/document_view.h"

#include <memory>

#include <QDate>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/palette.h"
#include "kit/popup_kit.h"
#include "platform/shell.h"

namespace vorlix::document_files {

namespace {

constexpr const char* ACCENT = vorlix_gui_qt::ACCENT_GREEN;
constexpr const char* TEXT_PRIMARY = "#e8e8e8";
constexpr const char* TEXT_SECONDARY = "#888888";

// Applied to the whole dialog, so it styles the scroll bars of the nested scroll area as well;
// labels that set their own colour override the first rule.
const QString VIEWER_QSS = QStringLiteral(
    "QLabel { color: #e8e8e8; }\n"
    "QScrollBar:vertical { background: rgba(10, 10, 10, 0.8); width: 8px; margin: 0; border-radius: 4px; }\n"
    "QScrollBar::handle:vertical { background: rgba(57, 255, 20, 0.3); border-radius: 4px; min-height: 30px; }\n"
    "QScrollBar::handle:vertical:hover { background: rgba(57, 255, 20, 0.5); }\n"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }\n"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");

QFont segoe(int pt, bool bold = false, bool italic = false) {
  QFont f(QStringLiteral("Segoe UI"));
  f.setPointSize(pt);
  f.setBold(bold);
  f.setItalic(italic);
  return f;
}

// Gives a card without a parent; the caller's layout adopts it. A section whose body is blank gets
// its title line alone.
QFrame* section_card(const Section& s, bool linked) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("docSection"));
  // The rule names the object because QLabel derives from QFrame: a plain "QFrame" selector would
  // draw the border and the green edge around the labels inside too. The name here must stay equal
  // to the object name set above.
  card->setStyleSheet(QStringLiteral(
      "QFrame#docSection { background: rgba(255,255,255,0.04); border: 1px solid rgba(255,255,255,0.08); "
      "border-left: 3px solid %1; border-radius: 0px; }").arg(QLatin1String(ACCENT)));
  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(15, 12, 15, 12);
  lay->setSpacing(8);

  // Number "3" and title "Term" show as "3. Term".
  auto* title = new QLabel(s.number + QStringLiteral(". ") + s.title);
  title->setObjectName(QStringLiteral("sectionTitle"));
  title->setFont(segoe(11, true));
  title->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(QLatin1String(ACCENT)));
  lay->addWidget(title);

  // Trimming drops blank lines before and after the body but keeps the line breaks within it.
  const QString body = s.content.join(QLatin1Char('\n')).trimmed();
  if (!body.isEmpty()) {
    auto* label = new QLabel(linked ? linked_html(body) : body);
    label->setObjectName(QStringLiteral("sectionBody"));
    label->setFont(segoe(10));
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none;").arg(QLatin1String(TEXT_PRIMARY)));
    label->setWordWrap(true);
    if (linked) open_links_on_click(label);
    lay->addWidget(label);
  }
  return card;
}

}  // namespace

// Tries the resource folder first and the executable's folder second. `rel` has to be a relative
// path: joining an absolute one would replace the folder altogether.
std::filesystem::path resource_file(const std::filesystem::path& rel) {
  std::optional<std::filesystem::path> base = resource_folder();
  if (!base) base = executable_folder();
  return base ? *base / rel : std::filesystem::path();
}

QString linked_html(const QString& body) {
  static const QRegularExpression mail(QStringLiteral("\\[([^\\]]+)\\]\\((mailto:[^\\)]+)\\)"));
  // An address still ends where a "<" stood before the escaping.
  static const QRegularExpression web(QStringLiteral("(?<!\")(https://(?:(?!&lt;)[^\\s<])+)"),
                                      QRegularExpression::UseUnicodePropertiesOption);
  QString html = body;
  // The ampersand has to go first. Done after the next line, it would turn the "&lt;" made from
  // "<" into "&amp;lt;", and the reader would see the entity instead of the sign.
  html.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  html.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  html.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  html.replace(
      mail,
      QStringLiteral("<a href=\"\\2\" style=\"color:%1;\">\\1</a>").arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN)));
  // The pattern skips an address right after a double quote, where an attribute value would begin.
  // Rich text folds line breaks into spaces, so the "<br>" is what puts the address on a line of
  // its own.
  html.replace(web, QStringLiteral("<br><a href=\"\\1\" style=\"color:%1;\">\\1</a>")
                        .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN)));
  return html;
}

void open_links_on_click(QLabel* label) {
  label->setTextFormat(Qt::RichText);
  // With external links on, QLabel would open them itself and not emit linkActivated, so the
  // handler below would not run.
  label->setOpenExternalLinks(false);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // The label is also the context object, so the connection ends when the label is destroyed.
  QObject::connect(label, &QLabel::linkActivated, label, [](const QString& url) { platform::shell::open_url(url); });
}

// The year is read from the system clock at each call, so the notice follows the current date.
QString ownership_notice() {
  return QStringLiteral("\u00a9 %1 Vorlix Software. All rights reserved.").arg(QDate::currentDate().year());
}

// The caller owns the returned dialog, which has no parent to delete it; the widgets made below
// end up as its descendants and go with it.
popup_kit::SheetDialog* build_viewer(const ViewerTexts& texts, const SplitDocument& doc) {
  auto* dlg = new popup_kit::SheetDialog(nullptr, QStringLiteral("green"), false);
  dlg->setWindowTitle(texts.window_title);
  dlg->setModal(true);
  // Adds to the flags SheetDialog already set instead of replacing them. It comes before the first
  // show because changing the flags of a visible window hides it.
  dlg->setWindowFlags(dlg->windowFlags() | Qt::WindowStaysOnTopHint);
  dlg->setFixedSize(1100, 750);
  // Turning a path into a narrow string can throw when a character has no equivalent, and a
  // missing icon must not keep the document from being shown.
  try {
    const QString icon = QString::fromStdString(resource_file("images/vorlix.ico").string());
    if (QFileInfo::exists(icon)) dlg->setWindowIcon(QIcon(icon));
  } catch (...) {
    // The sheet does without an icon.
  }
  dlg->setStyleSheet(VIEWER_QSS);
  popup_kit::style_scrollbars(dlg);

  popup_kit::HeaderOptions head;
  head.subtitle = texts.subtitle;
  head.kicker = QStringLiteral("LEGAL");
  dlg->content->addWidget(popup_kit::sheet_header(texts.title, head));

  auto* inner = new QWidget;
  inner->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* inner_lay = new QVBoxLayout(inner);
  inner_lay->setContentsMargins(36, 4, 36, 28);
  inner_lay->setSpacing(15);
  dlg->content->addWidget(inner, 1);

  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("docBox"));
  box->setStyleSheet(QStringLiteral(
      "QFrame#docBox { background: rgba(0,0,0,0.38); border: 1px solid rgba(255,255,255,0.07); border-radius: 6px; }"));
  auto* box_lay = new QVBoxLayout(box);
  box_lay->setContentsMargins(0, 0, 0, 0);
  box_lay->setSpacing(0);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  // The column is resized to the viewport's width and its text wraps, so there is no need to
  // scroll sideways.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("docColumn"));
  column->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* col = new QVBoxLayout(column);
  col->setSpacing(10);
  col->setContentsMargins(15, 15, 15, 15);

  // A blank introduction adds neither the label nor the extra gap below it.
  const QString intro = doc.intro.trimmed();
  if (!intro.isEmpty()) {
    auto* label = new QLabel(intro);
    label->setObjectName(QStringLiteral("docIntro"));
    label->setFont(segoe(10, false, true));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; padding: 0px;")
                             .arg(QLatin1String(TEXT_SECONDARY)));
    label->setWordWrap(true);
    col->addWidget(label);
    col->addSpacing(8);
  }
  for (const Section& s : doc.sections) col->addWidget(section_card(s, texts.linked_bodies));
  // Keeps the cards of a short document together at the top instead of spreading them over the
  // viewport.
  col->addStretch();

  scroll->setWidget(column);
  box_lay->addWidget(scroll);
  // The document box takes the remaining height; the notice and the button below keep theirs.
  inner_lay->addWidget(box, 1);
  inner_lay->addSpacing(10);

  auto* notice = new QLabel(ownership_notice());
  notice->setObjectName(QStringLiteral("docNotice"));
  notice->setAlignment(Qt::AlignCenter);
  notice->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; background: transparent; border: none;")
                            .arg(QLatin1String(ACCENT)));
  inner_lay->addWidget(notice);

  auto* row = new QHBoxLayout;
  auto* close = popup_kit::cta(QStringLiteral("Close"), QStringLiteral("green"), true, 36);
  close->setObjectName(QStringLiteral("closeButton"));
  row->addWidget(close, 0, Qt::AlignHCenter);
  QObject::connect(close, &QPushButton::clicked, dlg, &QDialog::accept);
  inner_lay->addLayout(row);
  return dlg;
}

bool run_viewer(const ViewerTexts& texts, const SplitDocument& doc) {
  // The unique_ptr deletes the parentless dialog on return, also when exec throws. The result of
  // exec is dropped, so callers can't tell how the sheet was closed.
  std::unique_ptr<popup_kit::SheetDialog> dlg(build_viewer(texts, doc));
  dlg->exec();
  return true;
}

}  // namespace vorlix::document_files
