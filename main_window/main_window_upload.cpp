// Importing an audio file into a slot of any profile: the dropped-file and the chosen-file
// imports, with the checks that refuse what a slot cannot hold before anything is replaced.
//
// A slot recording is only ever replaced whole: a WAV file is copied to a temporary file
// beside the slot and renamed over it, a conversion writes its result the same way. So a
// refused, failed or interrupted import always leaves the old recording as it was.
//
// The reading, checking, converting and copying run on a thread of their own while the
// window's event loop goes on, so a long file never freezes the window.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include "app/main_script.h"
#include "common/private_files.h"
#include "common/qt_text.h"
#include "common/threads.h"
#include "engine/audio_decode.h"
#include "engine/slots/slot_files.h"
#include "engine/slots/slot_write_gate.h"
#include "engine/slots/slots.h"
#include "kit/notice_dialog.h"
#include "kit/notices.h"
#include "main_window/file_work.h"
#include "main_window/main_window.h"
#include "platform/file_attributes.h"

namespace vorlix::vorlix_gui_qt {

using vorlix_engine_embeddable::SlotFiles;

namespace fs = std::filesystem;

namespace {

// Bounds on what an import reads: anything larger would hold the window for a long time
// and could exhaust the memory while it decodes.
constexpr std::uintmax_t MAX_IMPORT_BYTES = vorlix_engine_embeddable::MAX_SLOT_FILE_BYTES;
constexpr int MAX_IMPORT_SECONDS = 600;
constexpr int SLOT_RATE = 48000;

// An import refused by the checks: reported as an upload failure in both imports.
class ImportRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A decoder's failure of the chosen-file import, reported as a conversion failure.
class ConversionFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

QString utf8(const std::string& s) { return QString::fromStdString(s); }

std::string unreadable(const std::string& reason) {
  return std::string(audio_decode::UNREADABLE_TEXT) + "\n\n" + reason;
}

// Where the import writes what the user is not shown (the console).
using Log = std::function<void(const QString&)>;

// A file that no decoder reads, whatever its name: the user is told it is not audio (a
// decoder's own words can name a file that exists as missing); the words go to the console.
std::string not_audio(const std::string& name, const std::string& decoder_words, const Log& log) {
  if (log)
    log(QStringLiteral("[UPLOAD] %1 is not a readable audio file; the decoder said: %2")
            .arg(utf8(name), common::visible_text(utf8(decoder_words))));
  return unreadable("the file is not a readable audio file");
}

std::string too_long(const std::string& name) {
  return name + " is longer than 10 minutes. Only up to 10 minutes of audio can be loaded into a slot.";
}

// An open source file that is known to be a regular file of a size a slot can take.
class SourceFile {
 public:
  // Opens without blocking (a FIFO or a device never makes the window wait) and refuses
  // anything that is not a regular file, and a file over 1 GB.
  SourceFile(const fs::path& path, const std::string& name) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) throw std::runtime_error("Cannot open " + name + ": " + std::strerror(errno));
    if (::fstat(fd_, &st_) != 0) throw std::runtime_error("Cannot read " + name + ": " + std::strerror(errno));
    if (!S_ISREG(st_.st_mode)) {
      throw ImportRefused(name + " is not a file that holds audio (it is a folder or a special file).");
    }
    if (static_cast<std::uintmax_t>(st_.st_size) > MAX_IMPORT_BYTES) {
      throw ImportRefused(name + " is larger than 1 GB, too large to load into a slot.");
    }
  }
  ~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  int fd() const { return fd_; }
  const struct stat& stat() const { return st_; }

 private:
  int fd_ = -1;
  struct stat st_ {};
};

std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// For a plain RIFF WAVE file: the audio data that its header promises lies in the file. A
// header that promises more is a damaged or incomplete file; the reader would silently
// play only what is there. The "unknown length" marks of a streamed file pass.
void check_riff_data_fits(int fd, off_t file_size) {
  unsigned char head[12];
  if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return;
  off_t at = 12;
  for (int chunks = 0; chunks < 64 && at + 8 <= file_size; ++chunks) {
    unsigned char ck[8];
    if (::pread(fd, ck, sizeof ck, at) != static_cast<ssize_t>(sizeof ck)) return;
    const std::uint32_t size = le32(ck + 4);
    if (std::memcmp(ck, "data", 4) == 0) {
      if (size != 0 && size != 0xFFFFFFFFu && at + 8 + static_cast<off_t>(size) > file_size) {
        throw ImportRefused(unreadable("The file is shorter than its header says: it is damaged or incomplete."));
      }
      return;
    }
    at += 8 + static_cast<off_t>(size) + (size & 1u);
  }
}

