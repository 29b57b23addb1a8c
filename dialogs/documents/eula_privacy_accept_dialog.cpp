/*
 * Decides whether the user's recorded acceptance still fits the current documents, and records a
 * new one. Both directions start from current_versions, which loads the two texts and takes a
 * version number from their first lines. check_agreements_accepted compares these with the
 * contents of the two flag files, while mark_agreements_accepted writes them there, so a changed
 * version number in a document makes the check fail until the user accepts again.
 */
#include "dialogs/documents/eula_privacy_accept_dialog.h"

#include <string>

#include <QRegularExpression>

#include "common/print_line.h"
#include "dialogs/document_files.h"
#include "dialogs/documents/document_view.h"
#include "dialogs/documents/eula_dialog.h"
#include "dialogs/documents/privacy_policy_dialog.h"

namespace vorlix::eula_privacy_accept_dialog {

namespace fs = std::filesystem;

namespace {

constexpr int VERSION_LINES = 6;

bool is_line_break(QChar c) {
  switch (c.unicode()) {
    case '\n': case '\r': case 0x0B: case 0x0C: case 0x1C: case 0x1D: case 0x1E:
    case 0x85: case 0x2028: case 0x2029:
      return true;
    default:
      return false;
  }
}

// The first `count` lines of `text`, split at every line boundary (CR LF counts as one).
QStringList first_lines(const QString& text, int count) {
  // With "a\r\nb", the break at index 1 ends line "a", the line feed at 2 is skipped and the next
  // line starts at 3. The remainder "b" is added after the loop; a text that ends in a break gets
  // no empty last line.
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size() && lines.size() < count; ++i) {
    if (!is_line_break(text[i])) continue;
    lines.append(text.mid(start, i - start));
    if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  if (lines.size() < count && start < text.size()) lines.append(text.mid(start));
  return lines;
}

QString flag_name(const fs::path& flag) { return QString::fromStdString(flag.filename().string()); }

bool write_version_flag(const fs::path& flag, const std::optional<QString>& version) {
  std::string error;
  if (document_files::write_flag(flag, version.value_or(QStringLiteral("accepted")), &error)) return true;
  common::print_line(QStringLiteral("[EULA] Error saving acceptance flags: ") + QString::fromStdString(error));
  return false;
}

}  // namespace

fs::path resource_path(const fs::path& rel) { return document_files::resource_file(rel); }

std::vector<fs::path> _search_dirs() {
  std::vector<fs::path> dirs;
  return document_files::program_folders();
}

std::optional<QString> _read_text_file(std::string_view name) {
  for (const fs::path& dir : _search_dirs()) {
    document_files::TextRead r =
        document_files::read_text(dir / fs::path(std::string(name)), document_files::MAX_DOCUMENT_BYTES);
    if (r.text) return r.text;
  }
  return std::nullopt;
}

QString _get_eula_text() {
  std::optional<QString> text = _read_text_file(EULA_FILE);
  if (text && !text->isEmpty()) return *text;
  return eula_dialog::get_eula_text();
}

QString _get_privacy_text() {
  std::optional<QString> text = _read_text_file(PRIVACY_FILE);
  if (text && !text->isEmpty()) return *text;
  return privacy_policy_dialog::get_privacy_policy_text();
}

// The match is case-sensitive and needs white space before the digits: "Version 1.2.0" gives
// "1.2.0", while "version 1.2" and "Version: 1.2" give nothing. The first matching line wins.
std::optional<QString> _doc_version(const std::optional<QString>& text) {
  static const QRegularExpression version(QStringLiteral("Version\\s+(\\d+(?:\\.\\d+)*)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  for (const QString& line : first_lines(text.value_or(QString()), VERSION_LINES)) {
    QRegularExpressionMatch m = version.match(line);
    if (m.hasMatch()) return m.captured(1);
  }
  return std::nullopt;
}

// A failure in either document drops both versions; the flags are then tested just for existence.
std::pair<std::optional<QString>, std::optional<QString>> current_versions() {
  try {
    std::optional<QString> eula = _doc_version(_get_eula_text());
    std::optional<QString> privacy = _doc_version(_get_privacy_text());
    return {eula, privacy};
  } catch (...) {
    return {std::nullopt, std::nullopt};
  }
}

bool _flag_matches(const fs::path& flag, const std::optional<QString>& current) {
  std::error_code ec;
  if (!fs::exists(flag, ec)) {
    common::print_line(QStringLiteral("[EULA] %1: not found in %2")
                                   .arg(flag_name(flag), QString::fromStdString(flag.parent_path().string())));
    return false;
  }
  // A document without a version has nothing to compare, so the existence of the flag is enough.
  if (!current) return true;
  document_files::TextRead r = document_files::read_text(flag, document_files::MAX_FLAG_BYTES);
  if (!r.text) return false;
  const QString stored = r.text->trimmed();
  // This compares text, not numbers: a stored "1.2" does not match a current "1.2.0", and a newer
  // stored version fails just like an older one.
  if (stored != *current) {
    common::print_line(QStringLiteral("[EULA] %1: saved version '%2' does not match current '%3'")
                                   .arg(flag_name(flag), stored, *current));
    return false;
  }
  return true;
}

bool check_agreements_accepted(const fs::path& appdir) {
  auto [eula, privacy] = current_versions();
  if (!_flag_matches(appdir / ".eula_accepted", eula)) return false;
  return _flag_matches(appdir / ".privacy_accepted", privacy);
}

bool mark_agreements_accepted(const fs::path& appdir) {
  // A document without a version gets "accepted" in its flag. Once that document states "Version
  // 1.0", the stored word no longer matches and the user is asked again.
  auto [eula, privacy] = current_versions();
  // The && stops at the first failure: if the agreement's flag can't be written, the policy's flag
  // is not attempted.
  return write_version_flag(appdir / ".eula_accepted", eula) &&
         write_version_flag(appdir / ".privacy_accepted", privacy);
}

}  // namespace vorlix::eula_privacy_accept_dialog
