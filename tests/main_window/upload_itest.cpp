// Importing into a slot and deleting a profile's recordings with the real engine running on
// the test environment: an imported 44.1 kHz stereo WAV plays at its own pitch on the cable,
// and deleting the active profile's recordings empties the engine's slots. And a file dragged
// from another program onto the upload dialog's drop zone with the real pointer.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "app/config.h"
#include "app/support/files.h"
#include "app/main_script.h"
#include "engine/audio_method.h"
#include "engine/vorlix_engine_embeddable.h"
#include "kit/notice_dialog.h"
#include "kit/support/modal.h"
#include "main_window/home/drop_zone.h"
#include "main_window/home/upload_dialog.h"
#include "main_window/main_window.h"
#include "app/support/test_scope.h"
#include "test_paths.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace engine = vorlix::vorlix_engine_embeddable;
namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as unset, so the fallback is returned for it too.
const char* env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// Runs the Qt event loop for at least ms milliseconds, so the window's timers and events still get
// served during the wait. The short sleep keeps the loop from spinning at full load.
void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The frequency of a steady tone by its upward zero crossings.
double frequency_of(const std::vector<float>& x, double rate) {
  double first = -1, last = -1;
  long n = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      // Places the crossing between two samples by linear interpolation: with x[i - 1] = -0.1 and
      // x[i] = 0.3 it falls 0.25 of a sample after i - 1.
      const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = at;
      last = at;
      ++n;
    }
  }
  // n crossings enclose n - 1 periods. At 48 kHz, 88 crossings of a 440 Hz tone span about 9490.9
  // samples, and 87 * 48000 / 9490.9 gives 440. With fewer than two crossings there is no span to
  // divide by, so the result is 0.
  return n > 1 ? static_cast<double>(n - 1) * rate / (last - first) : 0.0;
}

void answer_yes() {
  vorlix::testing::answer_next_modal<vorlix::popup_kit::NoticeDialog>([](vorlix::popup_kit::NoticeDialog* d) {
    for (auto* b : d->buttons)
      if (b->text() == "Yes") return b->click();
  });
}