// Reads the whole WAV file through libsndfile, as the engine will when it loads the slot
// (any rate and sample format it takes, within the decoder's bounds), without keeping the
// audio. False, having read nothing, for a file that libsndfile reads but that is not a WAV
// file (an MP3 file named .wav, for one): it is to be converted.
bool check_wav(const SourceFile& src, const std::string& name, const Log& log) {
  check_riff_data_fits(src.fd(), src.stat().st_size);
  if (::lseek(src.fd(), 0, SEEK_SET) != 0) throw std::runtime_error("Cannot read " + name + ": " + std::strerror(errno));
  SF_INFO info{};
  SNDFILE* f = sf_open_fd(src.fd(), SFM_READ, &info, SF_FALSE);
  if (!f) throw ImportRefused(not_audio(name, sf_strerror(nullptr), log));
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{f};
  const int type = info.format & SF_FORMAT_TYPEMASK;
  if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_RF64) return false;
  if (info.channels <= 0 || info.samplerate <= 0) throw ImportRefused(unreadable("The file holds no audio."));
  try {
    audio_decode::check_format(info.channels, info.samplerate);
  } catch (const audio_decode::FormatRefused& e) {
    throw ImportRefused(e.what());
  }
  if (static_cast<double>(info.frames) > static_cast<double>(MAX_IMPORT_SECONDS) * info.samplerate) {
    throw ImportRefused(too_long(name));
  }
  std::array<float, 1 << 16> buf{};
  const sf_count_t chunk = std::max<sf_count_t>(1, static_cast<sf_count_t>(buf.size()) / info.channels);
  sf_count_t total = 0;
  while (true) {
    const sf_count_t got = sf_readf_float(f, buf.data(), chunk);
    if (got <= 0) break;
    total += got;
  }
  if (sf_error(f) != SF_ERR_NO_ERROR) throw ImportRefused(unreadable(sf_strerror(f)));
  if (total == 0) throw ImportRefused(unreadable("The file holds no audio."));
  return true;
}

// Writes the source's bytes to a temporary file beside `target` with the source's access
// and modification times and its read-only state (no write permission for its owner),
// then renames it over `target`. The copy is the user's only, as every recording is.
void copy_into_slot(const SourceFile& src, const fs::path& target) {
  const common::NewFile made = common::create_unique_file(target.parent_path(), target.filename().string() + ".upload");
  if (made.fd < 0) throw std::runtime_error("Cannot write " + target.string() + ": " + std::strerror(errno));
  const int out = made.fd;
  const fs::path& tmp = made.path;
  std::string err;
  std::array<char, 1 << 16> buf{};
  off_t at = 0;
  while (err.empty()) {
    const ssize_t got = ::pread(src.fd(), buf.data(), buf.size(), at);
    if (got < 0) {
      if (errno == EINTR) continue;
      err = std::string("cannot read the file: ") + std::strerror(errno);
      break;
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got && err.empty();) {
      const ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(got - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) err = std::strerror(w < 0 ? errno : ENOSPC);
      else done += w;
    }
    at += got;
  }
  const struct stat& st = src.stat();
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (err.empty() && ::fsync(out) != 0) err = std::strerror(errno);
  if (err.empty() && ::futimens(out, times) != 0) err = std::strerror(errno);
  if (err.empty() && !(st.st_mode & S_IWUSR)) {
    struct stat now {};
    if (::fstat(out, &now) != 0 || ::fchmod(out, now.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) != 0) {
      err = std::strerror(errno);
    }
  }
  if (::close(out) != 0 && err.empty()) err = std::strerror(errno);
  std::error_code ec;
  if (err.empty()) {
    fs::rename(tmp, target, ec);
    if (ec) err = ec.message();
  }
  if (!err.empty()) {
    fs::remove(tmp, ec);
    throw std::runtime_error("Cannot write " + target.string() + ": " + err);
  }
}

// Writes `source` into `target`: a ".wav" (any letter case) that is a WAV file copied once
// it reads as audio, anything else converted, so that a slot always holds a WAV file.
// ImportRefused for what the checks refuse (a file that is not audio said as such, the
// decoder's words on `log`); with `conversion_errors`, a failure of the conversion itself
// becomes ConversionFailed.
void write_slot(const fs::path& source, const fs::path& target, bool conversion_errors, const Log& log) {
  const std::string name = common::visible_text(source.filename().string());
  SourceFile src(source, name);
  std::string ext = source.filename().extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".wav" && check_wav(src, name, log)) {
    copy_into_slot(src, target);
    return;
  }
  try {
    audio_decode::convert_to_wav(source.string(), target.string(), SLOT_RATE,
                                 static_cast<std::size_t>(MAX_IMPORT_SECONDS) * SLOT_RATE);
  } catch (const audio_decode::TooLongError&) {
    throw ImportRefused(too_long(name));
  } catch (const audio_decode::FormatRefused& e) {
    throw ImportRefused(e.what());
  } catch (const audio_decode::DecodeError& e) {
    // The decoder's text is its standard paragraph, then its reason.
    std::string words = e.what();
    const std::string lead = std::string(audio_decode::UNREADABLE_TEXT) + "\n\n";
    if (words.rfind(lead, 0) == 0) words.erase(0, lead.size());
    const std::string refusal = not_audio(name, words, log);
    if (conversion_errors) throw ConversionFailed(refusal);
    throw ImportRefused(refusal);
  } catch (const std::exception& e) {
    if (conversion_errors) throw ConversionFailed(e.what());
    throw;
  }
}

