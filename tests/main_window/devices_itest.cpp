// The device scan and the cable status on the test environment's virtual devices, read from
// the live PortAudio library and the sound server.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include "app/config.h"
#include "app/main_script.h"
#include "engine/audio_method.h"
#include "engine/support/device_audio.h"
#include "engine/streams/pa_stream.h"
#include "host/audio_devices.h"
#include "main_window/main_window.h"
#include "platform/system_audio.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;

TEST(DevicesOnTheTestEnvironment, ScanFindsEveryDeviceAndBothCables) {
  ASSERT_TRUE(vorlix::pa::initialize());
  // The device scan reads no list while this flag is off, so it must be set before the window
  // scans.
  AUDIO_IO_AVAILABLE.store(true);
  vorlix::audio_method::set_method("wasapi");
  MainWindow w;
  // Empty names mean no saved choice, which makes the scan pick the microphone and headphones by
  // itself.
  w.cfg->set("input_device_name", "");
  w.cfg->set("output_device_name", "");
  MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
  w._init_devices();
  QStringList lines;
  for (QTextBlock b = MainWindowTestAccess::console(w)->document()->begin(); b.isValid(); b = b.next())
    if (!b.text().isEmpty()) lines << b.text().mid(11);
  const QString all = lines.join('\n');
  // Stops the test here if an index is missing, because the lines below read all four. The console
  // text is printed to show what the scan saw.
  ASSERT_TRUE(MainWindowTestAccess::vmic_idx(w) && MainWindowTestAccess::capture_idx(w) &&
              MainWindowTestAccess::mic_idx(w) && w.head_idx)
      << all.toStdString();
  // The expected index comes from the scan's own result, since the numbering of live devices is
  // not fixed; the name is what is really checked.
  EXPECT_TRUE(lines.contains("[DEVICE] VB-Cable Input: [" + QString::number(*MainWindowTestAccess::vmic_idx(w)) +
                             "] CABLE Input (VB-Audio Virtual Cable)"))
      << all.toStdString();
  EXPECT_TRUE(lines.contains("[DEVICE] CABLE-B Output: [" + QString::number(*MainWindowTestAccess::capture_idx(w)) +
                             "] CABLE-B Output (VB-Audio Cable B)"));
  EXPECT_TRUE(
      lines.contains("[DEVICE] Microphone: [" + QString::number(*MainWindowTestAccess::mic_idx(w)) + "] Microphone"));
  EXPECT_TRUE(lines.contains("[DEVICE] Headphones: [" + QString::number(*w.head_idx) + "] Headphones"));
  EXPECT_TRUE(lines.contains("[DEVICE] All required devices found"));
  EXPECT_EQ(lines.back(), QString("[DEVICE] Final: Mic=%1, Capture=%2, VB-Cable=%3, Head=%4")
                              .arg(*MainWindowTestAccess::mic_idx(w))
                              .arg(*MainWindowTestAccess::capture_idx(w))
                              .arg(*MainWindowTestAccess::vmic_idx(w))
                              .arg(*w.head_idx));
  EXPECT_EQ(w._auto_mic_name, "Microphone");
  EXPECT_EQ(w._auto_head_name, "Headphones");

  // The status scan skips dots that do not exist, so labels are put in place to receive the
  // colours.
  MainWindowTestAccess::dot_base(w) = new QLabel(QStringLiteral("●"), &w);
  MainWindowTestAccess::dot_ab(w) = new QLabel(QStringLiteral("●"), &w);
  MainWindowTestAccess::_scan_vb_status(w);
  EXPECT_TRUE(MainWindowTestAccess::base_ok(w));
  EXPECT_TRUE(MainWindowTestAccess::ab_ok(w));
  EXPECT_EQ(MainWindowTestAccess::dot_base(w)->styleSheet(),
            "color: #39FF14; font-size: 14px; background: transparent; border: none;");
  EXPECT_EQ(MainWindowTestAccess::dot_ab(w)->styleSheet(),
            "color: #39FF14; font-size: 14px; background: transparent; border: none;");
}

