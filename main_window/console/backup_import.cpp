#include "main_window/console/backup_import.h"

#include <fcntl.h>
#include <sndfile.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cctype>
#include <cmath>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <utility>
#include <vector>

#include "common/data_folder_state.h"
#include "common/json_file.h"
#include "engine/capture/capture.h"
#include "engine/slots/slot_files.h"
#include "engine/slots/slot_write_gate.h"
#include "engine/slots/slots.h"
#include "common/pyformat.h"
#include "main_window/console/backup_archive.h"
#include "platform/registry.h"

namespace vorlix::backup_archive {

namespace {

using json = nlohmann::ordered_json;

detail::Rename& rename_hook() {
  static detail::Rename r;
  return r;
}

detail::SyncObserver& sync_observer() {
  static detail::SyncObserver o;
  return o;
}

void observe(const char* what, const fs::path& p) {
  if (sync_observer()) sync_observer()(what, p);
}

bool swap_rename(const fs::path& from, const fs::path& to) {
  bool moved;
  if (rename_hook()) {
    moved = rename_hook()(from, to);
  } else {
    std::error_code ec;
    fs::rename(from, to, ec);
    moved = !ec;
  }
  if (moved) observe("rename", to);
  return moved;
}

// Flushes a file or a folder to the disk; false with `errno` set when it cannot. A file
// system that cannot flush (EINVAL) has nothing to flush.
bool sync_path(const fs::path& p, bool folder) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return false;
  const int r = ::fsync(fd);
  const int e = errno;
  ::close(fd);
  if (r != 0 && e != EINVAL) {
    errno = e;
    return false;
  }
  observe("sync", p);
  return true;
}

// Writes all of `n` bytes to `fd`; false with `errno` set when it cannot.
bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// A file the import makes for itself (a staged member, the journal): new, never through a
// link, readable by its owner only.
int create_private(const fs::path& p) {
  return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Thrown to refuse the archive or to end a swap; its text is what the user reads.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Kind { Root, Profile, Recording, Gain, Favorite, Metadata, Stats };

struct Item {
  zip_uint64_t index = 0;
  std::string name;
  Kind kind = Kind::Root;
  int profile = 0;
  fs::path rel;  // where it goes, below the data folder
  std::uint64_t size = 0;
  std::string bytes;  // text members, read during the check
  fs::path staged;
};

bool ends_with_wav(const std::string& s) {
  return s.size() >= 4 && common::ascii_lower(std::string_view(s).substr(s.size() - 4)) == ".wav";
}

// The member's kind and profile, or nullopt for a member the import does not take.
std::optional<std::pair<Kind, int>> classify(const std::string& name) {
  if (name == "config.json" || name == "hotkeys.json" || name == "keyboard_layout.json") return {{Kind::Root, 0}};
  if (name == "metadata.json") return {{Kind::Metadata, 0}};
  if (name == "stats.json") return {{Kind::Stats, 0}};
  const std::string head = "profiles/profile_";
  if (name.rfind(head, 0) != 0 || name.size() < head.size() + 2) return std::nullopt;
  const char digit = name[head.size()];
  if (digit < '1' || digit > '9') return std::nullopt;
  const int n = digit - '0';
  const std::string rest = name.substr(head.size() + 1);
  if (rest == ".json") return {{Kind::Profile, n}};
  for (auto [prefix, kind] : {std::pair{"_data/", Kind::Recording}, std::pair{"_favorites/", Kind::Favorite}}) {
    const std::string p = prefix;
    if (rest.rfind(p, 0) == 0 && rest.size() > p.size() && ends_with_wav(rest)) return {{kind, n}};
  }
  // A slot's gain beside its recording; archives without them (older exports) need none.
  const std::string data = "_data/";
  if (rest.rfind(data, 0) == 0 && gain_file_slot(rest.substr(data.size()))) return {{Kind::Gain, n}};
  return std::nullopt;
}

// A name the program keeps as a file in the data folder: a recording or a favorite, a slot's
// gain, a settings file or a profile. A member whose path runs through one would make it a
// folder, and the slot or file could never be written again.
bool kept_as_file(const std::string& part) {
  const std::string lower = common::ascii_lower(part);
  return ends_with_wav(lower) || gain_file_slot(part) ||
         (lower.size() >= 5 && lower.compare(lower.size() - 5, 5, ".json") == 0);
}

bool below_a_kept_file(const fs::path& rel) {
  const fs::path folders = rel.parent_path();
  return std::any_of(folders.begin(), folders.end(), [](const fs::path& part) { return kept_as_file(part.string()); });
}

// A name that could reach outside the data folder is refused rather than rewritten.
bool unsafe_name(const std::string& name) {
  if (name.find('\0') != std::string::npos || name.empty() || name[0] == '/') return true;
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return true;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// The target below the data folder: empty and "." parts dropped, the characters other systems
// refuse in names replaced, trailing dots and spaces stripped.
fs::path target_of(const std::string& name) {
  fs::path rel;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    for (char& c : part)
      if (std::string_view(":<>|\"?*").find(c) != std::string_view::npos) c = '_';
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    if (!part.empty()) rel /= part;
  }
  return rel;
}

// The program writes every recording, favorite and gain file directly in a profile's
// "_data" or "_favorites" folder, and no folder below them: a member deeper than that is
// none of its own, and each folder on its way would cost the plan and the journal a step.
// A name longer than a file system keeps could never be written either.
constexpr std::size_t kMaxNameBytes = 255;     // one part of a path (NAME_MAX)
constexpr std::size_t kMaxMemberNameBytes = 4096;  // a whole member name (PATH_MAX)

bool in_a_profile_folder(const fs::path& rel) { return std::distance(rel.begin(), rel.end()) == 3; }

bool name_too_long(const std::string& name, const fs::path& rel) {
  return name.size() > kMaxMemberNameBytes ||
         std::any_of(rel.begin(), rel.end(), [](const fs::path& part) { return part.native().size() > kMaxNameBytes; });
}

// Whether `s` is UTF-8 text. The journal writes names as JSON text, which has no way to keep
// other bytes: such a name would come back from it as another, and an undo would miss it.
bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    std::uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no text either.
    static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += len;
  }
  return true;
}