// write_slot on a thread of its own; the window's event loop runs until it has ended. What
// it throws is thrown here and its console lines are written here, on the GUI thread. One
// piece of file work at a time: another upload (a second drop) or a backup import started
// meanwhile is refused, and so is this one while an import runs.
void write_slot_off_gui(const fs::path& source, const fs::path& target, bool conversion_errors, const Log& log) {
  std::vector<QString> lines;
  const auto write_lines = [&] {
    if (log)
      for (const QString& line : lines) log(line);
  };
  try {
    run_file_work_off_gui(FileWork::Upload, "slot upload", [&] {
      write_slot(source, target, conversion_errors, [&lines](const QString& line) { lines.push_back(line); });
    });
  } catch (...) {
    write_lines();
    throw;
  }
  write_lines();
}

QString file_name_of(const QString& audio_file) {
  return common::visible_text(QString::fromStdString(fs::path(audio_file.toStdString()).filename().string()));
}

QString overwrite_question(int profile_num, int slot_num, bool with_tip) {
  QString text = QStringLiteral("Profile %1, Slot %2 already has a recording.\n\nThis will be overwritten if you continue.\n\n")
                     .arg(profile_num)
                     .arg(slot_num);
  if (with_tip) text += QStringLiteral("💡 Tip: Consider favoriting this slot first to backup the audio.\n\n");
  return text + QStringLiteral("Continue?");
}

QString success_text(const QString& lead, int profile_num, int slot_num, const QString& name) {
  return lead + QStringLiteral("\n\nProfile %1, Slot %2\nFile: %3").arg(profile_num).arg(slot_num).arg(name);
}

// The target slot file, its folder created; a read-only or otherwise protected recording
// there is made replaceable (whether that works is seen when it is replaced). Empty after
// the "Directory Error" notice.
std::optional<fs::path> prepare_target(QWidget* window, int profile_num, int slot_num) {
  try {
    const fs::path dir = MainWindow::get_profiles_directory() / ("profile_" + std::to_string(profile_num) + "_data");
    common::create_private_folders(dir);
    const fs::path target = SlotFiles(dir, slot_num).recording();
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) platform::set_file_attributes_normal(target);
    return target;
  } catch (const std::exception& e) {
    show_critical_dialog(window, QStringLiteral("Directory Error"),
                         QStringLiteral("Failed to prepare directory:\n\n") + utf8(e.what()));
    return std::nullopt;
  }
}

bool target_exists(const fs::path& target) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(target, ec));
}

// The recording `staged` replaces keeps the mode its owner gave it; a read-only upload stays
// read-only. A new one stays the user's only, as it was written.
void keep_replaced_mode(const fs::path& target, const fs::path& staged) {
  struct stat was {}, now {};
  if (::stat(target.c_str(), &was) != 0 || !S_ISREG(was.st_mode) || ::stat(staged.c_str(), &now) != 0) return;
  mode_t mode = was.st_mode & 07777;
  if (!(now.st_mode & S_IWUSR)) mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
  if (::chmod(staged.c_str(), mode) != 0)
    throw std::runtime_error("Cannot write " + target.string() + ": " + std::strerror(errno));
}

// The import of `source` into the slot file `target` of profile `profile_num`: written
// beside it first (write_slot's rules), then put in its place through the slot write gate
// against `seen`, what the slot held when the user chose it: a recording that came in since
// is replaced only when the user says so, and then kept as the slot's backup; the volume
// file of the recording it replaces goes with it. False when the user kept it (nothing
// changed).
bool import_into_slot(QWidget* window, const fs::path& source, const fs::path& target, int profile_num,
                      int slot_num, vorlix_engine_embeddable::RecordingVersion seen, bool conversion_errors,
                      const Log& log) {
  common::create_private_folders(target.parent_path());
  fs::path staged = target;
  staged += ".import" + std::to_string(::getpid());
  struct Cleanup {
    const fs::path& p;
    ~Cleanup() {
      std::error_code ec;
      fs::remove(p, ec);
    }
  } cleanup{staged};
  write_slot_off_gui(source, staged, conversion_errors, log);
  const SlotFiles files(target.parent_path(), slot_num);
  const auto put_in_place = [&](bool over_newer) {
    if (over_newer) vorlix_engine_embeddable::keep_as_backup(files);
    keep_replaced_mode(target, staged);
    std::error_code ec;
    fs::rename(staged, target, ec);
    if (ec) throw std::runtime_error("Cannot write " + target.string() + ": " + ec.message());
    // An uploaded file brings no volume: it plays at 100 %, whatever time it carries.
    files.set_gain_of_new_recording(std::nullopt);
  };
  const auto ask = [&](const vorlix_engine_embeddable::RecordingVersion& was) {
    return popup_kit::replace_newer_recording(window, QStringLiteral("Profile %1, Slot %2").arg(profile_num).arg(slot_num),
                                              !was.stamp);
  };
  return vorlix_engine_embeddable::write_slot_unless_kept(files, seen, put_in_place, ask);
}

}  // namespace

