// The silence trim: the analysis on built clips, and the worker on real slot files in the
// private data folder (its lines, its early ends, two workers of one slot, and a capture
// written while a trim holds its result).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "app/config.h"
#include "app/main_script.h"
#include "app/support/files.h"
#include "engine/capture/capture.h"
#include "main_window/auto_trim.h"
#include "main_window/main_window.h"
#include "main_window/support/trim_clips.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::testing::add;
using vorlix::testing::tone_in_silence;
namespace fs = std::filesystem;

namespace {

// --- The analysis ---

TEST(AutoTrimAudio, EdgesOfTheWorkedExampleInMonoAndStereo) {
  for (int channels : {1, 2}) {
    // Samples are interleaved: frame f of a stereo clip is at 2f (left) and 2f + 1 (right). Frame
    // counts are therefore the same for both channel counts, while sample indexes are multiplied
    // by the channels.
    TrimAudio a = tone_in_silence(channels);
    if (channels == 2)  // the tone on the left only: found on the mean of the channels
      for (std::size_t f = 0; f < a.frames(); ++f) a.samples[2 * f + 1] = 0.0;
    const std::optional<TrimAudio> t = auto_trim_audio(a, 48000);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->channels, channels);
    // 144480 - 47520 = 96960 frames, which is 2.02 s at 48000 Hz. The end is exclusive, so the
    // last sample kept is the one just before frame 144480.
    ASSERT_EQ(t->frames(), 96960u);  // frames 47520 up to 144480
    const auto ch = static_cast<std::size_t>(channels);
    EXPECT_EQ(t->samples.front(), a.samples[47520 * ch]);
    EXPECT_EQ(t->samples.back(), a.samples[144480 * ch - 1]);
  }
}