// A member's name as a refusal shows it: a long one cut short (at a character's start).
std::string shown_name(const std::string& name) {
  constexpr std::size_t kShown = 160;
  if (name.size() <= kShown) return name;
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut) + "\u2026";
}

bool is_link_member(zip_t* za, zip_uint64_t i) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && ((attr >> 16) & S_IFMT) == S_IFLNK;
}

// Reads member `i` whole or into `out`, stopping at `limit` bytes whatever its header says;
// libzip checks the CRC at the end.
template <class Sink>
void read_member(zip_t* za, const Item& it, std::uint64_t limit, Sink&& sink) {
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen_index(za, it.index, 0), zip_fclose);
  if (!f) throw Refusal(shown_name(it.name) + ": " + zip_error_strerror(zip_get_error(za)));
  std::vector<char> buf(1 << 16);
  std::uint64_t total = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(f.get(), buf.data(), buf.size());
    if (got < 0) throw Refusal(shown_name(it.name) + ": " + zip_error_strerror(zip_file_get_error(f.get())));
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    if (total > limit || total > it.size) throw Refusal(shown_name(it.name) + ": holds more than its header says");
    sink(buf.data(), static_cast<std::size_t>(got));
  }
}

// The most a member of `kind` may hold: what the program writes there.
std::uint64_t size_limit(Kind kind, const ImportLimits& limits) {
  switch (kind) {
    case Kind::Recording:
    case Kind::Favorite: return limits.max_member_bytes;
    case Kind::Gain: return limits.max_gain_bytes;
    case Kind::Metadata:
    case Kind::Stats: return std::min(limits.max_info_bytes, limits.max_text_bytes);
    case Kind::Root:
    case Kind::Profile: break;
  }
  return limits.max_text_bytes;
}

bool held_in_memory(Kind kind) { return kind != Kind::Recording && kind != Kind::Favorite; }

// Logging out or shutting the system down sends SIGTERM (a closed terminal SIGHUP); either
// ends the program at once. While the swap runs they are held: the swap ends, done and
// marked so, or undone, and then the signal takes its usual course. A kill or a power cut
// is left to the journal.
constexpr int kHeldSignals[] = {SIGTERM, SIGHUP};
std::atomic<int> g_held_signal{0};
extern "C" void hold_signal(int sig) { g_held_signal.store(sig); }

class EndSignalsHeld {
 public:
  EndSignalsHeld() {
    g_held_signal.store(0);
    struct sigaction sa {};
    sa.sa_handler = hold_signal;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(kHeldSignals); ++i)
      held_[i] = ::sigaction(kHeldSignals[i], &sa, &previous_[i]) == 0;
  }
  // What was there before is put back, and a signal that came meanwhile is delivered.
  void release() {
    if (released_) return;
    released_ = true;
    for (std::size_t i = 0; i < std::size(kHeldSignals); ++i)
      if (held_[i]) ::sigaction(kHeldSignals[i], &previous_[i], nullptr);
    if (const int sig = g_held_signal.exchange(0)) ::raise(sig);
  }
  ~EndSignalsHeld() { release(); }
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

 private:
  struct sigaction previous_[std::size(kHeldSignals)] {};
  bool held_[std::size(kHeldSignals)] = {};
  bool released_ = false;
};

// How much of a recording is read before it is judged: enough for the header of every sound
// file the slots load, and the chunks that may come before a WAV file's samples.
constexpr std::size_t kClipHeadBytes = 1u << 20;

struct NotAKeptClip {};

// Whether a recording that begins with `head` (of `size` bytes in all) is a sound file the
// slots load: one a sound library reads, and, for a WAV file, whose header gives no more
// than a slot holds (what the program writes never does). Anything else would only take
// the disk.
bool a_kept_clip(const std::string& head, std::uint64_t size) {
  struct Source {
    const std::string& bytes;
    sf_count_t length;
    sf_count_t at = 0;
  } src{head, static_cast<sf_count_t>(size)};
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* u) { return static_cast<Source*>(u)->length; };
  io.seek = [](sf_count_t offset, int whence, void* u) -> sf_count_t {
    auto* s = static_cast<Source*>(u);
    const sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? s->at + offset : s->length + offset;
    if (to < 0 || to > s->length) return -1;
    return s->at = to;
  };
  io.read = [](void* out, sf_count_t n, void* u) -> sf_count_t {
    auto* s = static_cast<Source*>(u);
    const auto have = static_cast<sf_count_t>(s->bytes.size());
    const sf_count_t got = s->at < have ? std::min(n, have - s->at) : 0;
    if (got > 0) std::memcpy(out, s->bytes.data() + s->at, static_cast<std::size_t>(got));
    s->at += got;
    return got;
  };
  io.tell = [](void* u) { return static_cast<Source*>(u)->at; };
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &src);
  if (!sf) return false;
  sf_close(sf);
  const int type = info.format & SF_FORMAT_TYPEMASK;
  if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_RF64) return true;
  namespace eng = vorlix_engine_embeddable;
  return info.samplerate > 0 && static_cast<double>(info.frames) <= eng::MAX_SLOT_SECONDS * info.samplerate &&
         static_cast<double>(info.frames) <= eng::MAX_SLOT_FRAMES;
}

struct Archive {
  zip_t* za = nullptr;
  ~Archive() {
    if (za) zip_discard(za);
  }
};

// The swap is planned whole before anything moves: the folders to create, the files to move
// aside into the rollback folder, the staged files to put in place. The plan is written to a
// journal in the data folder before the first step, so that a process killed halfway can be
// undone at the next start; the journal is marked done once every step has run, and removed
// last, after the staging and rollback folders.
constexpr const char* kJournal = ".import_journal.json";

// What a placed file was when it was staged: a file at the target that still has its size
// and modification time (a rename keeps both) is the one the import put there.
struct Staged {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const Staged&) const = default;
};

