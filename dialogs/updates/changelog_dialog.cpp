// The changelog viewer: loading, failed and loaded states, version pills, summary chips.
#include "dialogs/updates/changelog_dialog.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/palette.h"
#include "common/threads.h"
#include "dialogs/web_addresses.h"

namespace vorlix::changelog_dialog {

namespace kit = popup_kit;

// An empty `changelogs` object passes both checks and gives an engaged but empty list, which the
// viewer treats as loaded; a missing or wrongly typed one gives nothing and is reported as a
// failure.
std::optional<Changelogs> changelogs_of(const std::optional<nlohmann::ordered_json>& manifest) {
  if (!manifest || !manifest->is_object() || manifest->empty()) return std::nullopt;
  const auto it = manifest->find("changelogs");
  if (it == manifest->end() || !it->is_object()) return std::nullopt;
  Changelogs out;
  out.reserve(it->size());
  // The version is kept even when its notes are not text, so it still gets a version button.
  for (const auto& [version, notes] : it->items()) {
    out.emplace_back(QString::fromStdString(version),
                     notes.is_string() ? QString::fromStdString(notes.get<std::string>()) : QString());
  }
  return out;
}

std::optional<Changelogs> changelogs_of_file_text(const QString& text) {
  // "## 1.4.0 (2025-01-02)" matches and captures "1.4.0"; the text in parentheses is not checked
  // to be a date. "### Added" fails because a space or tab must follow the second "#", and "##
  // Known issues" fails because only one word is allowed, so both stay in the notes of the release
  // above them.
  static const QRegularExpression heading(QStringLiteral("^##[ \\t]+(\\S+)(?:[ \\t]+\\([^)]*\\))?[ \\t]*$"));
  Changelogs out;
  for (const QStringView raw : QStringView(text).split(u'\n')) {
    // Dropping carriage returns makes a file with CRLF line ends give the same versions and notes
    // as one with LF.
    const QString line = raw.toString().remove(QLatin1Char('\r'));
    const QRegularExpressionMatch m = heading.match(line);
    if (m.hasMatch()) {
      out.emplace_back(m.captured(1), QString());
    } else if (!out.empty()) {
      QString& notes = out.back().second;
      // The separator is added only once there is text, so blank lines right under a heading
      // vanish while those between notes survive. The blank lines at the end go in the trim below.
      if (!notes.isEmpty()) notes += QLatin1Char('\n');
      notes += line;
    }
  }
  if (out.empty()) return std::nullopt;
  for (auto& entry : out) entry.second = entry.second.trimmed();
  return out;
}

QString bundled_changelog_path() {
  // Installed: <prefix>/share/vorlix/resources beside <prefix>/share/doc/vorlix; from a build
  // or a self-contained folder: the file one above the resources folder.
  for (const char* rel : {"../../doc/vorlix/CHANGELOG.md", "../CHANGELOG.md"}) {
    // `isFile` passes over a directory of that name, and the first candidate that exists wins.
    const QFileInfo info(resource_path(QString::fromLatin1(rel)));
    if (info.isFile()) return info.absoluteFilePath();
  }
  return {};
}

std::optional<nlohmann::ordered_json> read_bundled_changelog() {
  const QString path = bundled_changelog_path();
  if (path.isEmpty()) return std::nullopt;
  QFile file(path);
  // The file is a few kilobytes; a far larger one is not ours.
  constexpr qint64 MAX_BYTES = 4 << 20;
  // The size test refuses a larger file before it is opened; the same limit on the read bounds the
  // memory used even if the file grows in between.
  if (file.size() > MAX_BYTES || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  const std::optional<Changelogs> releases = changelogs_of_file_text(QString::fromUtf8(file.read(MAX_BYTES)));
  if (!releases) return std::nullopt;
  // The result is wrapped in the manifest's shape so that the fetch thread can pass it through
  // `changelogs_of` just like a downloaded one. The ordered object keeps the releases in file
  // order; when a version has two headings, the later notes replace the earlier ones at the first
  // one's position.
  nlohmann::ordered_json notes = nlohmann::ordered_json::object();
  for (const auto& [version, text] : *releases) notes[version.toStdString()] = text.toStdString();
  return nlohmann::ordered_json{{"changelogs", std::move(notes)}};
}

namespace detail {

// Leaves 60 pixels of the screen free within the range 560 to 680: 1080 available gives 680, 700
// gives 640, and 600 gives 560, where the lower bound wins over the margin.
int dialog_height(std::optional<int> available_height) {
  if (!available_height) return 680;
  return std::max(560, std::min(680, *available_height - 60));
}

}  // namespace detail

namespace {

QWidget* transparent_widget() {
  auto* w = new QWidget;
  w->setStyleSheet(QStringLiteral("background: transparent;"));
  return w;
}

// Takes every item out of `layout`; each widget among them is hidden, detached and deleted.
void empty_layout(QLayout* layout) {
  // `takeAt` hands over ownership of the item and returns null once the layout is empty, which
  // ends the loop.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Hiding and detaching take the widget off the dialog at once, while `deleteLater` keeps the
      // object alive until control is back in the event loop, in case one of its own signals is
      // still being handled.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    // Deleting a layout item does not delete its widget, hence the separate handling above;
    // stretches have no widget and end here.
    delete item;
  }
}

// Returns a reference into `changelogs`, or to a static empty string that outlives the call. A
// version without an entry therefore reads the same as one with empty notes.
const QString& notes_of(const Changelogs& changelogs, const QString& version) {
  static const QString none;
  for (const auto& [v, text] : changelogs) {
    if (v == version) return text;
  }
  return none;
}

}  // namespace

namespace {

// Without an update address nothing is fetched: the notes are those that come with the program.
bool reads_bundled(const ChangelogDialog::Fetch& fetch, ChangelogDialog::Source source) {
  return fetch ? source == ChangelogDialog::Source::bundled : !web_addresses::offers_update_check();
}

// Uses the same test that sets the dialog's `source`, so the failure text always fits the place
// the notes were read from.
ChangelogDialog::Fetch default_fetch(ChangelogDialog::Fetch fetch, ChangelogDialog::Source source) {
  if (fetch) return fetch;
  if (reads_bundled(fetch, source)) return [] { return read_bundled_changelog(); };
  return [] { return auto_updater::fetch_version_info(); };
}

}  // namespace

// Members are initialised in the order the class declares them: `source` comes before `fetch_`, so
// `reads_bundled` still sees `fetch` before it is moved from. Declaring them the other way round
// would make it test a moved-from function.
ChangelogDialog::ChangelogDialog(const QString& current_version_, QWidget* parent, Fetch fetch, Source source_)
    : SheetDialog(parent, QStringLiteral("green"), false),
      current_version(current_version_),
      source(reads_bundled(fetch, source_) ? Source::bundled : Source::network),
      fetch_(default_fetch(std::move(fetch), source_)),
      // Threads may hold it after the dialog has gone: the last owner hands it back to the
      // GUI thread for deletion.
      _sig(new detail::Signals, [](detail::Signals* s) { s->deleteLater(); }) {
  _root = content;
  // The signals are emitted on the fetch thread and reach the dialog through queued calls, which
  // store their argument by its meta type.
  qRegisterMetaType<Changelogs>();
  connect(_sig.get(), &detail::Signals::loaded, this, &ChangelogDialog::_on_loaded);
  connect(_sig.get(), &detail::Signals::failed, this, &ChangelogDialog::_on_failed);
  // A result that arrives after the dialog has finished is dropped.
  connect(this, &QDialog::finished, this, [this] { _sig->disconnect(this); });
  setWindowTitle(QStringLiteral("Changelog"));

  std::optional<int> available;
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  if (screen) available = screen->availableGeometry().height();
  setFixedSize(560, detail::dialog_height(available));

  setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
  const QString icon = resource_path(QStringLiteral("images/vorlix.ico"));
  if (QFileInfo::exists(icon)) setWindowIcon(QIcon(icon));
  // The widgets must exist before the fetch starts, since both result handlers write to them. A
  // result waits in the event queue, so even an instant one is handled only after the constructor
  // has returned.
  _build();
  _fetch();
}

ChangelogDialog::~ChangelogDialog() = default;

void ChangelogDialog::_build() {
  auto* header = transparent_widget();
  auto* hl = new QVBoxLayout(header);
  hl->setContentsMargins(32, 30, 32, 14);
  hl->setSpacing(2);
  auto* kicker = new QLabel(QStringLiteral("WHAT'S NEW"));
  kicker->setStyleSheet(
      QStringLiteral("color: %1; font-size: 10px; font-weight: 700; letter-spacing: 3px; font-family: 'Segoe UI';")
          .arg(QLatin1String(vorlix_gui_qt::ACCENT_GREEN)));
  hl->addWidget(kicker);
  // The version comes from the manifest: shown as written, never read as markup.
  _ver_lbl = new QLabel(QStringLiteral("Version ") + current_version);
  _ver_lbl->setTextFormat(Qt::PlainText);
  _ver_lbl->setStyleSheet(
      QStringLiteral("color: #ffffff; font-size: 28px; font-weight: 700; font-family: 'Segoe UI';"));
  hl->addWidget(_ver_lbl);
  _sum_wrap = transparent_widget();
  _sum_row = new QHBoxLayout(_sum_wrap);
  _sum_row->setContentsMargins(0, 8, 0, 0);
  _sum_row->setSpacing(8);
  hl->addWidget(_sum_wrap);
  _root->addWidget(header);

  _pill_wrap = transparent_widget();
  _pill_row = new QHBoxLayout(_pill_wrap);
  _pill_row->setContentsMargins(32, 0, 32, 12);
  _pill_row->setSpacing(8);
  // Stays hidden until a load yields at least two versions to choose from.
  _pill_wrap->hide();
  _root->addWidget(_pill_wrap);

  _root->addWidget(kit::hairline());

  _scroll = new QScrollArea;
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(QStringLiteral(
      "QScrollArea { background: transparent; border: none; }QScrollArea > QWidget > QWidget { background: transparent; }"));
  kit::style_scrollbars(_scroll);
  _body = transparent_widget();
  _body_layout = new QVBoxLayout(_body);
  _body_layout->setContentsMargins(32, 18, 32, 18);
  _body_layout->setSpacing(22);
  _scroll->setWidget(_body);
  // The stretch factor gives the notes all the height that the header and footer leave.
  _root->addWidget(_scroll, 1);

  _show_message(QStringLiteral("Loading changelog\u2026"));

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(32, 12, 32, 26);
  footer->setSpacing(10);
  footer->addStretch(1);
  _retry_btn = kit::cta(QStringLiteral("Retry"), QStringLiteral("green"), false);
  connect(_retry_btn, &QPushButton::clicked, this, &ChangelogDialog::_retry);
  _retry_btn->hide();
  footer->addWidget(_retry_btn);
  QPushButton* close = kit::cta(QStringLiteral("Close"), QStringLiteral("green"), true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  footer->addWidget(close);
  footer->addStretch(1);
  _root->addLayout(footer);
}

void ChangelogDialog::_fetch() {
  // The thread keeps the carrier alive until it has emitted; it touches nothing else of the
  // dialog, so the dialog may close or go meanwhile.
  common::start_thread("changelog-get", [sig = _sig, fetch = fetch_] {
    std::optional<Changelogs> got;
    try {
      // An exception counts as a failed fetch, so one of the two signals is still emitted and the
      // dialog leaves its loading state.
      got = changelogs_of(fetch());
    } catch (...) {
      got.reset();
    }
    if (got)
      emit sig->loaded(*got);
    else
      emit sig->failed();
  });
}

void ChangelogDialog::_retry() {
  // Hidden before the new fetch starts, so a second click cannot start another one alongside it;
  // only a failure shows it again.
  _retry_btn->hide();
  _show_message(QStringLiteral("Loading changelog\u2026"));
  _fetch();
}

void ChangelogDialog::_clear_body() { empty_layout(_body_layout); }

void ChangelogDialog::_show_message(const QString& text) {
  _clear_body();
  // The stretches above and below centre the label vertically.
  _body_layout->addStretch(1);
  auto* lbl = new QLabel(text);
  lbl->setWordWrap(true);
  lbl->setAlignment(Qt::AlignCenter);
  lbl->setStyleSheet(
      QStringLiteral("color: %1; font-size: 13px; font-family: 'Segoe UI';").arg(QLatin1String(TEXT_SECONDARY)));
  _body_layout->addWidget(lbl);
  _body_layout->addStretch(1);
}

void ChangelogDialog::_set_summary(const QString& text) {
  empty_layout(_sum_row);
  qsizetype chips = 0;
  for (const Section& sec : _parse_changelog(text)) {
    // Items without a header have no name to show, and skipping them before the count means they
    // use up no chip.
    if (sec.name.isEmpty()) continue;
    if (chips++ == MAX_SUMMARY_CHIPS) break;
    const PaletteEntry& pal = section_palette(sec.name);
    // A "Fixed" section with three items reads "3 fixed". The number is filled in first, so a
    // percent sign in the name is not taken for a placeholder.
    auto* chip = new QLabel(QStringLiteral("%1 %2").arg(sec.items.size()).arg(sec.name.toLower()));
    chip->setTextFormat(Qt::PlainText);
    chip->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %2; border-radius: 10px; padding: 3px 11px; "
                                       "font-size: 11px; font-weight: 600; font-family: 'Segoe UI'; "
                                       "background: transparent;")
                            .arg(QLatin1String(pal.color), QLatin1String(pal.border)));
    _sum_row->addWidget(chip);
  }
  _sum_row->addStretch(1);
}