TEST(AutoTrimAudio, EdgesCases) {
  struct Case {
    const char* what;
    TrimAudio clip;
    // Half open: start is the first frame kept and end the first one dropped, so end - start is
    // the expected length.
    std::size_t start, end;  // the frames kept
  };
  auto clip = [](std::initializer_list<std::pair<std::size_t, double>> parts) {
    TrimAudio a;
    for (auto [frames, peak] : parts) add(a, frames, peak);
    return a;
  };
  // RMS 0.0045: above the threshold (about 0.00316), below twice it.
  const double quiet = 0.0045 * std::sqrt(2.0);
  // The start is placed 480 frames (10 ms) before the sound: 24000 - 480 = 23520. The end needs
  // louder sound than the start: with only quiet sound it stays at the clip's end, 72000, while
  // after a loud part the quiet tail goes and the cut falls at 72480. A clip that is loud from its
  // first frame comes back whole, silent tail included, and so do clips with nothing to measure.
  const Case cases[] = {
      {"silent throughout", clip({{96000, 0.0}}), 0, 96000},
      {"only quiet sound: the start is trimmed, the end stays", clip({{24000, 0.0}, {48000, quiet}}), 23520, 72000},
      {"a quiet tail is cut 20 ms after the last loud window",
       clip({{24000, 0.0}, {48000, 0.1}, {48000, quiet}}), 23520, 71520 + 960},
      {"a loud run from the start keeps its silent tail", clip({{144000, 0.1}, {48000, 0.0}}), 0, 192000},
      {"shorter than one window", clip({{300, 0.1}}), 0, 300},
      {"empty", clip({}), 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<TrimAudio> t = auto_trim_audio(c.clip, 48000, -50.0, "edges");
    ASSERT_TRUE(t) << c.what;
    ASSERT_EQ(t->frames(), c.end - c.start) << c.what;
    // front() and back() are undefined on an empty vector, and the empty clip does come back
    // empty.
    if (t->frames() > 0) {
      EXPECT_EQ(t->samples.front(), c.clip.samples[c.start]) << c.what;
      EXPECT_EQ(t->samples.back(), c.clip.samples[c.end - 1]) << c.what;
    }
  }
}

TEST(AutoTrimAudio, AllSilenceCases) {
  // Two 200 ms words 1 s apart.
  TrimAudio words;
  add(words, 4800, 0.0);
  add(words, 9600, 0.1);
  add(words, 48000, 0.0);
  add(words, 9600, 0.1);
  add(words, 4800, 0.0);
  struct Case {
    const char* what;
    double pause_ms;
    std::optional<std::size_t> frames;
  };
  // The silence before the first word and after the last is dropped, and the gap between them is
  // replaced by a pause of the given length. For 250 ms that is 9600 + 12000 + 9600 = 31200
  // frames, from a clip of 76800.
  const Case cases[] = {
      {"a pause of 3000 ms is capped at 500", 3000.0, 9600 + 24000 + 9600},
      {"a pause of 0 joins them", 0.0, 19200},
      {"a pause of 250 ms", 250.0, 9600 + 12000 + 9600},
  };
  for (const Case& c : cases) {
    // A mode name that is not known works like "all", so both must give the same length.
    for (const char* mode : {"all", "anything else"}) {
      const std::optional<TrimAudio> t = auto_trim_audio(words, 48000, -50.0, mode, c.pause_ms);
      ASSERT_TRUE(t) << c.what;
      EXPECT_EQ(t->frames(), *c.frames) << c.what << " / " << mode;
    }
  }
  std::optional<TrimAudio> joined = auto_trim_audio(words, 48000, -50.0, "all", 3000.0);
  // The pause is made of exact zeros, from the end of the first word at 9600 up to 33600.
  for (std::size_t f = 9600; f < 9600 + 24000; ++f) ASSERT_EQ(joined->samples[f], 0.0);
  // The second word starts at 4800 + 9600 + 48000 = 62400 in the source and at 33600 in the
  // result. Ten frames into it, both must hold the same sample, so the word is copied without a
  // shift.
  EXPECT_EQ(joined->samples[9600 + 24000 + 10], words.samples[62400 + 10]);

  TrimAudio silent;
  add(silent, 96000, 0.0);
  // No value means that no sound was found. The "edges" mode differs here: it hands a silent clip
  // back whole.
  EXPECT_FALSE(auto_trim_audio(silent, 48000, -50.0, "all"));

  TrimAudio click;  // 50 ms of sound alone is dropped
  add(click, 24000, 0.0);
  add(click, 2400, 0.5);
  add(click, 24000, 0.0);
  EXPECT_FALSE(auto_trim_audio(click, 48000, -50.0, "all"));

  // The same 300 frames that "edges" keeps whole count as no sound in this mode.
  TrimAudio tiny;
  add(tiny, 300, 0.1);
  EXPECT_FALSE(auto_trim_audio(tiny, 48000, -50.0, "all"));

  // Pieces 100 ms apart with no lead-in or tail: the 500 ms pauses make it longer.
  TrimAudio close;
  // The clip has 3 * 9600 + 2 * 4800 = 38400 frames. With pauses of 24000 it would come to 76800,
  // so a caller must not take for granted that a trimmed clip is shorter.
  for (int i = 0; i < 3; ++i) {
    add(close, 9600, 0.1);
    if (i < 2) add(close, 4800, 0.0);
  }
  const std::optional<TrimAudio> longer = auto_trim_audio(close, 48000, -50.0, "all");
  ASSERT_TRUE(longer);
  EXPECT_GT(longer->frames(), close.frames());
}

TEST(AutoTrimAudio, BadArgumentsAreErrors) {
  TrimAudio a = tone_in_silence();
  // Bad arguments throw, which keeps them apart from the empty result that stands for a clip
  // without sound.
  EXPECT_THROW(auto_trim_audio(a, 50), std::invalid_argument);
  EXPECT_THROW(auto_trim_audio(a, 48000, -50.0, "all", -1.0), std::invalid_argument);
}

// --- The worker ---

class AutoTrimWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    fs::remove(CFG_FILE(), ec);
    // The process id keeps test programs that run at the same time out of each other's folder.
    // Tests of one process share the name, so what an earlier one left is removed first.
    bank = fs::path(::testing::TempDir()) / ("trim_bank_" + std::to_string(::getpid()));
    fs::remove_all(bank, ec);
    fs::create_directories(bank);
    // The window is the console's parent and deletes it, so the fixture must not.
    MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
    // Waits of a millisecond keep the test of a missing file short, although it goes through all
    // 20 checks.
    MainWindowTestAccess::auto_trim_timings(w) = {std::chrono::milliseconds(1), std::chrono::milliseconds(1), 20};
    w.cfg->set("auto_trim_mode", "edges");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(bank, ec);
    fs::remove(CFG_FILE(), ec);  // the settings the test set are not the next test's
  }
  QStringList lines() {
    // Lines from a worker thread reach the console through the event loop, so pending events are
    // handled before the text is read.
    QCoreApplication::processEvents();
    QStringList out;
    // An empty console still has one empty block, which is skipped so that no output gives an
    // empty list. The first 11 characters of a line are a prefix of fixed width that changes from
    // run to run; the rest can be compared exactly.
    for (QTextBlock b = MainWindowTestAccess::console(w)->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) out << b.text().mid(11);
    return out;
  }
  fs::path slot(int n) const { return bank / ("slot" + std::to_string(n) + ".wav"); }
  // Files in the folder other than the slot files.
  int strays() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(bank))
      if (!e.path().filename().string().starts_with("slot")) ++n;
    return n;
  }

  // No settings of an earlier test reach the window: the file is gone before it reads it.
  const bool fresh_settings_ = [] {
    std::error_code ec;
    fs::remove(CFG_FILE(), ec);
    return true;
  }();
  // Must stay below fresh_settings_: members are set up in the order they are declared, and SetUp
  // runs only after the window has been built, too late to keep old settings from it.
  MainWindow w;
  fs::path bank;
};