TEST(UploadOnTheTestEnvironment, AnImportedWavPlaysAtItsPitchAndDeletingEmptiesTheSlots) {
  engine::load_engine();
  ENGINE_AVAILABLE = true;
  AUDIO_IO_AVAILABLE = true;
  MainWindow w;
  MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
  w._init_devices();
  ASSERT_TRUE(MainWindowTestAccess::vmic_idx(w) && w.head_idx && MainWindowTestAccess::mic_idx(w) &&
              MainWindowTestAccess::capture_idx(w));
  engine::load_record_length();  // reads the settings and points the engine at profile 1
  const engine::StartResult started =
      engine::init_engine(MainWindowTestAccess::vmic_idx(w), w.head_idx, MainWindowTestAccess::mic_idx(w),
                          MainWindowTestAccess::capture_idx(w));
  ASSERT_TRUE(started.running()) << started.message;
  w.engine_running = true;

  // Half a second of 440 Hz at 44.1 kHz in two channels.
  const fs::path tone = fs::path(::testing::TempDir()) / "vorlix_upload_tone.wav";
  {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(tone.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> buf(2 * 22050);
    for (std::size_t i = 0; i < 22050; ++i) buf[2 * i] = buf[2 * i + 1] = 0.5f * std::sin(2 * M_PI * 440.0 * i / 44100.0);
    // The count is in frames, not samples: 22050 frames use up all 44100 interleaved values.
    sf_writef_float(f, buf.data(), 22050);
    sf_close(f);
  }
  w._upload_audio_file_from_path(QString::fromStdString(tone.string()), w.current_profile, 1, nullptr);
  const std::optional<engine::Clip> held = engine::get_slot_copy(1);
  ASSERT_TRUE(held);
  // 22050 frames at 44.1 kHz last 0.5 s, which is 24000 samples at 48 kHz. Without conversion the
  // clip would stay near 22050 and miss the tolerance.
  EXPECT_NEAR(static_cast<double>(held->size()), 24000.0, 50.0);  // decoded from its real rate

  QProcess listen;
  listen.start("parec", {"--device=" + QString(env_or("VORLIX_TEST_CABLE_SINK", "vorlix_cable")) + ".monitor",
                         "--raw", "--format=float32le", "--channels=1", "--rate=48000", "--latency-msec=20"});
  ASSERT_TRUE(listen.waitForStarted());
  // A started process is not yet a connected stream, so the recorder gets time to begin capturing
  // before the slot plays.
  pump(800);
  engine::play_slot(1);
  pump(1500);
  listen.kill();
  listen.waitForFinished();
  const QByteArray heard = listen.readAllStandardOutput();
  // The division drops an incomplete last sample, which killing the recorder can leave, and keeps
  // the copy within both buffers.
  std::vector<float> rec(static_cast<std::size_t>(heard.size()) / 4);
  std::memcpy(rec.data(), heard.constData(), rec.size() * 4);
  // The loudest 0.2 s of what the cable carried.
  std::size_t best = 0;
  double best_energy = 0.0;
  // Windows of 9600 samples (0.2 s) advance by 2400 (50 ms). A recording shorter than one window
  // never enters the loop, so the energy stays 0 and the assertion below stops the test before the
  // slice is taken.
  for (std::size_t at = 0; at + 9600 <= rec.size(); at += 2400) {
    double e = 0;
    for (std::size_t i = at; i < at + 9600; ++i) e += rec[i] * rec[i];
    if (e > best_energy) best_energy = e, best = at;
  }
  // The limit is a mean square of 0.01, a sum of 96. A sine of amplitude 0.5 has a mean square of
  // 0.125, about 1200 over the window.
  ASSERT_GT(best_energy, 9600 * 0.01) << "nothing reached the cable (" << heard.size() << " bytes)";
  const std::vector<float> loud(rec.begin() + static_cast<std::ptrdiff_t>(best),
                                rec.begin() + static_cast<std::ptrdiff_t>(best + 9600));
  // Played at 48 kHz without conversion, the tone would come out near 479 Hz, well outside the 5
  // Hz tolerance.
  EXPECT_NEAR(frequency_of(loud, 48000.0), 440.0, 5.0);

  // Deleting the active profile's recordings empties the engine's slot.
  auto* poll = new QTimer(vorlix::testing::test_scope());  // ends with the test
  // The menu is handled from a timer because the right click below holds this function until the
  // menu is done; the timer must be running before that call.
  QObject::connect(poll, &QTimer::timeout, [poll] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) return;
    // Stopped before the click, so that events processed while the confirmation is open cannot run
    // this handler again. The timer is emitting at this moment, hence deleteLater.
    poll->stop();
    poll->deleteLater();
    // The answer is set up first, since the click may not return until the confirmation has
    // closed.
    answer_yes();
    // Picks the first action by position, so the test depends on deletion staying at the top of
    // the menu.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().front()).center());
  });
  poll->start(5);
  MainWindowTestAccess::_on_profile_button_right_click(w, w.current_profile);
  EXPECT_FALSE(engine::get_slot_copy(1));

  engine::shutdown_engine();
  fs::remove(tone);
}

bool xdotool(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }

void write_wav(const fs::path& p, int rate, int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  // Holds a quarter of a second of interleaved samples: 22050 Hz in two channels gives 11025
  // values, enough for the 5512 frames written below.
  std::vector<float> buf(static_cast<std::size_t>(rate * channels / 4), 0.2f);
  sf_writef_float(f, buf.data(), rate / 4);
  sf_close(f);
}

