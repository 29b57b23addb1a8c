/*
 * Finds the program's own folders, reads text files as strict UTF-8, writes small flag files and
 * cuts a document into numbered sections. load_document tries the folders in order; read_text
 * checks kind and size before the bytes reach decode_text, and the built-in text takes the same
 * decoder, so both sources end up with LF line ends. Flags go the other way, through write_flag
 * into an atomic write. Failures come back as values with a reason, which load_document and
 * mark_legacy_flag print. The folder override for tests is the one state that outlives a call.
 */
#include "dialogs/document_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QStringDecoder>

#include "app/resources.h"
#include "common/json_file.h"
#include "common/print_line.h"

namespace vorlix::document_files {

using common::print_line;

namespace {

// The outer optional says whether an override is set at all; a set override with an empty member
// stands for a folder that can't be found.
std::optional<ProgramFolders>& folders_override() {
  static std::optional<ProgramFolders> folders;
  return folders;
}

// Length of the valid UTF-8 sequence at `i`, or 0. Overlong forms, surrogates and code
// points above U+10FFFF are invalid, as a strict decoder has it.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  // Plain char may be signed: a continuation byte such as 0xA9 would then read as -87 and fail the
  // range tests below.
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  // The lead byte narrows only the second byte's range: E0 80 80 would be an overlong U+0000 and
  // ED A0 80 the surrogate U+D800. ED has to be tested before the E1 to EF range that contains it.
  // C0, C1 and F5 upwards reach the last else.
  if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
  else if (b0 == 0xE0) len = 3, lo = 0xA0;
  else if (b0 == 0xED) len = 3, hi = 0x9F;
  else if (b0 >= 0xE1 && b0 <= 0xEF) len = 3;
  else if (b0 == 0xF0) len = 4, lo = 0x90;
  else if (b0 == 0xF4) len = 4, hi = 0x8F;
  else if (b0 >= 0xF1 && b0 <= 0xF3) len = 4;
  else return 0;
  // A sequence cut off by the end of the input is invalid; this must come before the reads of the
  // following bytes.
  if (i + len > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return len;
}

std::string errno_text(int err) { return std::strerror(err); }

}  // namespace

void set_program_folders_for_testing(std::optional<ProgramFolders> folders) {
  folders_override() = std::move(folders);
}

std::optional<fs::path> executable_folder() {
  if (folders_override()) return folders_override()->executable;
  std::error_code ec;
  // The kernel's link leads to the running binary whatever name it was started by, and the
  // error_code overload reports a failure without throwing.
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

std::optional<fs::path> resource_folder() {
  if (folders_override()) return folders_override()->resources;
  // "/opt/x/." normalises to "/opt/x/", which has no file name, so parent_path then gives
  // "/opt/x". A relative result is refused below because it would depend on the working folder.
  fs::path base = fs::path(vorlix_gui_qt::resource_path(QStringLiteral(".")).toStdString()).lexically_normal();
  if (!base.has_filename()) base = base.parent_path();
  if (base.empty() || !base.is_absolute()) return std::nullopt;
  return base;
}

std::vector<fs::path> program_folders() {
  std::vector<fs::path> dirs;
  if (std::optional<fs::path> exe = executable_folder()) dirs.push_back(*exe);
  if (std::optional<fs::path> res = resource_folder()) dirs.push_back(*res);
  return dirs;
}

std::optional<QString> decode_text(std::string_view bytes, std::string* error) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Checking everything first means the decoder below never has to put replacement characters in.
  // The reported offset counts from behind a dropped mark: "ab" followed by 0xFF gives offset 2
  // with or without one.
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = utf8_sequence(bytes, i);
    if (n == 0) {
      if (error) {
        char what[80];
        std::snprintf(what, sizeof what, "not valid UTF-8 (byte 0x%02X at offset %zu)",
                      static_cast<unsigned char>(bytes[i]), i);
        *error = what;
      }
      return std::nullopt;
    }
    i += n;
  }
  // The decoder keeps a second mark as text: only one is dropped.
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // The pair goes first; replacing lone CRs before it would turn each CR LF into two line ends.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

TextRead read_text(const fs::path& path, std::size_t max_bytes) {
  TextRead r;
  struct stat st {};
  // A missing file, or a path through something that is no folder, leaves `exists` false, and
  // load_document passes over it silently. Any other failure counts as existing, so that its
  // reason gets reported.
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return r;
    r.exists = true;
    r.error = "cannot test " + path.string() + ": " + errno_text(errno);
    return r;
  }
  r.exists = true;
  // Non-blocking, so that a named pipe of that name cannot hold the program up.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    r.error = "cannot open " + path.string() + ": " + errno_text(errno);
    return r;
  }
  std::string bytes;
  // Callers build the reason before this body runs, so close can't overwrite the errno it quotes.
  auto fail = [&](const std::string& why) {
    ::close(fd);
    r.error = why;
    return r;
  };
  // Tests the opened file itself, since the path may have come to name something else after the
  // stat above.
  if (::fstat(fd, &st) != 0) return fail("cannot read " + path.string() + ": " + errno_text(errno));
  if (S_ISDIR(st.st_mode)) return fail("cannot read " + path.string() + ": " + errno_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(path.string() + " is not a regular file");
  char buf[65536];
  // Reading goes on at exactly `max_bytes`, because only a further read tells a file that just
  // fits from one that is too large. A larger file stops the loop at most one buffer past the
  // limit.
  while (bytes.size() <= max_bytes) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot read " + path.string() + ": " + errno_text(errno));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (bytes.size() > max_bytes) {
    r.error = path.string() + " is larger than " + std::to_string(max_bytes) + " bytes";
    return r;
  }
  r.text = decode_text(bytes, &r.error);
  return r;
}