TEST_F(AutoTrimWorker, TrimsTheSlotFileInPlace) {
  ASSERT_TRUE(vorlix::testing::write_wav(slot(3), tone_in_silence()));
  // Does the whole job on the calling thread, so the file and the console can be checked as soon
  // as it returns. _start_auto_trim hands the same job to a worker.
  MainWindowTestAccess::_apply_auto_trim(w, 3, bank);
  EXPECT_EQ(lines(), QStringList{"[AUTO-TRIM] Slot 3: 4.00s -> 2.02s"});
  const auto info = vorlix::testing::wav_info(slot(3));
  EXPECT_EQ(info.frames, 96960);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.rate, 48000);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(strays(), 0);

  // Two channels at 44100 Hz stay so.
  ASSERT_TRUE(vorlix::testing::write_wav(slot(4), tone_in_silence(2), 44100));
  MainWindowTestAccess::_apply_auto_trim(w, 4, bank);
  const auto stereo = vorlix::testing::wav_info(slot(4));
  EXPECT_EQ(stereo.channels, 2);
  EXPECT_EQ(stereo.rate, 44100);
  // Only an upper limit: the margins are set in time, so at 44100 Hz they are a different number
  // of frames than at 48000.
  EXPECT_LT(stereo.frames, 192000);
}

TEST_F(AutoTrimWorker, EarlyEndsLeaveTheFileAsItWas) {
  TrimAudio silent;
  add(silent, 48000, 0.0);
  struct Case {
    const char* what;
    std::string bytes;  // empty: a WAV of `silent`
    const char* mode;
    QString line;       // the line after "[AUTO-TRIM] "
  };
  // An empty `bytes` already stands for the silent WAV, so "-" is used for a file of no bytes. The
  // error cases give only the start of the line, as the rest is the message of the error.
  const Case cases[] = {
      {"silent, edges", "", "edges", "Slot 2: nothing to trim"},
      {"silent, all", "", "all", "Slot 2: no sound detected, left unchanged"},
      {"empty file", "-", "edges", "Error: "},
      {"damaged WAV", "RIFF\x24\x00\x00\x00WAVEfmt garbage", "edges", "Error: "},
      {"not a WAV", "just some text, not sound at all\n", "edges", "Error: "},
  };
  for (const Case& c : cases) {
    MainWindowTestAccess::console(w)->clear();
    w.cfg->set("auto_trim_mode", c.mode);
    if (c.bytes.empty())
      ASSERT_TRUE(vorlix::testing::write_wav(slot(2), silent));
    else
      vorlix::testing::put(slot(2), c.bytes == "-" ? std::string() : c.bytes);
    // Compared byte by byte, so even a rewrite with the same sound would show.
    const std::string before = vorlix::testing::slurp(slot(2));
    MainWindowTestAccess::_apply_auto_trim(w, 2, bank);
    const QStringList got = lines();
    ASSERT_EQ(got.size(), 1) << c.what << ": " << got.join('|').toStdString();
    EXPECT_TRUE(got[0].startsWith("[AUTO-TRIM] " + c.line)) << c.what << ": " << got[0].toStdString();
    EXPECT_EQ(vorlix::testing::slurp(slot(2)), before) << c.what;
    EXPECT_EQ(strays(), 0) << c.what;
  }

  // A bad setting is an error too.
  MainWindowTestAccess::console(w)->clear();
  w.cfg->set("auto_trim_mode", "edges");
  // A text where a number belongs ends the run with an error line; no default is put in its place.
  w.cfg->set("auto_trim_threshold_db", "loud");
  ASSERT_TRUE(vorlix::testing::write_wav(slot(2), silent));
  MainWindowTestAccess::_apply_auto_trim(w, 2, bank);
  EXPECT_TRUE(lines().value(0).startsWith("[AUTO-TRIM] Error: setting auto_trim_threshold_db is not a number"));

  // A slot file that never appears: 20 checks, then the line with the full path.
  MainWindowTestAccess::console(w)->clear();
  // Nothing in this test writes slot 7, so each check misses and the run ends with a line instead
  // of waiting on.
  MainWindowTestAccess::_apply_auto_trim(w, 7, bank);
  EXPECT_EQ(lines(), QStringList{"[AUTO-TRIM] File not found: " + QString::fromStdString(slot(7).string())});
}

