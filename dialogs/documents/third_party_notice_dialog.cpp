/*
 * Builds the sheet that names the libraries behind the program, and a plain-text notice about Qt.
 * The constructor stacks three cards in one body, each made by its own builder on the shared
 * accent card, and fixes the window's height last, once there is content to measure. The button in
 * the third card calls _open_license_file, which goes through the program folders and hands one
 * file to the desktop. The plain text is put together separately from the Qt card, so a change of
 * that wording has to be made in both.
 */
#include "dialogs/documents/third_party_notice_dialog.h"

#include <system_error>

#include <QLabel>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

#include "app/palette.h"
#include "dialogs/document_files.h"
#include "dialogs/documents/document_view.h"
#include "dialogs/documents/info_sheets.h"
#include "kit/popup_kit.h"
#include "platform/shell.h"

namespace vorlix::third_party_notice_dialog {

namespace fs = std::filesystem;

namespace {

// Links in rich text take their colour from the palette, not from the label's style sheet, so each
// link carries this style in its own tag.
const QString kLinkStyle =
    QStringLiteral("color: %1; text-decoration: none;").arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN));

// The three values go in with one arg call, so a "%" and digit inside a URL is not mistaken for a
// placeholder. Nothing is escaped: `text` must already be valid HTML.
QString link(const char* url, const QString& text) {
  return QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>").arg(QLatin1String(url), kLinkStyle, text);
}

// The label starts without a parent; adding it to a card's layout makes the card's frame its
// owner.
QLabel* styled(const QString& text, const QString& style, bool wrap) {
  auto* label = new QLabel(text);
  label->setStyleSheet(style);
  label->setWordWrap(wrap);
  return label;
}

QLabel* card_title(const QString& text) {
  return styled(text, QStringLiteral("color: %1; font-size: 13pt; font-weight: bold;").arg(QLatin1String(ACCENT)),
                false);
}

// The closing semicolon matters, because toolkit_card appends a further property to this text.
QString body_style() { return QStringLiteral("color: %1; font-size: 10pt;").arg(QLatin1String(TEXT_PRIMARY)); }

QFrame* toolkit_card() {
  auto card = info_sheets::accent_card(QStringLiteral("legalCard"), QMargins(20, 14, 20, 14));
  card.layout->addWidget(card_title(QStringLiteral("Qt 6")));
  card.layout->addWidget(styled(
      QStringLiteral("Vorlix uses Qt 6, which is licensed under the LGPL v3. The application links to Qt dynamically "
                     "and does not modify its source code. You may replace the Qt libraries with a compatible "
                     "version."),
      body_style() + QStringLiteral(" line-height: 1.5;"), true));
  // HTML folds a run of ordinary spaces into one, so the gap around the bar needs non-breaking
  // ones.
  const QString sep = QStringLiteral("&nbsp;&nbsp;|&nbsp;&nbsp;");
  QLabel* links = styled(link(QT_SOURCE_URL, QStringLiteral("Source code")) + sep +
                             link(LGPL3_URL, QStringLiteral("LGPL v3 licence")),
                         QStringLiteral("color: %1; font-size: 9pt;").arg(QLatin1String(ACCENT)), false);
  links->setObjectName(QStringLiteral("toolkitLinks"));
  links->setTextFormat(Qt::RichText);
  // Without this a click would only emit linkActivated, which nothing here is connected to.
  links->setOpenExternalLinks(true);
  card.layout->addWidget(links);
  return card.frame;
}

QFrame* cable_card() {
  // The three cards share the object name "legalCard". Each frame has its own style sheet, so the
  // look is not affected, but a findChild by that name gives just one of them.
  auto card = info_sheets::accent_card(QStringLiteral("legalCard"), QMargins(20, 14, 20, 14));
  card.layout->addWidget(card_title(QStringLiteral("VB-Audio Virtual Cable")));
  // Only the names are borrowed: no software of that maker comes with the program here.
  card.layout->addWidget(styled(QStringLiteral("Vorlix creates its virtual cables itself on your sound server; "
                                               "nothing is bought, downloaded or pre-installed. They carry the device "
                                               "names of VB-CABLE Virtual Audio Device by VB-Audio Software, so that "
                                               "voice chat programs find them by those names."),
                                body_style(), true));
  card.layout->addWidget(
      styled(QStringLiteral("VB-CABLE and VB-Audio are names of VB-Audio Software; none of its software is part of "
                            "Vorlix on this system."),
             QStringLiteral("color: %1; font-size: 9pt; font-style: italic; margin-top: 4px;")
                 .arg(QLatin1String(TEXT_SECONDARY)),
             true));
  return card.frame;
}