std::optional<Staged> staged_as(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return Staged{static_cast<std::uint64_t>(st.st_size),
                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

struct Step {
  enum Op { Folder, Aside, Place } op = Folder;
  fs::path from;  // Aside: the original; Place: the staged file; Folder: the folder
  fs::path to;    // Aside: the kept copy in the rollback folder; Place: the target
  std::optional<Staged> staged;  // Place: the staged file (journals of older versions lack it)
};

// The journal is read back whole at the next start, and a swap it cannot read could not be
// undone: the import refuses to start a swap whose journal would be larger.
constexpr std::uintmax_t kJournalReadLimit = 64u << 20;

detail::FaultPoint& fault_hook() {
  static detail::FaultPoint f;
  return f;
}

std::function<void()>& before_swap_hook() {
  static std::function<void()> f;
  return f;
}

struct FaultCounter {
  int n = 0;
  void operator()() {
    if (fault_hook()) fault_hook()(n);
    ++n;
  }
};

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// Undoes whatever of `steps` has been done, last step first, judged by what is on disk (a
// rename either happened or not). Gives the originals that could not be put back. A placed
// file goes back into staging (and so away with it) only while it is the file the import
// staged (its size and time as the journal recorded them). A journal of an older version
// records neither: a placed recording then goes only when the rollback folder holds the one
// it replaced, so that a journal that only looks like the import's never costs a recording.
// A folder goes only while it is an empty folder, never a file of that name.
std::vector<fs::path> roll_back(const std::vector<Step>& steps, bool from_journal = false) {
  std::vector<fs::path> stuck;
  std::error_code ec;
  std::set<fs::path> replaced_kept;
  for (const Step& st : steps)
    if (st.op == Step::Aside && present(st.to)) replaced_kept.insert(st.from);
  auto may_take_back = [&](const Step& st) {
    const std::optional<Staged> now = staged_as(st.to);
    if (!now) return false;
    if (st.staged) return *now == *st.staged;
    return !from_journal || !ends_with_wav(st.to.filename().string()) || replaced_kept.count(st.to) > 0;
  };
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    switch (it->op) {
      case Step::Place:
        // Done when the staged file has gone and the target is there: back it goes.
        if (!present(it->from) && may_take_back(*it)) fs::rename(it->to, it->from, ec);
        break;
      case Step::Aside:
        if (present(it->to)) {
          if (present(it->from)) {
            stuck.push_back(it->from);
          } else {
            fs::create_directories(it->from.parent_path(), ec);
            fs::rename(it->to, it->from, ec);
            if (ec) stuck.push_back(it->from);
          }
        }
        break;
      case Step::Folder:
        ::rmdir(it->from.c_str());  // only an empty folder, never a file or a link
        break;
    }
  }
  return stuck;
}

// Every folder whose entries `steps` change: the folders of what they move and make, and
// the folders they make.
std::set<fs::path> touched_folders(const std::vector<Step>& steps) {
  std::set<fs::path> out;
  for (const Step& st : steps) {
    out.insert(st.from.parent_path());
    if (st.op == Step::Folder)
      out.insert(st.from);
    else
      out.insert(st.to.parent_path());
  }
  return out;
}

// Flushes the folders `steps` changed, so that their renames are on the disk before the
// journal says what happened; gives the first that could not be flushed.
std::optional<fs::path> sync_folders(const std::vector<Step>& steps) {
  std::optional<fs::path> failed;
  for (const fs::path& folder : touched_folders(steps)) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) continue;
    if (!sync_path(folder, true) && !failed) failed = folder;
  }
  return failed;
}

json journal_json(const fs::path& appdir, const fs::path& staging, const fs::path& rollback,
                  const std::vector<Step>& steps, const std::optional<StatsValues>& stats, bool done) {
  auto rel = [&](const fs::path& p) { return p.lexically_relative(appdir).generic_string(); };
  json j = json::object();
  j["state"] = done ? "done" : "swapping";
  j["staging"] = rel(staging);
  j["rollback"] = rel(rollback);
  json list = json::array();
  for (const Step& st : steps) {
    static const char* names[] = {"folder", "aside", "place"};
    json e = json::object();
    e["op"] = names[st.op];
    e["from"] = rel(st.from);
    if (st.op != Step::Folder) e["to"] = rel(st.to);
    if (st.staged) {
      e["size"] = st.staged->size;
      e["mtime_ns"] = st.staged->mtime_ns;
    }
    list.push_back(std::move(e));
  }
  j["steps"] = std::move(list);
  if (stats) {
    json s = json::object();
    if (stats->uptime) s["LifetimeEngineUptime"] = *stats->uptime;
    if (stats->played) s["TotalPlayed"] = *stats->played;
    if (stats->recorded) s["TotalRecorded"] = *stats->recorded;
    j["stats"] = std::move(s);
  }
  return j;
}

// The journal replaced whole: written to a file of its own beside it, flushed, renamed over
// it and its folder flushed, so that after a power cut it says what it said before or what
// it says now. Refused before the swap begins when the next start could not read it back.
void write_journal(const fs::path& appdir, const json& j) {
  const std::string text = common::dump_settings_style(j);
  if (text.size() > kJournalReadLimit)
    throw Refusal("the backup and the data it replaces hold too many files to import at once");
  static std::atomic<unsigned> counter{0};
  fs::path tmp = appdir / kJournal;
  tmp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1));
  auto fail = [&](const char* what) {
    const std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    return Refusal(std::string("cannot prepare the import: cannot ") + what + " its journal: " + why);
  };
  const int fd = create_private(tmp);
  if (fd < 0) throw Refusal(std::string("cannot prepare the import: cannot write its journal: ") + std::strerror(errno));
  const bool written = write_all(fd, text.data(), text.size());
  const int e = errno;
  ::close(fd);
  errno = e;
  if (!written) throw fail("write");
  if (!sync_path(tmp, false)) throw fail("flush");
  if (::rename(tmp.c_str(), (appdir / kJournal).c_str()) != 0) throw fail("replace");
  observe("journal", appdir / kJournal);
  if (!sync_path(appdir, true))
    throw Refusal(std::string("cannot prepare the import: cannot flush its journal: ") + std::strerror(errno));
}