TEST_F(AutoTrimWorker, TwoWorkersOfOneSlotRunInTurn) {
  ASSERT_TRUE(vorlix::testing::write_wav(slot(5), tone_in_silence()));
  MainWindowTestAccess::_start_auto_trim(w, 5, bank);
  MainWindowTestAccess::_start_auto_trim(w, 5, bank);
  // Both workers must have ended before the console is read. The second finds the file already cut
  // to 2.02 s and has nothing left to trim; had both read the file at once, there would be two
  // lines with 4.00s.
  MainWindowTestAccess::auto_trim_workers(w).wait_idle();
  EXPECT_EQ(lines(), (QStringList{"[AUTO-TRIM] Slot 5: 4.00s -> 2.02s", "[AUTO-TRIM] Slot 5: nothing to trim"}));
  EXPECT_EQ(vorlix::testing::wav_info(slot(5)).frames, 96960);
}

TEST_F(AutoTrimWorker, ACaptureWrittenWhileTheTrimHoldsItsResultSurvives) {
  ASSERT_TRUE(vorlix::testing::write_wav(slot(1), tone_in_silence()));
  TrimAudio newer;
  add(newer, 48000 * 3, 0.1);  // a new 3 s capture, written the way the engine writes it
  // Runs when the trim has its result but has not yet written it. The hook is called on the trim's
  // own thread and takes the slot's lock, a std::mutex that cannot be taken twice, so the trim
  // must not hold that lock while it calls.
  MainWindowTestAccess::_auto_trim_before_commit(w) = [&](int s) {
    EXPECT_EQ(s, 1);
    const fs::path temp = bank / "capture.tmp";
    ASSERT_TRUE(vorlix::testing::write_wav(temp, newer));
    std::lock_guard<std::mutex> lock(vorlix::vorlix_engine_embeddable::slot_file_lock(1));
    fs::rename(temp, slot(1));
  };
  MainWindowTestAccess::_apply_auto_trim(w, 1, bank);
  // The trim gives up without a line, and the slot holds the 144000 frames of the new capture
  // rather than the 96960 of the old one trimmed.
  EXPECT_EQ(lines(), QStringList{});
  EXPECT_EQ(vorlix::testing::wav_info(slot(1)).frames, 48000 * 3);
  EXPECT_EQ(strays(), 0);
}

TEST_F(AutoTrimWorker, TheWindowWaitsForItsWorkersWhenItGoes) {
  auto win = std::make_unique<MainWindow>();
  // A wait of 5 s is longer than the 2 s allowed below, so the test passes only if closing the
  // window cuts the wait short. It uses a window of its own because the fixture's lives until the
  // test is over.
  MainWindowTestAccess::auto_trim_timings(*win) = {std::chrono::milliseconds(1), std::chrono::milliseconds(5000), 20};
  MainWindowTestAccess::_start_auto_trim(*win, 6, bank);  // waits for a file that never comes
  const auto t0 = std::chrono::steady_clock::now();
  win.reset();  // wakes the wait and returns once the worker has ended
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

}  // namespace