QFrame* components_card() {
  auto card = info_sheets::accent_card(QStringLiteral("legalCard"), QMargins(20, 14, 20, 14));
  card.layout->addWidget(card_title(QStringLiteral("Other Open Source Components")));
  // The libraries this build links, by their role: resampling, sound files, key input,
  // audio streams, TLS, HTTP, system sound, media decoding, archives, JSON; then the font.
  const QStringList components = {
      QStringLiteral("libsoxr"),    QStringLiteral("libsndfile"), QStringLiteral("XInput2"),
      QStringLiteral("PortAudio"),  QStringLiteral("OpenSSL"),    QStringLiteral("Qt Network"),
      QStringLiteral("libpulse"),   QStringLiteral("FFmpeg"),     QStringLiteral("libzip"),
      QStringLiteral("nlohmann-json"), QStringLiteral("the Orbitron font")};
  // The joined list runs straight into the closing words, "..., the Orbitron font and others.", so
  // a new component goes in as a plain name without punctuation.
  QLabel* text = styled(QStringLiteral("Also included: ") + components.join(QStringLiteral(", ")) +
                            QStringLiteral(" and others. Full licence texts and source links are in "
                                           "THIRD-PARTY-LICENSES.txt."),
                        body_style(), true);
  text->setObjectName(QStringLiteral("componentList"));
  card.layout->addWidget(text);
  auto* open = popup_kit::cta(QStringLiteral("Open Full Licence List"), QStringLiteral("green"), false);
  open->setObjectName(QStringLiteral("openLicenseList"));
  // The lambda captures nothing, so it needs no receiver, and the connection ends with the button.
  // The sheet stays open because neither accept nor reject is called.
  QObject::connect(open, &QPushButton::clicked, [] { _open_license_file(); });
  // The alignment keeps the button at its own width instead of stretching it across the card.
  card.layout->addWidget(open, 0, Qt::AlignLeft);
  return card.frame;
}

}  // namespace

fs::path resource_path(const fs::path& rel) { return document_files::resource_file(rel); }

ThirdPartyNoticeDialog::ThirdPartyNoticeDialog(QWidget* parent)
    : SheetDialog(parent, QStringLiteral("green"), false) {
  setWindowTitle(QStringLiteral("Third Party Notice"));
  // A provisional size: fit_height replaces it at the end of the constructor.
  setFixedSize(640, 700);
  setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
  info_sheets::set_icon_if_present(this, resource_path("images/icon.png"));

  popup_kit::HeaderOptions head;
  head.subtitle = QStringLiteral("Open source and third party software used by Vorlix.");
  head.kicker = QStringLiteral("LEGAL");
  content->addWidget(popup_kit::sheet_header(QStringLiteral("Third Party Notice"), head));

  auto* body = new QWidget;
  body->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* lay = new QVBoxLayout(body);
  lay->setContentsMargins(32, 0, 32, 20);
  lay->setSpacing(12);
  lay->addWidget(toolkit_card());
  lay->addWidget(cable_card());
  lay->addWidget(components_card());
  // Takes up any height left over, so the cards are not pulled apart.
  lay->addStretch();
  auto* close = popup_kit::cta(QStringLiteral("Close"), QStringLiteral("green"), true);
  close->setObjectName(QStringLiteral("closeButton"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  lay->addWidget(close, 0, Qt::AlignHCenter);
  content->addWidget(body);

  // This has to follow the last widget added. The wrapped texts need more lines the narrower they
  // are, so the height is only known for a given width, here the same 640 as above.
  info_sheets::fit_height(this, content, 640);
}

// Returns only after the sheet has been closed, since the template runs it with exec.
void show_third_party_notice(QWidget* parent) { info_sheets::run_over_backdrop<ThirdPartyNoticeDialog>(parent); }

std::vector<fs::path> _license_folders() { return document_files::program_folders(); }

void _open_license_file() {
  for (const fs::path& dir : _license_folders()) {
    const fs::path file = dir / LICENSE_FILE_NAME;
    // A missing file or an unreadable folder fills `ec` and gives false rather than throwing, so
    // the search goes on with the next folder.
    std::error_code ec;
    // Only a regular file is handed on: a folder or a device of that name is not "the list".
    if (!fs::is_regular_file(file, ec)) continue;
    // fromLocalFile turns the path into a proper file URL; spaces, "#" or "%" in a folder name
    // would be misread if the path were parsed as a URL.
    platform::open_url(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    return;
  }
}

QString get_third_party_notice_text() {
  const QStringList lines = {
      QStringLiteral("Third Party Notice"),
      QString(),
      QStringLiteral("Vorlix uses Qt 6, which is licensed under the LGPL v3. The application links to Qt dynamically "
                     "and does not modify its source code."),
      QString(),
      QStringLiteral("Qt source code and license information:"),
      QString::fromLatin1(QT_SOURCE_URL),
      QString(),
      QStringLiteral("LGPL v3 license:"),
      QString::fromLatin1(LGPL3_URL),
      QString(),
      QStringLiteral("Users may replace the Qt libraries with a compatible version if desired."),
  };
  // The line break goes between entries only: eleven entries give ten breaks, and the empty ones
  // become blank lines.
  return lines.join(QLatin1Char('\n'));
}

}  // namespace vorlix::third_party_notice_dialog