void ChangelogDialog::_build_pills() {
  while (QLayoutItem* item = _pill_row->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // The stored pointers refer to the buttons just scheduled for deletion, so they must go too.
  _pills.clear();

  std::vector<QString> versions;
  for (const auto& entry : _changelogs) versions.push_back(entry.first);
  // Highest key first. Versions with equal keys, such as several that are not dotted numbers, keep
  // their manifest order because the sort is stable.
  auto newest_first = [&] {
    std::stable_sort(versions.begin(), versions.end(),
                     [](const QString& a, const QString& b) { return _version_key(a) > _version_key(b); });
  };
  newest_first();
  // The installed version is offered even if the manifest lacks it; the second sort moves it from
  // the end to its place.
  if (std::find(versions.begin(), versions.end(), current_version) == versions.end()) {
    versions.push_back(current_version);
    newest_first();
  }
  // The cut follows the sort, so the newest six remain: of eight versions, the two oldest get no
  // button.
  if (versions.size() > 6) versions.resize(6);
  if (versions.size() < 2) {
    _pill_wrap->hide();
    return;
  }
  for (const QString& v : versions) {
    // A version from the manifest as written: an "&" in it is no shortcut mark.
    QString label = QStringLiteral("v") + QString(v).replace(QLatin1Char('&'), QLatin1String("&&"));
    if (v == current_version) label += QStringLiteral("  \u00b7  installed");
    auto* pill = new QPushButton(label);
    pill->setCheckable(true);
    pill->setFixedHeight(26);
    pill->setCursor(Qt::ArrowCursor);
    pill->setStyleSheet(_PILL_QSS);
    // `v` is captured by copy, because the list it refers to ends with this method.
    connect(pill, &QPushButton::clicked, this, [this, v] { _select(v); });
    _pill_row->addWidget(pill);
    _pills.emplace_back(v, pill);
  }
  _pill_row->addStretch(1);
  _pill_wrap->show();
}

void ChangelogDialog::_select(const QString& version) {
  // A click has already toggled the button by itself, so the state is set again for the whole row:
  // clicking the selected version leaves it checked. `setChecked` does not emit `clicked`, so this
  // does not call back into `_select`.
  for (const auto& [v, pill] : _pills) pill->setChecked(v == version);
  _ver_lbl->setText(QStringLiteral("Version ") + version);
  const QString text = notes_of(_changelogs, version);
  _set_summary(text);
  _clear_body();
  if (text.trimmed().isEmpty()) {
    _show_message(QStringLiteral("No changelog entry for this version."));
    return;
  }
  _render_changelog(_body_layout, text);
  // The renderer adds no stretch of its own; this one keeps short notes at the top.
  _body_layout->addStretch(1);
  // Otherwise the new notes would open at the scroll position of the previous version.
  _scroll->verticalScrollBar()->setValue(0);
}

void ChangelogDialog::_on_loaded(const Changelogs& changelogs) {
  // Stored first because the next two calls read it; the buttons are built before the selection so
  // that the installed version's one can be checked.
  _changelogs = changelogs;
  _build_pills();
  _select(current_version);
}

void ChangelogDialog::_on_failed() {
  if (source == Source::bundled) {
    // No network was asked, and trying again reads the same file.
    _show_message(QStringLiteral("The changelog that comes with Vorlix could not be read."));
    return;
  }
  _show_message(QStringLiteral("Could not load the changelog.\nCheck your internet connection and try again."));
  _retry_btn->show();
}

void show_changelog_dialog(const QString& current_version, QWidget* parent) {
  QWidget* overlay = parent ? kit::_create_blur_overlay(parent) : nullptr;
  {
    // `exec` blocks until the dialog is closed, and the inner scope destroys the dialog before the
    // backdrop is removed.
    ChangelogDialog dlg(current_version, parent);
    dlg.exec();
  }
  kit::_remove_overlay(overlay);
}

}  // namespace vorlix::changelog_dialog
