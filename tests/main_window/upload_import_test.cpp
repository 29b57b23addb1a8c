// Importing a file into a slot and deleting a profile's recordings, on real files in the
// private data folder: what lands in the slot, what is refused with the old recording
// intact, the questions (answered from the event loop) and the notices and lines.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "app/main_script.h"
#include "app/support/files.h"
#include "engine/vorlix_engine_embeddable.h"
#include "kit/notice_dialog.h"
#include "kit/support/modal.h"
#include "main_window/controls/animated_profile_button.h"
#include "main_window/main_window.h"
#include "main_window/support/save_dialog.h"
#include "platform/app_data_dir.h"
#include "app/support/test_scope.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::popup_kit::NoticeDialog;
using vorlix::testing::answer_next_modal;
using vorlix::testing::slurp;
namespace fs = std::filesystem;

namespace {

// A sine of `seconds` at `rate` in every channel.
void write_audio(const fs::path& p, int format, int rate, int channels, double seconds, double freq = 440.0) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> buf(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      buf[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          static_cast<float>(0.5 * std::sin(2 * M_PI * freq * static_cast<double>(i) / rate));
  sf_writef_float(f, buf.data(), static_cast<sf_count_t>(frames));
  sf_close(f);
}

constexpr int WAV16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int MP3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

std::string le32(std::uint32_t v) {
  return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff), static_cast<char>(v >> 16 & 0xff),
          static_cast<char>(v >> 24 & 0xff)};
}

std::string le16(std::uint32_t v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff)}; }

// A 16-bit WAV header (mono at 8 kHz unless told) that promises `data_bytes` of audio.
std::string wav_header(std::uint32_t data_bytes, std::uint32_t channels = 1, std::uint32_t rate = 8000) {
  std::string h = "RIFF" + le32(36 + data_bytes) + "WAVEfmt " + le32(16) + le16(1) + le16(channels);
  h += le32(rate) + le32(rate * 2 * channels) + le16(2 * channels) + le16(16);
  return h + "data" + le32(data_bytes);
}

SF_INFO info_of(const fs::path& p) {
  SF_INFO info{};
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
  if (f) sf_close(f);
  return info;
}

struct Notice {
  QString title;
  QString text;  // every label, joined by "|"
};