bool write_flag(const fs::path& path, const QString& text, std::string* error) {
  struct stat st {};
  // Both tests are needed: access lets root write even a file of mode 0444, which the owner's
  // permission bit still catches.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      ((st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0)) {
    // The rename of an atomic write would replace a read-only file; keep it as it is.
    if (error) *error = "cannot write " + path.string() + ": " + errno_text(EACCES);
    return false;
  }
  QByteArray utf8 = text.toUtf8();
  return common::write_file_atomic(path, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                                   error);
}

bool legacy_flag_exists(const fs::path& appdir, std::string_view name) {
  std::error_code ec;
  // A test that fails, for instance in a folder that may not be searched, counts as no flag and
  // doesn't throw.
  return fs::exists(appdir / fs::path(std::string(name)), ec);
}

bool mark_legacy_flag(const fs::path& appdir, std::string_view name, std::string_view error_prefix) {
  std::string error;
  if (write_flag(appdir / fs::path(std::string(name)), QStringLiteral("accepted"), &error)) return true;
  print_line(QString::fromUtf8(error_prefix.data(), static_cast<qsizetype>(error_prefix.size())) +
             QString::fromStdString(error));
  return false;
}


QString load_document(const std::vector<fs::path>& folders, std::string_view file_name,
                      std::string_view builtin) {
  const QString name = QString::fromUtf8(file_name.data(), static_cast<qsizetype>(file_name.size()));
  for (const fs::path& folder : folders) {
    TextRead r = read_text(folder / fs::path(std::string(file_name)), MAX_DOCUMENT_BYTES);
    if (!r.exists) continue;
    // An empty but readable file counts as found and gives an empty document, not the built-in
    // one.
    if (r.text) return *r.text;
    print_line(QStringLiteral("Warning: Could not load %1: %2").arg(name, QString::fromStdString(r.error)));
  }
  return decode_text(builtin).value_or(QString());
}

SplitDocument split_sections(const QString& text) {
  // White space must follow the dot, so "3. Term" is a heading and "1.2 Scope" is not. The match
  // runs on the trimmed line, so an indented heading counts too.
  static const QRegularExpression heading(QStringLiteral("^(\\d+)\\.\\s+(.+)$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  SplitDocument doc;
  QStringList intro;
  std::optional<Section> current;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    QRegularExpressionMatch m = heading.match(trimmed);
    if (m.hasMatch()) {
      // A section is stored only when the next heading or the end of the text closes it. "Hi\n\n1.
      // Scope\nx\n" gives the intro "Hi" and one section whose content is "x" and an empty line.
      if (current) doc.sections.append(*current);
      current = Section{m.captured(1), m.captured(2), {}};
    } else if (current) {
      current->content.append(line);
    } else if (!trimmed.isEmpty()) {
      intro.append(line);
    }
  }
  if (current) doc.sections.append(*current);
  doc.intro = intro.join(QLatin1Char('\n'));
  return doc;
}

}  // namespace vorlix::document_files