TEST(UploadOnTheDisplay, AFileDraggedFromAnotherProgramLandsInTheSlotAfterYes) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "DISPLAY is not set: start the test environment";
  const fs::path file = fs::path(::testing::TempDir()) / "Dragged Clip.wav";
  write_wav(file, 22050, 2);
  const fs::path slot = APPDIR() / "profiles" / "profile_1_data" / "slot0.wav";
  fs::create_directories(slot.parent_path());
  // The slot is filled beforehand so that the drop has to ask before replacing it.
  vorlix::testing::put(slot, "the old recording");

  MainWindow w;
  MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
  w.move(400, 40);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  MainWindowTestAccess::_show_upload_custom_audio_dialog(w);
  // The guarded pointer turns null when the dialog is destroyed, which the wait further down uses
  // as its sign that the dialog has gone.
  QPointer<UploadCustomAudioDialog> dialog = MainWindowTestAccess::_upload_dialog(w);
  ASSERT_TRUE(dialog && QTest::qWaitForWindowExposed(dialog.data()));
  QTest::qWait(200);
  const QPoint to = dialog->drop_zone->mapToGlobal(dialog->drop_zone->rect().center());

  QProcess source;
  source.start(QStringLiteral(VORLIX_DRAG_SOURCE), {QString::fromStdString(file.string())});
  ASSERT_TRUE(source.waitForReadyRead(10000)) << "the drag source did not start";
  // The source reports one line of three words, the last two being the screen coordinates where
  // the drag starts.
  const QStringList ready = QString::fromLatin1(source.readLine()).trimmed().split(' ');
  ASSERT_EQ(ready.size(), 3);
  const QPoint from(ready[1].toInt(), ready[2].toInt());

  QString asked;
  vorlix::testing::answer_next_modal<vorlix::popup_kit::NoticeDialog>([&asked](vorlix::popup_kit::NoticeDialog* d) {
    asked = d->windowTitle();
    for (auto* b : d->buttons)
      if (b->text() == "Yes") return b->click();
  });
  std::atomic<bool> ok{true}, moved{false};
  // The pointer is driven from a second thread because the sleeps and xdotool calls block, while
  // the main thread has to keep processing events for the drop to be received.
  std::thread hand([&] {
    using namespace std::chrono_literals;
    // Once one step fails, the short circuit skips every later xdotool call.
    ok = ok && xdotool("mousemove " + std::to_string(from.x()) + " " + std::to_string(from.y()));
    std::this_thread::sleep_for(200ms);
    ok = ok && xdotool("mousedown 1");
    std::this_thread::sleep_for(150ms);
    for (int i = 1; i <= 30 && ok; ++i) {
      // Multiplying before dividing makes the last step land exactly on the target. From (100,
      // 100) to (400, 250), step 10 is (200, 150).
      const QPoint at = from + (to - from) * i / 30;
      ok = ok && xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()));
      std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(300ms);
    ok = ok && xdotool("mouseup 1");
    moved = true;
  });
  const std::string wanted = vorlix::testing::slurp(file);
  // Waits for the whole outcome: the hand has finished, the slot holds the dragged file's bytes
  // and the dialog is gone. This wait also runs the event loop the drag needs, so it comes before
  // the join.
  const bool landed = QTest::qWaitFor([&] { return moved && vorlix::testing::slurp(slot) == wanted && !dialog; }, 20000);
  // Joined before the next fatal assertion, because returning with a joinable thread would
  // terminate the program.
  hand.join();
  ASSERT_TRUE(ok) << "xdotool failed";
  EXPECT_TRUE(landed);
  EXPECT_EQ(asked, "Slot Already Contains Audio");
  EXPECT_EQ(vorlix::testing::slurp(slot), wanted);
  source.kill();
  source.waitForFinished();
  // Iterates over a copy, so a dialog that leaves the open list when rejected does not disturb the
  // loop.
  for (QDialog* d : std::vector<QDialog*>(detail::OPEN_POPUPS())) d->reject();
  fs::remove(file);
}

}  // namespace