// Plans the swap against what is on disk, tracking what earlier steps will have changed.
struct Planner {
  fs::path rollback;
  std::vector<Step> steps;
  std::map<fs::path, bool> will_exist;  // paths whose presence a planned step changes
  int kept = 0;

  bool exists(const fs::path& p) const {
    auto it = will_exist.find(p);
    return it != will_exist.end() ? it->second : present(p);
  }

  void folder(const fs::path& p) {
    auto it = will_exist.find(p);
    if (it != will_exist.end() && it->second) return;
    std::error_code ec;
    const auto type = fs::symlink_status(p, ec).type();
    if (type == fs::file_type::directory) return;
    if (type != fs::file_type::not_found) throw Refusal(p.filename().string() + " is not a folder");
    folder(p.parent_path());
    steps.push_back({Step::Folder, p, {}, std::nullopt});
    will_exist[p] = true;
  }

  void aside(const fs::path& p) {
    if (!exists(p)) return;
    std::error_code ec;
    if (fs::symlink_status(p, ec).type() == fs::file_type::directory) throw Refusal(p.filename().string() + " is a folder");
    steps.push_back({Step::Aside, p, rollback / std::to_string(kept++), std::nullopt});
    will_exist[p] = false;
  }

  void place(const fs::path& staged, const fs::path& target) {
    folder(target.parent_path());
    aside(target);
    const std::optional<Staged> made = staged_as(staged);
    if (!made) throw Refusal("cannot stage " + target.filename().string());
    steps.push_back({Step::Place, staged, target, made});
    will_exist[target] = true;
  }
};

// The slots of the folder captures write into while the import runs. What each holds is
// noted when the import begins; once held (each slot's file lock taken, in slot order, as
// long as the swap runs), a slot that holds another recording by the gate's rule is kept:
// its recording and gain are neither moved aside nor replaced.
class CaptureWatch {
 public:
  explicit CaptureWatch(const std::optional<fs::path>& folder) {
    if (!folder) return;
    for (int s = 0; s < 10; ++s) {
      std::error_code ec;
      fs::path dir = fs::weakly_canonical(*folder, ec);
      if (ec) dir = folder->lexically_normal();
      vorlix_engine_embeddable::SlotFiles files(std::move(dir), s);
      const vorlix_engine_embeddable::RecordingVersion seen = vorlix_engine_embeddable::recording_version(files.recording());
      slots_.push_back({std::move(files), seen, false});
    }
  }
  void hold() {
    for (Slot& slot : slots_) {
      locks_.emplace_back(vorlix_engine_embeddable::slot_file_lock(slot.files.slot()));
      slot.kept = !vorlix_engine_embeddable::slot_still_holds(slot.files, slot.seen);
    }
  }
  void release() { locks_.clear(); }
  // Whether `file` is the recording or the gain file of a kept slot.
  bool kept(const fs::path& file) const {
    if (slots_.empty()) return false;
    std::error_code ec;
    fs::path p = fs::weakly_canonical(file, ec);
    if (ec) p = file.lexically_normal();
    return std::any_of(slots_.begin(), slots_.end(), [&](const Slot& slot) {
      return slot.kept && (p == slot.files.recording() || p == slot.files.gain_file());
    });
  }
  std::vector<int> kept_slots() const {
    std::vector<int> out;
    for (const Slot& slot : slots_)
      if (slot.kept) out.push_back(slot.files.slot());
    return out;
  }

 private:
  struct Slot {
    vorlix_engine_embeddable::SlotFiles files;
    vorlix_engine_embeddable::RecordingVersion seen;
    bool kept;
  };
  std::vector<Slot> slots_;
  std::vector<std::unique_lock<std::mutex>> locks_;
};

void run_step(const Step& st) {
  switch (st.op) {
    case Step::Folder:
      if (::mkdir(st.from.c_str(), 0700) != 0) throw Refusal("cannot create " + st.from.filename().string());
      break;
    case Step::Aside:
      if (!swap_rename(st.from, st.to)) throw Refusal("cannot replace " + st.from.filename().string());
      break;
    case Step::Place:
      if (!swap_rename(st.from, st.to)) throw Refusal("cannot write " + st.to.filename().string());
      break;
  }
}

fs::path make_temp_folder(const fs::path& in, const char* stem) {
  std::string tmpl = (in / (std::string(".") + stem + "_XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) throw Refusal(std::string("cannot prepare the import: ") + std::strerror(errno));
  return tmpl;
}

void write_stats(const StatsValues& s) {
  namespace reg = platform::registry;
  try {
    if (s.uptime) reg::set_value(STATS_KEY, "LifetimeEngineUptime", reg::Value::sz(*s.uptime));
    if (s.played) reg::set_value(STATS_KEY, "TotalPlayed", reg::Value::dword(*s.played));
    if (s.recorded) reg::set_value(STATS_KEY, "TotalRecorded", reg::Value::dword(*s.recorded));
  } catch (...) {
  }
}

}  // namespace

std::string backup_date(const std::string& metadata_text) {
  try {
    const json j = common::parse_json_bounded(metadata_text);
    if (!j.is_object() || !j.contains("export_date") || !j["export_date"].is_string()) return "Unknown";
    static const std::regex iso(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.\d{1,6})?)?)?(?:Z|[+-]\d{2}:?\d{2})?$)");
    std::smatch m;
    const std::string text = j["export_date"].get<std::string>();
    if (!std::regex_match(text, m, iso)) return "Unknown";
    const int y = std::stoi(m[1]), mo = std::stoi(m[2]), d = std::stoi(m[3]);
    const int h = m[4].matched ? std::stoi(m[4]) : 0, mi = m[5].matched ? std::stoi(m[5]) : 0;
    const int s = m[6].matched ? std::stoi(m[6]) : 0;
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > days[mo - 1] || (mo == 2 && d == 29 && !leap) || h > 23 ||
        mi > 59 || s > 59)
      return "Unknown";
    return common::strprintf("%02d/%02d/%04d at %02d:%02d", d, mo, y, h, mi);
  } catch (...) {
    return "Unknown";
  }
}

