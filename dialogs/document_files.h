// What the agreement viewers and the agreement check share: where the program's folders are,
// how a document or flag file is read and written, and how a document splits into sections.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>

namespace vorlix::document_files {

namespace fs = std::filesystem;

inline constexpr std::string_view EULA_FILE_NAME = "End-User License Agreement (EULA).txt";
inline constexpr std::string_view PRIVACY_FILE_NAME = "Privacy Policy.txt";

// A document file larger than this is not read.
inline constexpr std::size_t MAX_DOCUMENT_BYTES = 1024 * 1024;
// A flag file holds a version or "accepted"; anything longer is not a flag of ours.
inline constexpr std::size_t MAX_FLAG_BYTES = 64;

// The folder of the running executable, links resolved; nullopt when it can't be found.
std::optional<fs::path> executable_folder();
// The folder that holds the program's shipped resources; nullopt when the program has none.
std::optional<fs::path> resource_folder();

// Replaces the executable and resource folders for tests; nullopt restores the real ones.
struct ProgramFolders {
  std::optional<fs::path> executable;
  std::optional<fs::path> resources;
};
void set_program_folders_for_testing(std::optional<ProgramFolders> folders);

// The folders the program's own documents are looked for in, in order: the executable's
// folder and the resource folder; a folder that can't be found is left out. Never the working
// folder, nor the folder of the name the program was started by: a document found there
// would be anyone's.
std::vector<fs::path> program_folders();

// Result of reading a text file that may be absent.
struct TextRead {
  bool exists = false;          // something exists at the path (or testing it failed)
  std::optional<QString> text;  // the text, when it was read and decoded
  std::string error;            // why it could not be read, when it exists but `text` is empty
};

// Reads a file whole as strict UTF-8 (any invalid sequence fails the read), drops one leading
// byte-order mark and turns CR LF and lone CR into LF. A file above `max_bytes`, a folder or
// anything but a regular file fails the read.
TextRead read_text(const fs::path& path, std::size_t max_bytes);

// Decodes bytes as strict UTF-8 with the same byte-order-mark and line-end rules; nullopt
// (with the reason in `error`) when they are not valid UTF-8.
std::optional<QString> decode_text(std::string_view bytes, std::string* error = nullptr);

// Writes `text` (UTF-8, no byte-order mark) over `path` atomically. An existing file that is
// not writable (no write permission for its owner, or none for us) is a failure, as is a
// missing folder: the folder is not created.
bool write_flag(const fs::path& path, const QString& text, std::string* error);

// The legacy acceptance flags of the viewers: whether anything named `name` exists in
// `appdir`, and writing "accepted" there (on failure `error_prefix` and the reason go to
// standard output and the result is false).
bool legacy_flag_exists(const fs::path& appdir, std::string_view name);
bool mark_legacy_flag(const fs::path& appdir, std::string_view name, std::string_view error_prefix);

// The first document file found in `folders` (`file_name` in each, in order). A file that
// exists but can't be read writes "Warning: Could not load <file name>: <reason>" and the
// search goes on; no readable file gives `builtin`.
QString load_document(const std::vector<fs::path>& folders, std::string_view file_name,
                      std::string_view builtin);

// One numbered section of a document.
struct Section {
  QString number;       // the heading's digits as written
  QString title;        // the heading's title, trimmed
  QStringList content;  // every line after the heading up to the next one, unchanged
};

// A document split at its numbered headings.
struct SplitDocument {
  QString intro;  // the non-blank lines before the first heading, joined with LF
  QList<Section> sections;
};

SplitDocument split_sections(const QString& text);

}  // namespace vorlix::document_files