// A cable whose sink is taken off the server while the window runs (PortAudio still names
// it): its Home row turns to the missing state, and back when the sink returns.
TEST(DevicesOnTheTestEnvironment, CableRowFollowsItsSinkGoingAndComingBack) {
  ASSERT_TRUE(vorlix::pa::initialize());
  AUDIO_IO_AVAILABLE.store(true);
  // The second cable's row is shown only with this method; with "wasapi" it is hidden and could
  // not be checked by its pixels.
  vorlix::audio_method::set_method("ab");
  MainWindow w;
  MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
  w.show();
  // The first scan also starts the watch on the sound server, without which the row would not
  // follow the sink.
  w._init_devices();
  MainWindowTestAccess::_scan_vb_status(w);
  QLabel* dot = MainWindowTestAccess::dot_ab(w);
  QLabel* caption = MainWindowTestAccess::vb_ab_lbl(w);
  ASSERT_TRUE(dot && caption && MainWindowTestAccess::dot_base(w));
  // The dot as painted: a few of its pixels in the colour.
  auto painted = [](QLabel* l, QColor c) {
    const QImage img = l->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor p = img.pixelColor(x, y);
        // Adds up the differences of the three channels and accepts less than 30, which allows for
        // smoothed edges. Against #39FF14 (57, 255, 20) a pixel of (60, 250, 25) differs by 13 and
        // counts; the red #FF4444 differs by 433 and does not.
        if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 30) ++n;
      }
    return n >= 3;
  };
  auto shown_in = [&](const char* colour) {
    // Style sheet and pixels must agree, so a colour that was set but not yet painted does not
    // pass.
    return dot->styleSheet().contains(colour) && caption->styleSheet().contains(colour) && painted(dot, QColor(colour));
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_in("#39FF14"); }, 3000));
  {
    // Holds the sink away for the length of this block; its end brings the sink back, which the
    // wait after the block relies on.
    vorlix::test::SinkAway away("vorlix_cable_b", "CABLE-B Input (VB-Audio Cable B)", "vorlix_cable_b_output");
    ASSERT_TRUE(away.taken());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown_in("#FF4444"); }, 5000));
    EXPECT_TRUE(dot->isVisible() && caption->isVisible());
    EXPECT_EQ(caption->text(), "VB-Audio A+B");
    EXPECT_FALSE(MainWindowTestAccess::ab_ok(w));
    // The other cable keeps its colour: one missing sink must not turn both rows.
    EXPECT_TRUE(MainWindowTestAccess::dot_base(w)->styleSheet().contains("#39FF14"));
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_in("#39FF14"); }, 5000));
  EXPECT_TRUE(MainWindowTestAccess::ab_ok(w));
  // The method is shared by the whole process, so it is put back for the tests that follow.
  vorlix::audio_method::set_method("wasapi");
}

// PortAudio's default devices are the sound server's "default" PCM: they are judged by the
// descriptions of the server's default sink and source.
TEST(DevicesOnTheTestEnvironment, DefaultDevicesAreJudgedByTheSoundServersNames) {
  ASSERT_TRUE(vorlix::pa::initialize());
  auto sys = vorlix::platform::system_audio();
  auto cat = portaudio_device_catalogue();
  const auto in = cat->default_input();
  const auto out = cat->default_output();
  // Both defaults are read through their optionals below, so a missing one ends the test here.
  ASSERT_TRUE(in && out);
  // The flag tells the direction: false asks for the playback name, true for the capture name.
  EXPECT_EQ(cat->default_device_name(*out, false), sys->default_playback_device().friendly_name);
  const auto source = sys->default_capture_device();
  // Checked by itself because two empty names would also be equal and the comparison below would
  // prove nothing.
  EXPECT_FALSE(source.friendly_name.empty());
  EXPECT_EQ(cat->default_device_name(*in, true), source.friendly_name);
}