std::optional<StatsValues> convert_stats(const std::string& stats_text) {
  try {
    const json j = common::parse_json_bounded(stats_text);
    if (!j.is_object()) return std::nullopt;
    StatsValues out;
    if (j.contains("LifetimeEngineUptime")) {
      const json& v = j["LifetimeEngineUptime"];
      if (v.is_string())
        out.uptime = v.get<std::string>();
      else if (v.is_number_integer())
        out.uptime = std::to_string(v.get<long long>());
      else if (v.is_number_float())
        out.uptime = common::float_repr(v.get<double>());
      else
        return std::nullopt;
    }
    auto count = [](const json& v) -> std::optional<std::uint32_t> {
      std::optional<long long> n;
      if (v.is_boolean())
        n = v.get<bool>() ? 1 : 0;
      else if (v.is_number_unsigned() || v.is_number_integer())
        n = v.is_number_unsigned() && v.get<unsigned long long>() > std::numeric_limits<std::uint32_t>::max()
                ? std::optional<long long>()
                : std::optional<long long>(v.get<long long>());
      else if (v.is_number_float())
        n = common::trunc_to_int(v.get<double>());
      else if (v.is_string())
        n = common::parse_int(v.get<std::string>());
      if (!n || *n < 0 || *n > static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
      return static_cast<std::uint32_t>(*n);
    };
    for (auto [key, field] : {std::pair{"TotalPlayed", &StatsValues::played},
                              std::pair{"TotalRecorded", &StatsValues::recorded}}) {
      if (!j.contains(key)) continue;
      auto n = count(j[key]);
      if (!n) return std::nullopt;
      out.*field = *n;
    }
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

std::variant<ImportResult, std::string> import_archive(const fs::path& archive, const fs::path& appdir,
                                                       ImportMode mode, const ImportLimits& limits,
                                                       const std::optional<fs::path>& capture_folder) {
  ImportResult result;
  fs::path staging, rollback;
  std::vector<Step> steps;
  bool journalled = false;
  FaultCounter fault;
  std::optional<StatsValues> stats;
  // From the swap to the import's end the folder is no whole state: no store writes it, and
  // every copy read before stays refused after it, unless the swap is undone whole.
  std::optional<common::data_folder::Change> folder_change;
  CaptureWatch watch(capture_folder);
  // From the swap's start; released once it is marked done, or when the import returns
  // after its undo and the removal of the work folders.
  std::optional<EndSignalsHeld> signals_held;
  try {
    // --- Check: nothing changes before the whole archive has passed ---
    Archive a;
    int zerr = 0;
    a.za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!a.za) {
      zip_error_t e;
      zip_error_init_with_code(&e, zerr);
      std::string why = zip_error_strerror(&e);
      zip_error_fini(&e);
      return "the file is not a readable backup (" + why + ")";
    }
    const zip_int64_t count = zip_get_num_entries(a.za, 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_members)
      return "the backup holds more than " + std::to_string(limits.max_members) + " files";
    std::vector<Item> items;
    std::set<fs::path> targets;
    std::uint64_t total = 0, held = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
      zip_stat_t st;
      if (zip_stat_index(a.za, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) return "the backup's file list is damaged";
      std::string name = st.name;
      std::replace(name.begin(), name.end(), '\\', '/');
      const auto kind = classify(name);
      if (!kind) continue;
      if (unsafe_name(name)) return "the backup holds a file outside its folders: " + shown_name(name);
      if (name.size() > kMaxMemberNameBytes) return "the backup holds a file whose name is too long: " + shown_name(name);
      if (!valid_utf8(name)) return "the backup holds a file whose name is not readable text: " + shown_name(name);
      if (is_link_member(a.za, i)) return "the backup holds a link: " + shown_name(name);
      if (!(st.valid & ZIP_STAT_SIZE) || st.size > size_limit(kind->first, limits))
        return "the backup holds a file that is too large: " + shown_name(name);
      total += st.size;
      if (held_in_memory(kind->first)) held += st.size;
      if (total > limits.max_total_bytes || held > limits.max_held_bytes) return "the backup is too large to import";
      Item it;
      it.index = i;
      it.name = name;
      it.kind = kind->first;
      it.profile = kind->second;
      it.size = st.size;
      it.rel = it.kind == Kind::Root      ? fs::path(name)
               : it.kind == Kind::Profile ? fs::path("profiles") / ("profile_" + std::to_string(it.profile) + ".json")
                                          : target_of(name);
      if (below_a_kept_file(it.rel)) return "the backup holds a file below another file: " + shown_name(name);
      if ((it.kind == Kind::Recording || it.kind == Kind::Favorite || it.kind == Kind::Gain) &&
          !in_a_profile_folder(it.rel))
        return "the backup holds a file in a folder the program does not make: " + shown_name(name);
      if (name_too_long(name, it.rel)) return "the backup holds a file whose name is too long: " + shown_name(name);
      // Two names that come to the same file (a slash written either way) would be read
      // twice and counted twice, the last one winning.
      if (!targets.insert(it.rel).second) return "the backup holds the same file twice: " + shown_name(name);
      items.push_back(std::move(it));
    }
    const bool has_content = std::any_of(items.begin(), items.end(), [](const Item& it) {
      return it.kind != Kind::Metadata && it.kind != Kind::Stats;
    });
    if (!has_content) return "the file holds no profiles, recordings or settings of a backup";

    for (Item& it : items) {
      if (!held_in_memory(it.kind)) continue;
      // Counted while read as well: the header's size may lie.
      read_member(a.za, it, size_limit(it.kind, limits), [&it](const char* p, std::size_t n) { it.bytes.append(p, n); });
      if ((it.kind == Kind::Root || it.kind == Kind::Profile) && !common::is_bounded_json_object(it.bytes))
        return it.name + " is not a valid settings file";
      if (it.kind == Kind::Metadata) result.date = backup_date(it.bytes);
      if (it.kind == Kind::Stats && mode == ImportMode::Overwrite) stats = convert_stats(it.bytes);
    }
    // A volume file that is not a gain the program could have written stays out: its
    // recording comes in at the default volume.
    std::erase_if(items, [](const Item& it) {
      return it.kind == Kind::Gain && !vorlix_engine_embeddable::SlotFiles::stored_gain(it.bytes);
    });
    std::error_code ec;
    fs::create_directories(appdir, ec);
    const auto space = fs::space(appdir, ec);
    if (!ec && space.available < total) return "there is not enough free space for the backup";

    // --- Stage: every member extracted (CRC checked) beside the data it will replace ---
    staging = make_temp_folder(appdir, "import_staging");
    rollback = make_temp_folder(appdir, "import_rollback");
    int n = 0;
    for (Item& it : items) {
      if (it.kind == Kind::Metadata || it.kind == Kind::Stats) continue;
      it.staged = staging / std::to_string(n++);
      const bool clip = it.kind == Kind::Recording || it.kind == Kind::Favorite;
      try {
        struct File {
          int fd;
          ~File() {
            if (fd >= 0) ::close(fd);
          }
        } out{create_private(it.staged)};
        const Refusal unwritten("cannot stage " + shown_name(it.name) + " (is the disk full?)");
        if (out.fd < 0) throw unwritten;
        // A recording is judged on its first bytes: one that is no clip the program keeps is
        // read no further.
        std::string head;
        bool judged = !clip;
        auto judge = [&] {
          judged = true;
          if (!a_kept_clip(head, it.size)) throw NotAKeptClip{};
          std::string().swap(head);
        };
        if (it.bytes.empty() && it.size > 0)
          read_member(a.za, it, limits.max_member_bytes, [&](const char* p, std::size_t len) {
            if (!write_all(out.fd, p, len)) throw unwritten;
            if (judged) return;
            head.append(p, std::min(len, kClipHeadBytes - head.size()));
            if (head.size() == kClipHeadBytes) judge();
          });
        else if (!write_all(out.fd, it.bytes.data(), it.bytes.size()))
          throw unwritten;
        if (!judged) judge();
        const int fd = std::exchange(out.fd, -1);
        if (::close(fd) != 0) throw unwritten;
      } catch (const NotAKeptClip&) {
        ++result.skipped;
        fs::remove(it.staged, ec);
        it.staged.clear();
        continue;
      }
      if (clip) {
        SF_INFO info{};
        SNDFILE* sf = sf_open(it.staged.c_str(), SFM_READ, &info);
        if (!sf) {
          ++result.skipped;
          fs::remove(it.staged, ec);
          it.staged.clear();
          continue;
        }
        sf_close(sf);
      }
    }

    // A slot's gain goes in only with the recording it belongs to (never onto one the archive
    // does not replace), and applies only while it is not older than that recording: each one
    // is made newer than every recording staged (the moves keep the times).
    const auto staged_last = fs::file_time_type::clock::now();
    for (Item& it : items) {
      if (it.kind != Kind::Gain || it.staged.empty()) continue;
      const fs::path wav = it.rel.parent_path() / vorlix_engine_embeddable::SlotFiles::name(
                                                      *gain_file_slot(it.rel.filename().string()),
                                                      vorlix_engine_embeddable::SlotFiles::kRecordingEnding);
      const bool with_recording = std::any_of(items.begin(), items.end(), [&](const Item& r) {
        return r.kind == Kind::Recording && !r.staged.empty() && r.rel == wav;
      });
      if (with_recording) {
        fs::last_write_time(it.staged, staged_last, ec);
      } else {
        fs::remove(it.staged, ec);
        it.staged.clear();
      }
    }

    // Every staged file and the work folders on the disk before the journal names them: the
    // undo it allows puts nothing back that a power cut could have lost.
    for (const Item& it : items)
      if (!it.staged.empty() && !sync_path(it.staged, false))
        throw Refusal("cannot stage " + shown_name(it.name) + ": " + std::strerror(errno));
    for (const fs::path& folder : {staging, rollback, appdir})
      if (!sync_path(folder, true)) throw Refusal(std::string("cannot prepare the import: ") + std::strerror(errno));

    // --- Plan the swap, the capture folder's slots held off from here to its end ---
    if (before_swap_hook()) before_swap_hook()();
    watch.hold();
    for (Item& it : items)
      if ((it.kind == Kind::Recording || it.kind == Kind::Gain) && watch.kept(appdir / it.rel)) it.staged.clear();
    Planner plan;
    plan.rollback = rollback;
    const fs::path profiles = appdir / "profiles";
    for (int p = 1; p <= PROFILES_COUNT; ++p)
      for (const char* tail : {"_data", "_favorites"}) {
        const fs::path folder = profiles / ("profile_" + std::to_string(p) + tail);
        plan.folder(folder);
        if (mode != ImportMode::Overwrite || !fs::is_directory(folder, ec)) continue;
        std::vector<fs::path> wavs;
        for (const auto& e : fs::directory_iterator(folder))
          // A file whose name is not text is none the program wrote, and the journal could
          // not name it: it stays where it is.
          if (ends_with_wav(e.path().filename().string()) && !e.is_directory() &&
              valid_utf8(e.path().filename().native()))
            wavs.push_back(e.path());
        std::sort(wavs.begin(), wavs.end());
        for (const auto& w : wavs)
          if (!watch.kept(w)) plan.aside(w);
      }
    for (const Item& it : items) {
      if (it.staged.empty()) continue;
      if (it.kind == Kind::Profile)
        // The store reads its fallback file first; the imported profile must be the one read.
        plan.aside(profiles / ("profile_" + std::to_string(it.profile) + "_new.json"));
      plan.place(it.staged, appdir / it.rel);
      if (it.kind == Kind::Profile) ++result.profiles;
      if (it.kind == Kind::Recording) ++result.recordings;
      if (it.kind == Kind::Favorite) ++result.favorites;
    }
    // A slot's recording that comes in without its gain starts at 100 %: the gain file of the
    // recording it replaces goes aside with that recording.
    for (const Item& it : items) {
      if (it.kind != Kind::Recording || it.staged.empty() || it.rel.extension() != ".wav") continue;
      const fs::path gain =
          it.rel.parent_path() / (it.rel.stem().string() + vorlix_engine_embeddable::SlotFiles::kGainEnding);
      if (!gain_file_slot(gain.filename().string())) continue;
      const bool with_gain = std::any_of(items.begin(), items.end(), [&](const Item& g) {
        return g.kind == Kind::Gain && !g.staged.empty() && g.rel == gain;
      });
      if (!with_gain) plan.aside(appdir / gain);
    }
    steps = std::move(plan.steps);

    // --- Swap, journalled ---
    folder_change.emplace();
    signals_held.emplace();
    fault();
    write_journal(appdir, journal_json(appdir, staging, rollback, steps, stats, false));
    journalled = true;
    for (const Step& st : steps) {
      fault();
      run_step(st);
    }
    // What every step changed is on the disk before the journal says it is done: from then
    // on, the originals in the rollback folder are no longer needed.
    if (const auto unflushed = sync_folders(steps))
      throw Refusal("cannot write " + unflushed->filename().string() + ": " + std::strerror(errno));
    fault();
    write_journal(appdir, journal_json(appdir, staging, rollback, steps, stats, true));
  } catch (const std::exception& e) {
    // Undoing twice is harmless while the staging folder is there, so the journal goes
    // before the work folders, and only once what the undo put back is on the disk.
    const std::vector<fs::path> stuck = roll_back(steps);
    if (folder_change && stuck.empty()) folder_change->undone();
    std::error_code ec;
    if (!stuck.empty()) return std::string(e.what()) + "; files that could not be put back are in " + rollback.string();
    sync_folders(steps);
    if (journalled) {
      fs::remove(appdir / kJournal, ec);
      sync_path(appdir, true);
    }
    if (!staging.empty()) fs::remove_all(staging, ec);
    if (!rollback.empty()) fs::remove_all(rollback, ec);
    return std::string(e.what());
  }
  // Marked done: a signal held meanwhile ends the program now, and the next start finishes.
  if (signals_held) signals_held->release();
  result.kept_captures = watch.kept_slots();
  watch.release();
  // Done: whatever happens from here on, the next start finishes the same way.
  if (stats) {
    fault();
    write_stats(*stats);
    result.stats_restored = true;
  }
  std::error_code ec;
  fault();
  fs::remove_all(staging, ec);
  observe("remove", staging);
  fault();
  fs::remove_all(rollback, ec);
  observe("remove", rollback);
  fault();
  fs::remove(appdir / kJournal, ec);
  return result;
}

namespace {

bool owned_temp_name(const std::string& name, const char* stem) {
  const std::string head = std::string(".") + stem + "_";
  return name.rfind(head, 0) == 0 && name.size() == head.size() + 6;
}

// The journal as the import writes it, read back with every path checked: a journal that
// names anything outside the data folder, or is not of the import's own form, throws (its
// text says why) before a single path of it is used.
struct Journal {
  json j;
  fs::path staging, rollback;
  std::vector<Step> steps;
};

// True when `p` is `folder` itself or lies below it (both given with their links resolved).
bool within(const fs::path& folder, const fs::path& p) {
  auto [a, b] = std::mismatch(folder.begin(), folder.end(), p.begin(), p.end());
  return a == folder.end();
}

// `p` is `folder`/<number>, as the import names what it stages and keeps.
bool numbered_in(const fs::path& folder, const fs::path& p) {
  const std::string name = p.filename().string();
  return p.parent_path() == folder && !name.empty() && name.size() <= 9 &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the import writes `rel` (below the data folder) with a step of kind `op`: it
// places and keeps aside the settings files, profiles and recordings of a backup (and keeps
// aside a profile's pending copy), and makes the profiles folder and the folders below its
// profiles' recording folders.
bool import_writes(const std::string& rel, Step::Op op) {
  if (op == Step::Folder) {
    const fs::path p(rel);
    auto part = p.begin();
    if (part == p.end() || *part != "profiles") return false;
    if (++part == p.end()) return true;
    for (int n = 1; n <= PROFILES_COUNT; ++n)
      for (const char* tail : {"_data", "_favorites"})
        if (*part == "profile_" + std::to_string(n) + tail) return true;
    return false;
  }
  if (const auto kind = classify(rel)) return kind->first != Kind::Metadata && kind->first != Kind::Stats;
  if (op != Step::Aside) return false;
  for (int n = 1; n <= PROFILES_COUNT; ++n)
    if (rel == "profiles/profile_" + std::to_string(n) + "_new.json") return true;
  return false;
}

Journal read_journal(const fs::path& appdir, const fs::path& file) {
  std::string error;
  // Each step is a few lines of about a hundred bytes; the import writes no larger journal.
  const auto text = common::read_file(file, &error, kJournalReadLimit);
  if (!text) throw std::runtime_error(error);
  Journal out;
  out.j = common::parse_json_bounded(*text);
  const json& j = out.j;
  if (!j.is_object()) throw std::runtime_error("it is not a JSON object");
  const auto state = j.find("state");
  if (state == j.end() || (*state != "done" && *state != "swapping")) throw std::runtime_error("its state is unknown");
  const fs::path real = fs::canonical(appdir);
  // A path below the data folder as the import writes it: relative, no "." or "..", and
  // still below the data folder once the links of the folders on its way are resolved
  // (the last part itself is renamed or removed, never followed).
  auto path_of = [&](const json& holder, const char* key) {
    const auto v = holder.find(key);
    if (v == holder.end() || !v->is_string()) throw std::runtime_error(std::string("a \"") + key + "\" is missing");
    const fs::path rel(v->get<std::string>());
    if (rel.empty() || rel.is_absolute() || rel.has_root_name())
      throw std::runtime_error("it names a path outside the data folder: " + rel.string());
    for (const fs::path& part : rel)
      if (part == ".." || part == "." || part.empty())
        throw std::runtime_error("it names a path outside the data folder: " + rel.string());
    const fs::path p = appdir / rel;
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
    if (ec || !within(real, folder)) throw std::runtime_error("it names a path outside the data folder: " + rel.string());
    return p;
  };
  // The work folders are the import's own, directly in the data folder.
  auto work_folder = [&](const char* key, const char* stem) {
    const fs::path p = path_of(j, key);
    const std::string name = j.find(key)->get<std::string>();
    const bool own = owned_temp_name(name, stem) && std::all_of(name.end() - 6, name.end(), [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c)) != 0;
                     });
    if (!own) throw std::runtime_error(std::string("its ") + key + " folder is not one of the import's");
    return p;
  };
  out.staging = work_folder("staging", "import_staging");
  out.rollback = work_folder("rollback", "import_rollback");
  const auto steps = j.find("steps");
  if (steps == j.end() || !steps->is_array()) throw std::runtime_error("its steps are missing");
  for (const json& e : *steps) {
    if (!e.is_object()) throw std::runtime_error("a step is not a JSON object");
    const auto op = e.find("op");
    Step st;
    if (op != e.end() && *op == "folder")
      st.op = Step::Folder;
    else if (op != e.end() && *op == "aside")
      st.op = Step::Aside;
    else if (op != e.end() && *op == "place")
      st.op = Step::Place;
    else
      throw std::runtime_error("a step's \"op\" is missing or unknown");
    st.from = path_of(e, "from");
    if (st.op != Step::Folder) st.to = path_of(e, "to");
    // What a placed file was when staged: both numbers or neither (an older version's).
    const auto size = e.find("size"), mtime = e.find("mtime_ns");
    if (size != e.end() || mtime != e.end()) {
      if (st.op != Step::Place || size == e.end() || mtime == e.end() || !size->is_number_unsigned() ||
          !mtime->is_number_integer())
        throw std::runtime_error("a step's record of its file is not the import's");
      st.staged = Staged{size->get<std::uint64_t>(), mtime->get<std::int64_t>()};
    }
    // What is kept aside goes into the rollback folder, what is placed comes from staging,
    // each under the number the import gave it.
    if ((st.op == Step::Aside && !numbered_in(out.rollback, st.to)) ||
        (st.op == Step::Place && !numbered_in(out.staging, st.from)))
      throw std::runtime_error("a step does not move through the import's work folders");
    // And only what the import writes is moved or made: its settings files, profiles and
    // recordings, and the folders of those.
    const fs::path& target = st.op == Step::Place ? st.to : st.from;
    if (!import_writes(target.lexically_relative(appdir).generic_string(), st.op))
      throw std::runtime_error("a step names a file the import does not write: " +
                               target.lexically_relative(appdir).generic_string());
    out.steps.push_back(std::move(st));
  }
  return out;
}

// A file another write left behind when its process died: "<name>.tmp<pid>_<n>" of a process
// that no longer runs.
bool stale_write_temp(const std::string& name) {
  static const std::regex pattern(R"(^.+\.tmp(\d{1,9})_\d+$)");
  std::smatch m;
  if (!std::regex_match(name, m, pattern)) return false;
  const long pid = std::stol(m[1]);
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::optional<ImportRecovery> recover_interrupted_import(const fs::path& appdir) {
  std::error_code ec;
  std::optional<ImportRecovery> out;
  const fs::path journal = appdir / kJournal;
  if (present(journal)) {
    ImportRecovery r;
    Journal read;
    try {
      read = read_journal(appdir, journal);
    } catch (const std::exception& e) {
      // Nothing can be judged from it: neither what it names nor the work folders (they may
      // hold the user's originals) are touched.
      r.damaged = e.what();
      r.journal_kept = common::keep_aside_as_bad(journal).value_or(journal);
      return r;
    }
    const fs::path& staging = read.staging;
    const fs::path& rollback = read.rollback;
    const std::vector<Step>& steps = read.steps;
    const json& j = read.j;
    r.completed = j.value("state", "") == "done";
    if (r.completed) {
      if (j.contains("stats") && j["stats"].is_object()) {
        const auto stats = convert_stats(j["stats"].dump());
        if (stats) write_stats(*stats);
      }
    } else if (!roll_back(steps, /*from_journal=*/true).empty()) {
      r.trouble = rollback;
    }
    // An undo may run again until the journal has gone (the staging folder is still there
    // then); a finished swap is only cleaned up.
    if (!r.trouble.empty()) {
      // What could be put back is on the disk before the journal is set aside.
      sync_folders(steps);
      common::keep_aside_as_bad(journal);
      sync_path(appdir, true);
    } else if (r.completed) {
      fs::remove_all(staging, ec);
      fs::remove_all(rollback, ec);
      fs::remove(journal, ec);
    } else {
      // What the undo put back is on the disk before the journal that could redo it goes,
      // and the journal gone before the staging folder that the undo would look in.
      sync_folders(steps);
      fs::remove(journal, ec);
      observe("remove", journal);
      sync_path(appdir, true);
      fs::remove_all(staging, ec);
      observe("remove", staging);
      fs::remove_all(rollback, ec);
      observe("remove", rollback);
    }
    out = r;
  }
  // Work folders of an import that died before its journal was written hold no data of the
  // user's, nor do temporary files of writes that never finished.
  std::vector<fs::path> folders{appdir, appdir / "profiles"};
  for (int p = 1; p <= PROFILES_COUNT; ++p)
    for (const char* tail : {"_data", "_favorites"})
      folders.push_back(appdir / "profiles" / ("profile_" + std::to_string(p) + tail));
  for (const fs::path& folder : folders) {
    std::vector<fs::path> gone;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (folder == appdir && (owned_temp_name(name, "import_staging") || owned_temp_name(name, "import_rollback"))) {
        if (!out || out->trouble != it->path()) gone.push_back(it->path());
      } else if (stale_write_temp(name) && !it->is_directory()) {
        gone.push_back(it->path());
      }
    }
    ec.clear();
    for (const auto& p : gone) fs::remove_all(p, ec);
  }
  return out;
}

void detail::set_rename_for_testing(Rename r) { rename_hook() = std::move(r); }
void detail::set_fault_point_for_testing(FaultPoint f) { fault_hook() = std::move(f); }
void detail::set_before_swap_for_testing(std::function<void()> f) { before_swap_hook() = std::move(f); }
void detail::set_sync_observer_for_testing(SyncObserver o) { sync_observer() = std::move(o); }

}  // namespace vorlix::backup_archive