class Upload : public ::testing::Test {
 public:
  void SetUp() override {
    data = *vorlix::platform::app_data_dir();
    std::error_code ec;
    fs::remove_all(data / "profiles", ec);
    src = data / "src";
    fs::remove_all(src, ec);
    fs::create_directories(src);
    w = std::make_unique<MainWindow>();
    MainWindowTestAccess::console(*w) = new QPlainTextEdit(w.get());
    MainWindowTestAccess::reload_engine_slots(*w) = [this] { ++reloads; };
    w->current_profile = 2;
    lines();
    MainWindowTestAccess::console(*w)->clear();
  }
  void TearDown() override {
    for (QDialog* d : std::vector<QDialog*>(detail::OPEN_POPUPS())) d->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    detail::OPEN_POPUPS().clear();
    ENGINE_AVAILABLE = false;
  }
  QStringList lines() {
    QCoreApplication::processEvents();
    QStringList out;
    for (QTextBlock b = MainWindowTestAccess::console(*w)->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) out << b.text().mid(11);
    return out;
  }
  fs::path slot(int profile, int k) const {
    return data / "profiles" / ("profile_" + std::to_string(profile) + "_data") / ("slot" + std::to_string(k) + ".wav");
  }
  void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Answers the next question with `button`, noting its title and texts.
  void answer(const QString& button) {
    answer_next_modal<NoticeDialog>([this, button](NoticeDialog* d) {
      asked.push_back(notice_of(d));
      for (auto* b : d->buttons)
        if (b->text() == button) return b->click();
      d->reject();
    });
  }
  static Notice notice_of(QDialog* d) {
    QStringList texts;
    for (QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
    return {d->windowTitle(), texts.join('|')};
  }
  // The notice shown last without waiting.
  Notice shown() {
    QCoreApplication::processEvents();
    if (detail::OPEN_POPUPS().empty()) return {};
    return notice_of(detail::OPEN_POPUPS().back());
  }
  void drop(const fs::path& file, int profile = 2, int k = 1, QWidget* dialog = nullptr) {
    w->_upload_audio_file_from_path(QString::fromStdString(file.string()), profile, k, dialog);
  }
  void browse(const fs::path& file, int profile = 2, int k = 1, QWidget* dialog = nullptr) {
    vorlix::testing::answer_save_dialog(QString::fromStdString(file.string()));
    w->_upload_audio_file(profile, k, dialog);
  }
  // The slot folder holds nothing but the named files.
  std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path data, src;
  std::unique_ptr<MainWindow> w;
  int reloads = 0;
  std::vector<Notice> asked;
};

TEST_F(Upload, AWavIsCopiedByteForByteWithItsTimesAndAnythingElseIsConverted) {
  const fs::path wav = src / "Clip.WAV";
  write_audio(wav, WAV16, 44100, 2, 0.5);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(wav, old);
  // The slot's clip played at 30 %, its gain file newer than the source: the upload brings no
  // volume of its own, so it plays at 100 % whatever time the copy carries.
  const fs::path gain = slot(2, 1).parent_path() / "slot1_volume.txt";
  put(slot(2, 1), "old clip");
  put(gain, "30");
  fs::last_write_time(gain, old + std::chrono::hours(1));
  answer("Yes");  // the slot already holds a recording
  drop(wav);
  EXPECT_EQ(shown().title, "Upload Complete");
  EXPECT_EQ(shown().text.count("Custom audio uploaded successfully!"), 1);
  EXPECT_FALSE(shown().text.contains(QStringLiteral("✅")));
  EXPECT_EQ(slurp(slot(2, 1)), slurp(wav));
  EXPECT_EQ(info_of(slot(2, 1)).samplerate, 44100);
  EXPECT_EQ(info_of(slot(2, 1)).channels, 2);
  EXPECT_EQ(fs::last_write_time(slot(2, 1)), old);
  EXPECT_FALSE(fs::exists(gain));
  vorlix::vorlix_engine_embeddable::set_active_profile(2);
  EXPECT_EQ(vorlix::vorlix_engine_embeddable::load_slot_volume(1), 1.0);
  EXPECT_EQ(lines(), QStringList{"[UPLOAD] Dropped Clip.WAV to Profile 2, Slot 1"});

  TearDown();  // the notice of the same title
  const fs::path mp3 = src / "song.final.mp3";
  write_audio(mp3, MP3, 44100, 2, 1.0);
  const fs::path gain3 = slot(2, 3).parent_path() / "slot3_volume.txt";
  put(gain3, "30");  // a gain file left without its recording: a converted upload starts at 100 % too
  fs::last_write_time(gain3, fs::file_time_type::clock::now() + std::chrono::hours(1));
  browse(mp3, 2, 3);
  EXPECT_FALSE(fs::exists(gain3));
  EXPECT_EQ(shown().title, "Upload Complete");
  EXPECT_TRUE(shown().text.contains(QStringLiteral("✅ Custom audio uploaded successfully!")));
  const SF_INFO conv = info_of(slot(2, 3));
  EXPECT_EQ(conv.samplerate, 48000);
  EXPECT_EQ(conv.channels, 1);
  EXPECT_EQ(conv.format, WAV16);
  EXPECT_NEAR(static_cast<double>(conv.frames), 48000.0, 2400.0);
  EXPECT_EQ(lines().back(), "[UPLOAD] Uploaded song.final.mp3 to Profile 2, Slot 3");
  EXPECT_EQ(reloads, 0);  // the engine is not running
  EXPECT_EQ(names(slot(2, 1).parent_path()), (std::vector<std::string>{"slot1.wav", "slot3.wav"}));
}

TEST_F(Upload, ReadOnlyFilesTheQuestionAndTheEngineReload) {
  const fs::path wav = src / "new.wav";
  write_audio(wav, WAV16, 48000, 1, 0.2, 880.0);
  put(slot(2, 0), "old recording");
  fs::permissions(slot(2, 0), fs::perms::owner_read);

  answer("No");
  drop(wav, 2, 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Slot Already Contains Audio");
  EXPECT_TRUE(asked[0].text.contains("Profile 2, Slot 0 already has a recording."));
  EXPECT_FALSE(asked[0].text.contains("Tip"));
  EXPECT_EQ(slurp(slot(2, 0)), "old recording");
  EXPECT_TRUE((fs::status(slot(2, 0)).permissions() & fs::perms::owner_write) != fs::perms::none);  // reset first
  EXPECT_TRUE(lines().isEmpty());
  EXPECT_TRUE(detail::OPEN_POPUPS().empty());

  fs::permissions(slot(2, 0), fs::perms::owner_read);
  answer("Yes");
  drop(wav, 2, 0);
  EXPECT_EQ(slurp(slot(2, 0)), slurp(wav));

  // The browse form asks with the tip, before the file is chosen; "No" opens no file dialog.
  answer("No");
  w->_upload_audio_file(2, 0, nullptr);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_TRUE(asked[2].text.contains("💡 Tip: Consider favoriting this slot first to backup the audio."));

  // A read-only source gives a read-only slot; profile 4 is written while 2 is active and
  // the running engine reloads its own slots.
  fs::permissions(wav, fs::perms::owner_read);
  ENGINE_AVAILABLE = true;
  w->engine_running = true;
  MainWindowTestAccess::reload_engine_slots(*w) = [this] {
    ++reloads;
    throw std::runtime_error("engine busy");  // ignored
  };
  drop(wav, 4, 9);
  EXPECT_EQ(shown().title, "Upload Complete");
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(slurp(slot(4, 9)), slurp(wav));
  EXPECT_EQ(fs::status(slot(4, 9)).permissions() & fs::perms::owner_write, fs::perms::none);
}

// A text file named like an MP3: the user is told it is not audio (a decoder's own words can
// call an existing file missing); those words go to the console.
TEST_F(Upload, AFileThatIsNotAudioIsSaidSoWithTheDecodersWordsInTheConsole) {
  const fs::path bad = src / "notes.mp3";
  put(bad, "just some text, no audio here\n");
  put(slot(2, 1), "keep");
  answer("Yes");
  drop(bad);
  EXPECT_EQ(shown().title, "Upload Failed");
  EXPECT_TRUE(shown().text.contains("Failed to upload audio:")) << shown().text.toStdString();
  EXPECT_TRUE(shown().text.contains("This file couldn't be read as audio.")) << shown().text.toStdString();
  EXPECT_TRUE(shown().text.contains("the file is not a readable audio file")) << shown().text.toStdString();
  EXPECT_FALSE(shown().text.contains("Error opening")) << shown().text.toStdString();
  TearDown();

  answer("Yes");
  browse(bad);
  EXPECT_EQ(shown().title, "Conversion Failed");
  EXPECT_TRUE(shown().text.contains("Failed to convert .MP3 file:")) << shown().text.toStdString();
  EXPECT_TRUE(shown().text.contains("the file is not a readable audio file")) << shown().text.toStdString();
  EXPECT_EQ(slurp(slot(2, 1)), "keep");
  const QStringList said = lines();
  ASSERT_EQ(said.size(), 2) << said.join('\n').toStdString();
  // The program's own words first; the decoder's (which may call the file missing) after them.
  for (const QString& l : said)
    EXPECT_TRUE(l.startsWith("[UPLOAD] notes.mp3 is not a readable audio file; the decoder said: ")) << l.toStdString();

  // A text file named .wav takes the same words.
  put(src / "text.wav", "RIFF? no, just text");
  answer("Yes");
  drop(src / "text.wav");
  EXPECT_TRUE(shown().text.contains("the file is not a readable audio file")) << shown().text.toStdString();
}

TEST_F(Upload, BadInputIsRefusedAndTheOldRecordingStays) {
  fs::create_directories(slot(2, 1).parent_path());
  write_audio(slot(2, 1), WAV16, 48000, 1, 0.1);
  const std::string before = slurp(slot(2, 1));
  const std::string header_lies = wav_header(1000000) + std::string(2000, '\x01');
  // A real two hours of audio at 8 kHz, as a sparse file (the header gives the length).
  const fs::path two_hours = src / "two_hours.wav";
  put(two_hours, wav_header(2u * 3600u * 16000u));
  fs::resize_file(two_hours, 44 + 2ull * 3600 * 16000);
  const fs::path big = src / "big.wav";
  put(big, wav_header(0));
  fs::resize_file(big, (1ull << 30) + 1);
  write_audio(src / "eleven_minutes.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, 660.0);
  write_audio(src / "whole.mp3", MP3, 44100, 1, 1.0);
  put(src / "cut.mp3", slurp(src / "whole.mp3").substr(0, 64));
  fs::create_directories(src / "x.wav");
  ASSERT_EQ(::mkfifo((src / "x.mp3").c_str(), 0600), 0);

  struct Case {
    const char* file;
    std::optional<std::string> bytes;  // the file's content, when the case writes it
    const char* says;
  };
  const Case cases[] = {
      {"text.wav", "RIFF? no, just text", "This file couldn't be read as audio."},
      {".wav", "a text file whose whole name is .wav", "This file couldn't be read as audio."},
      {"lies.wav", header_lies, "shorter than its header says"},
      {"cut.mp3", std::nullopt, "This file couldn't be read as audio."},
      {"empty.wav", "", "This file couldn't be read as audio."},
      {"empty.mp3", "", "This file couldn't be read as audio."},
      {"two_hours.wav", std::nullopt, "longer than 10 minutes"},
      {"eleven_minutes.flac", std::nullopt, "longer than 10 minutes"},
      {"big.wav", std::nullopt, "larger than 1 GB"},
      {"x.wav", std::nullopt, "is not a file that holds audio"},
      {"x.mp3", std::nullopt, "is not a file that holds audio"},
      {"missing.wav", std::nullopt, "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path p = src / c.file;
    if (c.bytes) put(p, *c.bytes);
    answer("Yes");
    drop(p);
    const Notice n = shown();
    EXPECT_EQ(n.title, "Upload Failed");
    EXPECT_TRUE(n.text.contains(QString::fromLatin1(c.says))) << n.text.toStdString();
    EXPECT_EQ(slurp(slot(2, 1)), before);
    EXPECT_EQ(names(slot(2, 1).parent_path()), std::vector<std::string>{"slot1.wav"});
    TearDown();
  }
  // Browsing: the checks' refusals are upload failures too, not conversion failures.
  answer("Yes");
  browse(src / "eleven_minutes.flac");
  EXPECT_EQ(shown().title, "Upload Failed");
  EXPECT_EQ(slurp(slot(2, 1)), before);
  for (const QString& l : lines()) EXPECT_TRUE(l.startsWith("[UPLOAD] ")) << l.toStdString();
}

TEST_F(Upload, ATargetFolderThatCannotBeMadeIsADirectoryError) {
  put(data / "profiles" / "profile_5_data", "a file where the folder belongs");
  const fs::path wav = src / "a.wav";
  write_audio(wav, WAV16, 48000, 1, 0.1);
  drop(wav, 5, 2);
  EXPECT_EQ(shown().title, "Directory Error");
  EXPECT_TRUE(shown().text.contains("Failed to prepare directory:"));
  EXPECT_TRUE(lines().isEmpty());
}

TEST_F(Upload, ASuccessClosesTheDialogOnTheNextPassOrAtOnce) {
  const fs::path wav = src / "a.wav";
  write_audio(wav, WAV16, 48000, 1, 0.1);
  QDialog dropped, browsed, failed;
  for (QDialog* d : {&dropped, &browsed, &failed}) d->show();
  w->_upload_audio_file_from_path(QString::fromStdString(wav.string()), 2, 5, &dropped);
  EXPECT_TRUE(dropped.isVisible());  // still open while the call returns
  QTest::qWait(20);
  EXPECT_FALSE(dropped.isVisible());
  ASSERT_FALSE(detail::OPEN_POPUPS().empty());
  EXPECT_TRUE(detail::OPEN_POPUPS().back()->isVisible());  // the notice stays

  answer("Yes");
  vorlix::testing::answer_save_dialog(QString::fromStdString(wav.string()));
  w->_upload_audio_file(2, 5, &browsed);
  EXPECT_FALSE(browsed.isVisible());

  vorlix::testing::answer_save_dialog(QString());  // cancelled: nothing happens
  answer("Yes");
  w->_upload_audio_file(2, 5, &failed);
  EXPECT_TRUE(failed.isVisible());
}

// A capture that lands while the upload waits on the user (the file picker, the "Slot Already
// Contains Audio" question) is never replaced unseen: "Newer Recording" asks, in words true to
// what the slot held when chosen; Keep leaves the capture and says no "Upload Complete",
// Replace uploads with the capture kept as the slot's backup.
TEST_F(Upload, ACaptureThatLandsWhileTheUserChoosesIsAskedAbout) {
  const fs::path wav = src / "upload.wav";
  write_audio(wav, WAV16, 48000, 1, 0.2);
  const fs::path capture_src = src / "capture.wav";
  write_audio(capture_src, WAV16, 48000, 1, 0.5, 880.0);
  const std::string capture = slurp(capture_src);
  const auto land_capture = [&](int k) { put(slot(2, k), capture); };
  // While the file picker is open: the capture, then the file is chosen.
  const auto capture_in_picker = [&](int k) {
    auto* poll = new QTimer(vorlix::testing::test_scope());
    QObject::connect(poll, &QTimer::timeout, [&, poll, k] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QFileDialog*>(top) || !top->isVisible()) continue;
        poll->stop();
        poll->deleteLater();
        land_capture(k);
        vorlix::testing::answer_save_dialog(QString::fromStdString(wav.string()));
        return;
      }
    });
    poll->start(5);
  };
  const struct {
    const char* name;
    bool was_empty, browse, replace;
  } cases[] = {
      {"browse into an empty slot, Keep", true, true, false},
      {"browse after Yes, Replace", false, true, true},
      {"drop after Yes, Keep", false, false, false},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++k;
    if (!c.was_empty) put(slot(2, k), "old recording");
    asked.clear();
    TearDown();
    if (!c.was_empty) {
      // "Yes" to the overwrite question; in the drop form the capture lands while it is open.
      answer_next_modal<NoticeDialog>([&, k](NoticeDialog* d) {
        asked.push_back(notice_of(d));
        if (!c.browse) land_capture(k);
        answer(c.replace ? "Replace" : "Keep");
        d->buttons[1]->click();
      });
    } else {
      answer(c.replace ? "Replace" : "Keep");
    }
    if (c.browse) {
      capture_in_picker(k);
      w->_upload_audio_file(2, k, nullptr);
    } else {
      drop(wav, 2, k);
    }
    ASSERT_EQ(asked.size(), c.was_empty ? 1u : 2u);
    EXPECT_EQ(asked.back().title, "Newer Recording");
    EXPECT_TRUE(asked.back().text.contains(
        c.was_empty ? QStringLiteral("Profile 2, Slot %1 now holds a recording made after you chose it.").arg(k)
                    : QStringLiteral("Profile 2, Slot %1 got a new recording after you opened this window.").arg(k)))
        << asked.back().text.toStdString();
    const fs::path backup = slot(2, k).parent_path() / ("slot" + std::to_string(k) + "_backup.wav");
    if (c.replace) {
      EXPECT_EQ(slurp(slot(2, k)), slurp(wav));
      EXPECT_EQ(slurp(backup), capture);
      EXPECT_EQ(shown().title, "Upload Complete");
    } else {
      EXPECT_EQ(slurp(slot(2, k)), capture);
      EXPECT_FALSE(fs::exists(backup));
      EXPECT_NE(shown().title, "Upload Complete");
    }
    // Nothing of the import is left beside the slot.
    for (const std::string& name : names(slot(2, k).parent_path()))
      EXPECT_EQ(name.find(".import"), std::string::npos) << name;
  }
}

// Whatever a file's name says, a slot holds a WAV file: MP3 or FLAC data named .wav is
// converted like any other file, in either import.
TEST_F(Upload, AFileNamedWavThatIsNotAWavFileIsStoredAsARealWav) {
  write_audio(src / "song.wav", MP3, 44100, 2, 1.0);
  write_audio(src / "lossless.WAV", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 96000, 2, 1.0);
  ASSERT_EQ(info_of(src / "song.wav").format & SF_FORMAT_TYPEMASK, SF_FORMAT_MPEG);
  int k = 0;
  for (const char* name : {"song.wav", "lossless.WAV"}) {
    for (bool browsed : {false, true}) {
      SCOPED_TRACE(std::string(name) + (browsed ? " browsed" : " dropped"));
      ++k;
      browsed ? browse(src / name, 2, k) : drop(src / name, 2, k);
      EXPECT_EQ(shown().title, "Upload Complete");
      EXPECT_EQ(slurp(slot(2, k)).substr(0, 4), "RIFF");
      const SF_INFO got = info_of(slot(2, k));
      EXPECT_EQ(got.format, WAV16);
      EXPECT_EQ(got.channels, 1);
      EXPECT_EQ(got.samplerate, 48000);
      EXPECT_NEAR(static_cast<double>(got.frames), 48000.0, 2400.0);
      TearDown();
    }
  }
}

// A rate or channel count that no audio file has is refused with what is wrong, whether the
// file would be copied (a WAV file) or converted; the old recording stays.
TEST_F(Upload, AnAbsurdRateOrChannelCountIsRefusedWithItsOwnWords) {
  put(slot(2, 1), "keep");
  const auto header = [](std::uint32_t channels, std::uint32_t rate) {
    return wav_header(4000 * channels, channels, rate) + std::string(4000 * channels, '\0');
  };
  struct Case {
    const char* file;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"fast.wav", header(1, 2000000), "This file's sample rate is 2000000 Hz; only 1000 to 768000 Hz can be loaded."},
      {"fast.flac", header(1, 2000000), "This file's sample rate is 2000000 Hz; only 1000 to 768000 Hz can be loaded."},
      {"wide.wav", header(100, 48000), "This file has 100 channels; at most 64 can be loaded."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    put(src / c.file, c.bytes);
    answer("Yes");
    drop(src / c.file);
    EXPECT_EQ(shown().title, "Upload Failed");
    EXPECT_TRUE(shown().text.contains(QString::fromLatin1(c.says))) << shown().text.toStdString();
    EXPECT_EQ(slurp(slot(2, 1)), "keep");
    TearDown();
  }
}

// The conversion runs beside the event loop: a timer due before the import fires while the
// import is still under way, and the import still ends before the call returns.
// A video file's sound: only its audio is decoded (the reader's tests show no video decoder
// opens), and the slot gets that audio.
TEST_F(Upload, AnAviWithAVideoStreamGivesItsAudio) {
  const fs::path avi = src / "clip.avi";
  const std::string make = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                           "testsrc=duration=1:size=64x64:rate=10 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
                           "-c:v mjpeg -c:a pcm_s16le -shortest '" + avi.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  browse(avi, 2, 4);
  EXPECT_EQ(shown().title, "Upload Complete");
  const SF_INFO conv = info_of(slot(2, 4));
  EXPECT_EQ(conv.samplerate, 48000);
  EXPECT_EQ(conv.channels, 1);
  EXPECT_NEAR(static_cast<double>(conv.frames), 48000.0, 2400.0);
}

TEST_F(Upload, TheEventLoopGoesOnWhileAFileIsConverted) {
  write_audio(src / "long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 20.0);
  bool in_call = false, ticked_in_call = false;
  QTimer::singleShot(0, w.get(), [&] { ticked_in_call = in_call; });
  in_call = true;
  drop(src / "long.flac");
  in_call = false;
  EXPECT_TRUE(ticked_in_call);
  EXPECT_EQ(shown().title, "Upload Complete");
  EXPECT_NEAR(static_cast<double>(info_of(slot(2, 1)).frames), 20.0 * 48000, 2400.0);
}

// A file's name may hold line breaks and direction controls: the notice and the console show
// them as escapes, so the name neither opens a paragraph of its own nor reads backwards.
TEST_F(Upload, ANamesLineBreaksAndDirectionControlsShowAsEscapes) {
  const fs::path wav = src / "clip\n\nUpload Failed\u202Evaw.exe.wav";
  write_audio(wav, WAV16, 48000, 1, 0.1);
  drop(wav);
  const Notice n = shown();
  EXPECT_EQ(n.title, "Upload Complete");
  EXPECT_TRUE(n.text.contains(QStringLiteral("File: clip\\n\\nUpload Failed\\u202Evaw.exe.wav"))) << n.text.toStdString();
  EXPECT_FALSE(n.text.contains(QChar(0x202E)));
  for (const QString& label : n.text.split('|')) EXPECT_FALSE(label.startsWith("Upload Failed")) << label.toStdString();
  const QStringList said = lines();
  ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
  EXPECT_EQ(said[0], QStringLiteral("[UPLOAD] Dropped clip\\n\\nUpload Failed\\u202Evaw.exe.wav to Profile 2, Slot 1"));
}

// --- Deleting a profile's recordings ---

class DeleteRecordings : public Upload {
 public:
  // Picks the menu's entry (or closes the menu) once it is open, then answers the question.
  void choose(bool pick, const QString& button = QString()) {
    auto* poll = new QTimer(vorlix::testing::test_scope());  // ends with the test
    QObject::connect(poll, &QTimer::timeout, [this, poll, pick, button] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || !menu->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      menu_entries.clear();
      for (QAction* a : menu->actions()) menu_entries << a->text();
      menu_parent = menu->parentWidget();
      menu_translucent = menu->testAttribute(Qt::WA_TranslucentBackground) &&
                         menu->windowFlags().testFlag(Qt::FramelessWindowHint) &&
                         menu->windowFlags().testFlag(Qt::NoDropShadowWindowHint);
      menu_pos = menu->pos();
      if (!button.isEmpty()) answer(button);
      if (!pick) {
        menu->close();
        return;
      }
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().front()).center());
    });
    poll->start(5);
  }
  QStringList menu_entries;
  QWidget* menu_parent = nullptr;
  bool menu_translucent = false;
  QPoint menu_pos;
};