void MainWindow::_upload_audio_file_from_path(const QString& audio_file, int profile_num, int slot_num,
                                              QWidget* parent_dialog) {
  QPointer<QWidget> dialog(parent_dialog);
  const std::optional<fs::path> target = prepare_target(this, profile_num, slot_num);
  if (!target) return;
  const vorlix_engine_embeddable::RecordingVersion seen = vorlix_engine_embeddable::recording_version(*target);
  if (target_exists(*target) &&
      !show_question_dialog(this, QStringLiteral("Slot Already Contains Audio"),
                            overwrite_question(profile_num, slot_num, false))) {
    return;
  }
  const QString name = file_name_of(audio_file);
  try {
    if (!import_into_slot(this, fs::path(audio_file.toStdString()), *target, profile_num, slot_num, seen, false,
                          [this](const QString& line) { console_log(line); }))
      return;
    if (ENGINE_AVAILABLE.load() && engine_running.load()) {
      try {
        reload_engine_slots();
      } catch (...) {
      }
    }
    show_info_dialog(this, QStringLiteral("Upload Complete"),
                     success_text(QStringLiteral("Custom audio uploaded successfully!"), profile_num, slot_num, name));
    if (dialog) {
      QTimer::singleShot(0, dialog, [dialog] {
        if (dialog) dialog->close();
      });
    }
    console_log(QStringLiteral("[UPLOAD] Dropped %1 to Profile %2, Slot %3").arg(name).arg(profile_num).arg(slot_num));
  } catch (const std::exception& e) {
    show_critical_dialog(this, QStringLiteral("Upload Failed"), QStringLiteral("Failed to upload audio:\n\n") + utf8(e.what()));
  }
}

void MainWindow::_upload_audio_file(int profile_num, int slot_num, QWidget* parent_dialog) {
  QPointer<QWidget> dialog(parent_dialog);
  const std::optional<fs::path> target = prepare_target(this, profile_num, slot_num);
  if (!target) return;
  // What the slot holds as the user chooses it; the question and the file picker take time.
  const vorlix_engine_embeddable::RecordingVersion seen = vorlix_engine_embeddable::recording_version(*target);
  if (target_exists(*target) &&
      !show_question_dialog(this, QStringLiteral("Slot Already Contains Audio"),
                            overwrite_question(profile_num, slot_num, true))) {
    return;
  }
  const QString chosen =
      QFileDialog::getOpenFileName(this, QStringLiteral("Select Audio File"), QString(),
                                   QStringLiteral("Audio Files (*.wav *.mp3 *.ogg *.flac *.m4a);;All Files (*.*)"));
  if (chosen.isEmpty()) return;
  const QString name = file_name_of(chosen);
  try {
    if (!import_into_slot(this, fs::path(chosen.toStdString()), *target, profile_num, slot_num, seen, true,
                          [this](const QString& line) { console_log(line); }))
      return;
  } catch (const ConversionFailed& e) {
    const QString ext = common::visible_text(
        QString::fromStdString(fs::path(chosen.toStdString()).filename().extension().string()).toUpper());
    show_critical_dialog(this, QStringLiteral("Conversion Failed"),
                         QStringLiteral("Failed to convert %1 file:\n\n").arg(ext) + utf8(e.what()));
    return;
  } catch (const std::exception& e) {
    show_critical_dialog(this, QStringLiteral("Upload Failed"), QStringLiteral("Failed to upload audio:\n\n") + utf8(e.what()));
    return;
  }
  if (ENGINE_AVAILABLE.load() && engine_running.load()) {
    try {
      reload_engine_slots();
    } catch (...) {
    }
  }
  show_info_dialog(this, QStringLiteral("Upload Complete"),
                   success_text(QStringLiteral("✅ Custom audio uploaded successfully!"), profile_num, slot_num, name));
  if (dialog) dialog->close();
  console_log(QStringLiteral("[UPLOAD] Uploaded %1 to Profile %2, Slot %3").arg(name).arg(profile_num).arg(slot_num));
}

}  // namespace vorlix::vorlix_gui_qt
