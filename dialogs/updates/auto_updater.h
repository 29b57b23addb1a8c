// The update service: reads the update manifest, compares version texts, downloads a new
// version's package and proves it is the one the manifest names, then hands the verified
// package to the desktop. Nothing here shows anything; the diagnostics go to standard output
// with the tag "[UPDATER] ".
//
// fetch_version_info and download_installer block for the whole HTTP transfer: call them on
// a worker thread (the start-up and manual update checks, the changelog viewer's fetch, the
// update sheet's download), never on the GUI thread. Each call makes its own network manager
// and event loop on the calling thread, so calls on several threads may overlap.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include "common/threads.h"

namespace vorlix::auto_updater {

// The manifest's address, a build setting (VORLIX_VERSION_URL, web_addresses); "" when the
// build names none, and then no check is made or offered.
QString VERSION_URL();
// The user agent of every request of this module.
inline constexpr char USER_AGENT[] = "Vorlix-Updater";
// The largest manifest read: a longer body is a failure.
inline constexpr std::int64_t MAX_MANIFEST_BYTES = 1 << 20;
// Longest wait for data (also for the connection) of a manifest fetch and of a download.
inline constexpr int MANIFEST_WAIT_MS = 8000;
inline constexpr int DOWNLOAD_WAIT_MS = 60000;
inline constexpr std::int64_t CHUNK_BYTES = 65536;
inline constexpr std::int64_t HASH_BLOCK_BYTES = 1 << 20;

// --- The manifest ---

struct FetchOptions {
  QString url = VERSION_URL();
  int wait_ms = MANIFEST_WAIT_MS;
};

// The manifest's top-level object, keys in the order of the file; nothing when the fetch
// failed in any way (network, TLS, a status outside 200..299, a body over 1 MiB, one that is
// not strict UTF-8 or starts with a byte-order mark, not JSON, or JSON that is no object),
// after the line "[UPDATER] Failed to fetch version info: <reason>". Blocking, any thread but
// the GUI thread.
std::optional<nlohmann::ordered_json> fetch_version_info(const FetchOptions& opts = {});

// True when `latest` is a newer dotted version than `current`: both read as lists of whole
// numbers (blanks around a piece and a sign allowed), the shorter padded with zeros, then
// compared in order. A piece that is no whole number (a "v" prefix, "-beta", an empty piece)
// gives false, as does a JSON value that is not a string. Never throws.
bool compare_versions(const QString& current, const QString& latest);
bool compare_versions(const nlohmann::ordered_json& current, const nlohmann::ordered_json& latest);

// A whole number of any size read from one piece of a version text, ordered by value.
struct VersionNumber {
  bool negative = false;
  std::string digits;  // decimal, no leading zeros; "0" for zero (never negative)

  std::strong_ordering operator<=>(const VersionNumber& other) const;
  bool operator==(const VersionNumber& other) const = default;
};

// `text` trimmed and split at every "." into numbers; nothing when a piece is not a whole
// decimal number. Shared by the version comparison and the changelog's version order.
std::optional<std::vector<VersionNumber>> parse_version(const QString& text);

// --- The download ---

// The folder the downloads go to, $XDG_CACHE_HOME/Vorlix/updates, made (mode 0700) when it
// is missing. Throws std::runtime_error when it cannot be made or is not a private folder of
// this user (a link, another owner).
std::filesystem::path updates_dir();

// One download attempt and the reason it failed. Each download thread uses its own object,
// so overlapping downloads never mix their reasons.
class InstallerDownloader {
 public:
  using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

  // Empty before the first attempt and after a successful one; else one of the texts below,
  // or the marker "cancelled".
  QString LAST_ERROR;
  int wait_ms = DOWNLOAD_WAIT_MS;

  // Downloads `download_url` (https only) into the updates folder as
  // "Vorlix_Update_<12 hex digits><ext>" through a ".part" file, checks the length against
  // Content-Length and the SHA-256 against `expected_sha256` (trimmed, any case; empty never
  // matches), and returns the verified file's path. On failure or cancellation nothing is
  // left behind and LAST_ERROR holds the reason. `progress` is called on this thread after
  // each chunk when the server announced a size; `cancel_event` is tested before each chunk.
  // Blocking, any thread but the GUI thread.
  std::optional<std::filesystem::path> download_installer(const QString& download_url, const Progress& progress = {},
                                                          const QString& expected_sha256 = {},
                                                          const common::Event* cancel_event = nullptr);
};

inline constexpr char ERR_NOT_SECURE[] = "The download link isn't secure, so it was refused.";
inline constexpr char ERR_CANCELLED[] = "cancelled";
inline constexpr char ERR_CUT_SHORT[] = "The download was cut short. Please try again.";
inline constexpr char ERR_HASH[] = "The downloaded file failed its safety check, so it was deleted. Please try again.";
inline constexpr char ERR_GENERIC[] = "Couldn't download the update. Check your internet connection and try again.";

// The extension the package keeps: ".deb", ".rpm", ".tar.gz" or ".AppImage" when the file name
// of the address's path ends so (any letter case), else ".bin".
QString package_extension(const QString& download_url);

// What became of a package handed to the desktop.
struct PackageHandOff {
  bool started = false;  // a program took the package and did not give up at once
  QString program;       // the name of the program the desktop opens such packages with
  QString failure;       // when not started: what the user can do instead
};

// The package's type as the desktop names it ("application/vnd.debian.binary-package" for a
// ".deb"), by the extension the download gave it.
QString package_mime_type(const std::filesystem::path& package);

// Hands a verified package from the updates folder to the program the desktop installs such
// packages with: its default program for the package's type (xdg-mime), started from its
// desktop entry with the package's path as an argument, never through a shell, never with
// elevated rights, and never making the package itself executable. The program counts as
// started when it is still running `watch_ms` after its start, or ended by then with success;
// a type with no program, a program that cannot be started or one that gives up at once gives
// `failure` with the steps the user can take instead. A path outside the updates folder, or
// one that is not a plain file, is refused. Blocking for up to `watch_ms` plus the lookup:
// a worker thread, never the GUI thread.
PackageHandOff launch_installer(const std::filesystem::path& installer_path, int watch_ms = 2000);

// Replaces the hand-over to the desktop for launch_installer (tests): called with the path
// that passed the checks. Empty restores the desktop.
void set_installer_opener_for_testing(std::function<PackageHandOff(const QString& local_path)> opener);

namespace detail {
// Writes one line to standard output as a whole, flushed, as visible text.
void log_line(const QString& line);

// The program and its arguments from a desktop entry's Exec value with the package's path
// for the file codes (shown here for the tests); nothing for a value that breaks the rules.
std::optional<QStringList> exec_arguments(const QString& exec, const QString& file, const QString& name,
                                          const QString& icon, const QString& entry_file);
}  // namespace detail

}  // namespace vorlix::auto_updater