TEST_F(DeleteRecordings, RecordingsBackupsAndGainFilesGoFavoritesStay) {
  const fs::path dir = slot(3, 0).parent_path();
  put(dir / "slot2.wav", "r");
  put(dir / "slot2_volume.txt", "80");
  put(dir / "slot7_backup.wav", "b");
  put(dir / "notes.txt", "kept");
  fs::create_directories(dir / "slot9.wav");  // a folder is not a recording
  put(data / "profiles" / "profile_3_favorites" / "slot2_favorite.wav", "f");
  ENGINE_AVAILABLE = true;
  w->engine_running = true;  // profile 3 is not the active one: the engine is left alone
  // The menu opens below the button's bottom-left corner.
  auto* button = new AnimatedProfileButton(QStringLiteral("3"), w.get());
  button->setGeometry(40, 200, 80, 36);
  MainWindowTestAccess::profile_buttons(*w)[3] = button;
  w->show();

  choose(true, QStringLiteral("Yes"));
  MainWindowTestAccess::_on_profile_button_right_click(*w, 3);
  EXPECT_EQ(menu_pos, button->mapToGlobal(button->rect().bottomLeft()));
  EXPECT_EQ(menu_entries, QStringList{"Delete recordings in Profile 3"});
  EXPECT_EQ(menu_parent, w.get());
  EXPECT_TRUE(menu_translucent);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Delete Recordings");
  EXPECT_TRUE(asked[0].text.contains("Delete recordings in all slots for Profile 3?"));
  EXPECT_EQ(names(dir), (std::vector<std::string>{"notes.txt", "slot9.wav"}));
  EXPECT_TRUE(fs::exists(data / "profiles" / "profile_3_favorites" / "slot2_favorite.wav"));
  EXPECT_EQ(lines(), QStringList{"[DELETE] Deleted 3 file(s) from Profile 3"});
  EXPECT_EQ(reloads, 0);

  // The active profile while the engine runs: the engine drops its slots.
  put(slot(2, 4), "r");
  choose(true, QStringLiteral("Yes"));
  MainWindowTestAccess::_on_profile_button_right_click(*w, 2);
  EXPECT_FALSE(fs::exists(slot(2, 4)));
  EXPECT_EQ(reloads, 1);
}

TEST_F(DeleteRecordings, NoChoiceOrNoChangesNothingAndANewProfileCountsNothing) {
  put(slot(3, 1), "r");
  choose(false);
  MainWindowTestAccess::_on_profile_button_right_click(*w, 3);
  choose(true, QStringLiteral("No"));
  MainWindowTestAccess::_on_profile_button_right_click(*w, 3);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(fs::exists(slot(3, 1)));
  EXPECT_TRUE(lines().isEmpty());

  choose(true, QStringLiteral("Yes"));
  MainWindowTestAccess::_on_profile_button_right_click(*w, 8);
  EXPECT_EQ(lines(), QStringList{"[DELETE] Deleted 0 file(s) from Profile 8"});
  EXPECT_FALSE(fs::exists(slot(8, 0).parent_path()));
}

}  // namespace
