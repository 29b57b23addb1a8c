// On the test environment: the start-up restore of the default playback device on the real
// sound server, and the microphone-test launch finding the cable among PortAudio's devices.
#include <gtest/gtest.h>

#include <portaudio.h>

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include "app/config.h"
#include "app/main_script.h"
#include "engine/audio_device_restore.h"
#include "engine/streams/pa_stream.h"
#include "main_window/main_window.h"
#include "platform/system_audio.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
namespace restore = vorlix::audio_device_restore;

namespace {

QStringList console_lines(MainWindow& w) {
  // Runs waiting events first, so that a line logged by way of the event queue is in the view
  // before it is read.
  QCoreApplication::processEvents();
  QStringList out;
  // Cuts the first 11 characters, the length of a prefix such as "[12:34:56] ", so that lines
  // compare from their tag on. A longer or shorter prefix would break the comparisons below.
  for (QTextBlock b = MainWindowTestAccess::console(w)->document()->begin(); b.isValid(); b = b.next())
    if (!b.text().isEmpty()) out << b.text().mid(11);
  return out;
}

const QString kRestored = QStringLiteral("[DEVICE] Default audio output restored to your previous device");

TEST(DeferredStartupOnTheTestEnvironment, APendingRestoreIsLoggedOnceAndNoneWithoutOne) {
  auto sys = vorlix::platform::system_audio();
  const std::string before = sys->default_playback_device().friendly_name;
  ASSERT_FALSE(before.empty());
  MainWindow w;
  // Swaps in an empty view, so the lines read later come from this test. The window is its parent
  // and deletes it.
  MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);

  w._check_audio_device_restore();
  EXPECT_FALSE(console_lines(w).contains(kRestored));

  // The order matters: saving after the switch would record the headphones as the device to go
  // back to.
  ASSERT_TRUE(restore::save_default_device_for_restore());
  ASSERT_TRUE(restore::_set_default_playback_device("Headphones"));
  // If the default had not really changed, finding the old name at the end would not prove a
  // restore.
  ASSERT_NE(sys->default_playback_device().friendly_name, before);
  w._check_audio_device_restore();
  w._check_audio_device_restore();  // disarmed by the first
  EXPECT_EQ(console_lines(w).count(kRestored), 1);
  EXPECT_EQ(sys->default_playback_device().friendly_name, before);
  EXPECT_FALSE(restore::has_pending_restore());
}

TEST(DeferredStartupOnTheTestEnvironment, MicTestFindsTheCablesLowestIndexAndOpensTheTestWindow) {
  // PortAudio has to be initialised before its devices can be listed; otherwise the count is a
  // negative error code and the loop never runs.
  ASSERT_TRUE(vorlix::pa::initialize());
  ENGINE_AVAILABLE = true;
  AUDIO_IO_AVAILABLE = true;
  int lowest = -1;
  QString name;
  for (int i = 0; i < Pa_GetDeviceCount() && lowest < 0; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    const QString n = QString::fromUtf8(info->name);
    // Requiring input channels leaves out playback devices. The name is compared in upper case and
    // without its closing bracket, so different endings still match.
    if (info->maxInputChannels > 0 && n.toUpper().contains("CABLE OUTPUT (VB-AUDIO VIRTUAL CABLE")) {
      lowest = i;
      name = n;
    }
  }
  ASSERT_GE(lowest, 0) << "the test environment lists no cable recording device";

  MainWindow w;
  MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
  // The flag alone satisfies the engine check; no engine is started here.
  w.engine_running = true;
  w.show();
  MainWindowTestAccess::_test_microphone(w);
  const QStringList lines = console_lines(w);
  EXPECT_TRUE(lines.contains(QStringLiteral("[TEST] Found VB-Cable Output at device %1: %2").arg(lowest).arg(name)))
      << lines.join('\n').toStdString();
  EXPECT_EQ(lines.back(), "[TEST] Microphone test window opened");
  ASSERT_EQ(w.open_dialogs.size(), 1u);
  // A QPointer turns null if the window is deleted, so the check below cannot follow a dangling
  // pointer.
  QPointer<QWidget> test_window = w.open_dialogs.front();
  ASSERT_TRUE(test_window && test_window->isVisible());

  // A second press only raises the open window.
  MainWindowTestAccess::_test_microphone(w);
  EXPECT_EQ(w.open_dialogs.size(), 1u);
  EXPECT_EQ(console_lines(w).count("[TEST] Microphone test window opened"), 1);

  // The test window is still open here, so the warning must come before the step that would merely
  // raise it.
  w.engine_running = false;
  MainWindowTestAccess::_test_microphone(w);  // the engine check comes first
  QCoreApplication::processEvents();
  bool warned = false;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible() && d->windowTitle() == "Engine Not Running") {
      warned = true;
      // The title check keeps this from closing the microphone window, which is also a visible
      // dialog.
      d->reject();
    }
  EXPECT_TRUE(warned);
  qobject_cast<QDialog*>(test_window.data())->reject();
  // Keeps the event loop running for a moment, so that work posted by closing the window can
  // finish while w still exists.
  QTest::qWait(200);
}

}  // namespace
