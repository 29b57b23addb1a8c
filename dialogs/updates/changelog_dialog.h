// Release notes: the small line markup they are written in (a "**Section:**" header line opens
// a section, the lines under it are its items), its parser and renderer, the version order
// and the section palette; and the changelog viewer, which fetches the update manifest itself
// (or, in a build without an update address, reads the changelog file that comes with the
// program) and shows the notes of the installed version and of the newest others.
//
// The parser, the item formatter and the version key are pure and run on any thread; the
// renderer and the viewer run on the GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include "app/palette.h"
#include "dialogs/updates/auto_updater.h"
#include "kit/popup_kit.h"

class QLabel;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace vorlix::changelog_dialog {

// --- Palette and texts ---

struct PaletteEntry {
  const char* color;   // the section's solid colour
  const char* border;  // its translucent variant
};

namespace detail {
inline constexpr PaletteEntry GREEN{vorlix_gui_qt::ACCENT_GREEN, "rgba(57,255,20,0.16)"};
inline constexpr PaletteEntry BLUE{"#6ea8ff", "rgba(100,150,255,0.18)"};
inline constexpr PaletteEntry RED{"#ff6b6b", "rgba(255,100,100,0.18)"};
inline constexpr PaletteEntry AMBER{"#ffb800", "rgba(255,184,0,0.18)"};
inline constexpr PaletteEntry PURPLE{"#b48cff", "rgba(180,140,255,0.18)"};
}  // namespace detail

// Section word (lower case) to its colours.
inline constexpr std::pair<const char*, PaletteEntry> SECTION_COLORS[] = {
    {"added", detail::GREEN},   {"new", detail::GREEN},       {"changed", detail::BLUE},
    {"improved", detail::BLUE}, {"updated", detail::BLUE},    {"fixed", detail::RED},
    {"bug fixes", detail::RED}, {"removed", detail::AMBER},   {"deprecated", detail::AMBER},
    {"security", detail::PURPLE},
};

// The colours of a section name: looked up in lower case, as written otherwise; green for
// any name the table lacks, the empty name included.
const PaletteEntry& section_palette(const QString& name);

inline constexpr char TEXT_PRIMARY[] = "#ececec";
inline constexpr char TEXT_SECONDARY[] = "#8a8e8a";

// The version buttons' style sheet (checkable pills).
extern const QString _PILL_QSS;

// --- Markup ---

struct Section {
  QString name;  // empty for the items before the first header, or a header that reduces to nothing
  QStringList items;
  bool operator==(const Section&) const = default;
};

// The sections of `text` in order; empty exactly when the text has no non-blank line.
// Backslash-n pairs count as line breaks; every non-blank line ends up somewhere.
std::vector<Section> _parse_changelog(const QString& text);

// One item as label rich text: escaped first (so typed markup shows as text), "**bold**"
// spans in white bold, else a short "Lead-in: rest" with the lead-in in white bold.
QString _item_html(const QString& item);

// Appends one block per section of `changelog_text` to `parent_layout` (or the label "No
// changelog available for this version." when there is none). Neither clears the layout nor
// adds a stretch. Items beyond MAX_RENDERED_ITEMS, and sections beyond MAX_RENDERED_SECTIONS
// (an empty one counted as one), are counted in a closing "+ N more not shown" line instead
// of being drawn, so no entry can stall the GUI thread.
inline constexpr qsizetype MAX_RENDERED_ITEMS = 120;
inline constexpr qsizetype MAX_RENDERED_SECTIONS = 40;
// The summary row above the notes shows a chip for at most this many named sections (more
// would not fit its width).
inline constexpr qsizetype MAX_SUMMARY_CHIPS = 6;
void _render_changelog(QVBoxLayout* parent_layout, const QString& changelog_text);

// The sort key of a version text: its dotted numbers, or the single 0 when any piece is no
// whole number (so such versions sort with the oldest).
std::vector<auto_updater::VersionNumber> _version_key(const QString& v);

// A file that comes with the program.
QString resource_path(const QString& rel);

// --- Viewer ---

// Version text to changelog text, in the manifest's order.
using Changelogs = std::vector<std::pair<QString, QString>>;

// The manifest's `changelogs` when the record is an object holding an object there (a value
// that is not text reads as an empty entry); nothing otherwise.
std::optional<Changelogs> changelogs_of(const std::optional<nlohmann::ordered_json>& manifest);

// The releases of a changelog file in the program's own format: each a heading line
// "## VERSION (YYYY-MM-DD)" (the date optional) followed by its notes in the markup above,
// up to the next such heading; text before the first heading is the file's preamble. Version
// to notes in the file's order; nothing when the text has no release heading.
std::optional<Changelogs> changelogs_of_file_text(const QString& text);

// The changelog file that comes with the program: the one installed beside it
// (<prefix>/share/doc/vorlix/CHANGELOG.md), or for a program run from its build (or a
// self-contained folder) the one beside its resources folder. Empty when there is none.
QString bundled_changelog_path();

// bundled_changelog_path() read and parsed as a manifest holding only `changelogs`; nothing
// when there is no such file or it cannot be read or holds no release. Reads the disk: call
// it off the GUI thread.
std::optional<nlohmann::ordered_json> read_bundled_changelog();

namespace detail {

// Carries the fetch thread's result to the GUI thread.
class Signals : public QObject {
  Q_OBJECT

 signals:
  void loaded(const vorlix::changelog_dialog::Changelogs& changelogs);
  void failed();
};

// The dialog's height for a screen's available height: 680 when it cannot be read.
int dialog_height(std::optional<int> available_height);

}  // namespace detail

class ChangelogDialog : public popup_kit::SheetDialog {
  Q_OBJECT

 public:
  // Runs on the fetch thread; the manifest or nothing.
  using Fetch = std::function<std::optional<nlohmann::ordered_json>()>;

  // Where the notes come from: the update manifest over the network, or the changelog file
  // that comes with the program. Only the first blames the network when it fails.
  enum class Source { network, bundled };

  // Builds the viewer and starts the first fetch; the caller runs `exec`. `fetch` empty: the
  // update manifest from its address, or the bundled changelog when the build has no update
  // address (then `source` is taken as bundled).
  explicit ChangelogDialog(const QString& current_version, QWidget* parent = nullptr, Fetch fetch = {},
                           Source source = Source::network);
  ~ChangelogDialog() override;

  const QString current_version;
  const Source source;
  Changelogs _changelogs;
  std::vector<std::pair<QString, QPushButton*>> _pills;  // in display order
  QVBoxLayout* _root = nullptr;
  QLabel* _ver_lbl = nullptr;
  QWidget* _sum_wrap = nullptr;
  QHBoxLayout* _sum_row = nullptr;
  QWidget* _pill_wrap = nullptr;
  QHBoxLayout* _pill_row = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _body = nullptr;
  QVBoxLayout* _body_layout = nullptr;
  QPushButton* _retry_btn = nullptr;

  void _build();
  void _fetch();
  void _retry();
  void _clear_body();
  void _show_message(const QString& text);
  void _set_summary(const QString& text);
  void _build_pills();
  void _select(const QString& version);
  void _on_loaded(const Changelogs& changelogs);
  void _on_failed();

 private:
  Fetch fetch_;
  // Shared with every fetch thread until it has emitted; deleted on the GUI thread.
  std::shared_ptr<detail::Signals> _sig;
};

// Lays the backdrop over `parent` (when given), runs the viewer modally, removes the backdrop.
void show_changelog_dialog(const QString& current_version, QWidget* parent = nullptr);

}  // namespace vorlix::changelog_dialog
