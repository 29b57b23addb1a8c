// The device scan and the cable status check on a hand-made device list: the cables by name,
// the scoring of microphones and headphones, the saved choice, the defaults as fallback, the
// console report, bad names and unreadable lists; then the status dots and the pass-through
// rule of each capture method.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTest>

#include "app/config.h"
#include "app/main_script.h"
#include "engine/audio_method.h"
#include "main_window/controls/device_drop_down.h"
#include "host/audio_devices.h"
#include "main_window/devices/cable_scan.h"
#include "main_window/main_window.h"
#include "platform/virtual_cables.h"
#include "tests/main_window/support/main_window_access.h"

using namespace vorlix::vorlix_gui_qt;
using vorlix::audio_method::set_method;

namespace {

AudioDevice in(const std::string& name, int channels = 2) { return AudioDevice{0, name, paALSA, channels, 0}; }
AudioDevice out(const std::string& name, int channels = 2) { return AudioDevice{0, name, paALSA, 0, channels}; }
AudioDevice other_api(AudioDevice d) {
  d.host_api_type = paJACK;
  return d;
}

// The full set the scan needs: microphone 0, headphones 1, cable input 2, cable output 3,
// second cable output 4.
std::vector<AudioDevice> complete() {
  return {in("Microphone (Realtek Audio)"), out("Headphones (Realtek Audio)"),
          out("CABLE Input (VB-Audio Virtual Cable)"), in("CABLE Output (VB-Audio Virtual Cable)"),
          in("CABLE-B Output (VB-Audio Cable B)")};
}

class DevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AUDIO_IO_AVAILABLE.store(true);
    set_method("wasapi");
    w.cfg->set("input_device_name", "");
    w.cfg->set("output_device_name", "");
    MainWindowTestAccess::audio_devices(w) = table;
    MainWindowTestAccess::console(w) = new QPlainTextEdit(&w);
  }

  // The console's lines without their stamps.
  std::vector<QString> lines() const {
    std::vector<QString> out;
    for (QTextBlock b = MainWindowTestAccess::console(w)->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) out.push_back(b.text().mid(11));
    return out;
  }
  bool logged(const QString& line) const {
    for (const auto& l : lines())
      if (l == line) return true;
    return false;
  }
  bool logged_starting(const QString& start) const {
    for (const auto& l : lines())
      if (l.startsWith(start)) return true;
    return false;
  }

  void scan(std::vector<AudioDevice> list, std::optional<int> def_in = {}, std::optional<int> def_out = {}) {
    table->set_devices(std::move(list));
    table->set_defaults(def_in, def_out);
    MainWindowTestAccess::console(w)->clear();
    w._init_devices();
  }

  MainWindow w;
  std::shared_ptr<TableAudioDevices> table = std::make_shared<TableAudioDevices>();
};

TEST_F(DevicesTest, CompleteSetIsFoundAndReported) {
  scan(complete());
  EXPECT_EQ(MainWindowTestAccess::mic_idx(w), 0);
  EXPECT_EQ(w.head_idx, 1);
  EXPECT_EQ(MainWindowTestAccess::vmic_idx(w), 2);
  EXPECT_EQ(MainWindowTestAccess::cable_output_idx(w), 3);
  EXPECT_EQ(MainWindowTestAccess::capture_idx(w), 4);
  EXPECT_EQ(w._auto_mic_name, "Microphone (Realtek Audio)");
  EXPECT_EQ(w._auto_head_name, "Headphones (Realtek Audio)");
  const std::vector<QString> want{
      "[DEVICE] Scanning audio devices...",
      "[DEVICE] VB-Cable Input: [2] CABLE Input (VB-Audio Virtual Cable)",
      "[DEVICE] CABLE Output (capture): [3] CABLE Output (VB-Audio Virtual Cable)",
      "[DEVICE] CABLE-B Output: [4] CABLE-B Output (VB-Audio Cable B)",
      "[DEVICE] Microphone: [0] Microphone (Realtek Audio)",
      "[DEVICE] Headphones: [1] Headphones (Realtek Audio)",
      "[DEVICE] All required devices found",
      "[DEVICE] Final: Mic=0, Capture=4, VB-Cable=2, Head=1",
  };
  EXPECT_EQ(lines(), want);
  ASSERT_TRUE(MainWindowTestAccess::_devices_scanned_at(w).has_value());
}

// A cable's ALSA names are there whether or not the sound server has the cable: the scan
// counts a cable only while the server holds its sink and its output source, and says the
// cable is missing otherwise (the engine start then offers the cable setup). Without the
// server's names (no server answering) the names decide.
TEST_F(DevicesTest, ACableCountsOnlyWhereTheServerHasItsSinkAndSource) {
  namespace vc = vorlix::platform::virtual_cables;
  const struct {
    const char* what;
    std::optional<ServerDeviceNames> names;
    bool base, second;
  } cases[] = {
      {"no server", std::nullopt, true, true},
      {"both cables", ServerDeviceNames{{vc::SINK_CABLE, vc::SINK_CABLE_B}, {vc::SOURCE_CABLE, vc::SOURCE_CABLE_B}},
       true, true},
      {"the cable's sink gone", ServerDeviceNames{{vc::SINK_CABLE_B}, {vc::SOURCE_CABLE, vc::SOURCE_CABLE_B}}, false,
       true},
      {"the second cable's source gone", ServerDeviceNames{{vc::SINK_CABLE, vc::SINK_CABLE_B}, {vc::SOURCE_CABLE}},
       true, false},
      {"no cable", ServerDeviceNames{{"alsa_output.pci"}, {"alsa_input.pci"}}, false, false},
  };
  set_method("ab");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    table->set_server_device_names(c.names);
    MainWindowTestAccess::base_ok(w) = MainWindowTestAccess::ab_ok(w) = true;
    scan(complete());
    EXPECT_EQ(MainWindowTestAccess::vmic_idx(w).has_value(), c.base);
    EXPECT_EQ(MainWindowTestAccess::cable_output_idx(w).has_value(), c.base);
    EXPECT_EQ(MainWindowTestAccess::capture_idx(w).has_value(), c.second);
    EXPECT_EQ(MainWindowTestAccess::base_ok(w), c.base);
    EXPECT_EQ(MainWindowTestAccess::ab_ok(w), c.second);
    EXPECT_EQ(logged("[DEVICE] VB-Cable Input: [2] CABLE Input (VB-Audio Virtual Cable)"), c.base);
    EXPECT_EQ(logged("[DEVICE] All required devices found"), c.base && c.second);
    if (!c.base) {
      EXPECT_TRUE(logged_starting("[ERROR] Missing devices: VB-Audio Virtual Cable"));
    }
  }
  table->set_server_device_names(std::nullopt);
  set_method("wasapi");
}

// The second cable is missing only for the method that uses it: Clean Voice ("ab") lists it
// with the devices; Quick Start ("wasapi"), which records the output's monitor, finds all it
// needs.
TEST_F(DevicesTest, MissingSecondCableIsListedOnlyForTheMethodThatUsesIt) {
  auto list = complete();
  list.pop_back();
  list.push_back(other_api(in("CABLE-B Output (VB-Audio Cable B)")));  // not on the primary host API
  const struct {
    const char* method;
    std::vector<QString> tail;
  } cases[] = {
      {"ab",
       {"[ERROR] Missing devices: VB-Audio Cable-B", "[DEBUG] Available audio devices:",
        "  [0] Microphone (Realtek Audio) - IN:2 OUT:0", "  [1] Headphones (Realtek Audio) - IN:0 OUT:2",
        "  [2] CABLE Input (VB-Audio Virtual Cable) - IN:0 OUT:2",
        "  [3] CABLE Output (VB-Audio Virtual Cable) - IN:2 OUT:0"}},
      {"wasapi",
       {"[DEVICE] All required devices found", "[DEVICE] Final: Mic=0, Capture=None, VB-Cable=2, Head=1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    set_method(c.method);
    scan(list);
    EXPECT_FALSE(MainWindowTestAccess::capture_idx(w));
    auto got = lines();
    ASSERT_GE(got.size(), c.tail.size());
    EXPECT_EQ(std::vector<QString>(got.end() - static_cast<long>(c.tail.size()), got.end()), c.tail);
    EXPECT_EQ(logged_starting("[ERROR] Missing devices"), std::string(c.method) == "ab");
  }
  set_method("wasapi");
}

TEST_F(DevicesTest, NoDevicesAtAll) {
  scan({});
  EXPECT_FALSE(MainWindowTestAccess::mic_idx(w) || w.head_idx || MainWindowTestAccess::vmic_idx(w) ||
               MainWindowTestAccess::capture_idx(w) || MainWindowTestAccess::cable_output_idx(w));
  const std::vector<QString> want{
      "[DEVICE] Scanning audio devices...",
      "[ERROR] Missing devices: Microphone, VB-Audio Virtual Cable, Headset/Speakers",
      "[DEBUG] Available audio devices:",
  };
  EXPECT_EQ(lines(), want);
}

TEST_F(DevicesTest, LetteredCableIsNeverTheCableInput) {
  for (bool lettered_first : {true, false}) {
    std::vector<AudioDevice> list{out("CABLE-A Input (VB-Audio Cable A)"), out("CABLE Input (VB-Audio Virtual Cable)")};
    if (!lettered_first) std::swap(list[0], list[1]);
    scan(list);
    EXPECT_EQ(MainWindowTestAccess::vmic_idx(w), lettered_first ? 1 : 0);
  }
}

TEST_F(DevicesTest, ScoringTable) {
  struct Case {
    std::vector<AudioDevice> list;
    std::optional<int> def_in;
    std::optional<int> want_mic;
  };
  const AudioDevice filler = out("Speakers (filler)");
  const std::vector<Case> cases{
      // 2.5 beats 2; equal scores go to the lower index.
      {{filler, filler, filler, in("Microphone (USB Audio Device)"), filler, in("Microphone (Realtek Audio)")}, 5, 5},
      {{filler, filler, filler, in("Microphone (USB Audio Device)"), filler, in("Microphone (Realtek Audio)")}, {}, 3},
      // -3 loses to 1, and wins alone.
      {{in("Microphone (NVIDIA Broadcast)"), in("Line In (Realtek Audio)")}, {}, 1},
      {{in("Microphone (NVIDIA Broadcast)")}, {}, 0},
      // Exclusions and devices without input are no candidates.
      {{in("Virtual Mic"), out("Microphone (output only)"), in("Analog In")}, {}, 2},
  };
  for (const auto& c : cases) {
    scan(c.list, c.def_in);
    EXPECT_EQ(MainWindowTestAccess::mic_idx(w), c.want_mic) << c.list.back().name;
  }
  // -8 wins only alone; a digital output is no candidate at all.
  scan({out("Headset Earphone (Wireless Controller)"), out("Speakers (Realtek Audio)")});
  EXPECT_EQ(w.head_idx, 1);
  scan({out("Headset Earphone (Wireless Controller)"), out("Digital Output (Realtek)")});
  EXPECT_EQ(w.head_idx, 0);
  scan({out("Digital Output (Realtek)")});
  EXPECT_FALSE(w.head_idx);

  EXPECT_EQ(MainWindowTestAccess::_best({}, {"Mic"}, 0), std::nullopt);
  EXPECT_EQ(MainWindowTestAccess::_best({{4, "Mic (voicemod) controller"}, {6, "mic"}}, {"Mic"}, {}), 6);  // -13 < 1
}

TEST_F(DevicesTest, SavedChoiceMatchesExactlyThenByPrefixIgnoringCase) {
  struct Case {
    std::string saved;
    std::optional<int> want;
  };
  const std::vector<AudioDevice> list{in("Microphone (Realtek Audio)"), in("Microphone (2- USB Audio Device)"),
                                      out("Speakers (Realtek(R) Audio)"), out("Headphones")};
  const std::vector<Case> cases{
      {"Microphone (USB Audio Device)", 1},  // through the cleaning, exact pass
      {"microphone (usb audio device)", 1},
      {"Microphone", 0},                      // prefix pass: the first that starts with it
      {"Microphone (Realtek Audio) extra", 0},  // the saved name starts with a device's name
  };
  for (const auto& c : cases) {
    w.cfg->set("input_device_name", c.saved);
    scan(list);
    EXPECT_EQ(MainWindowTestAccess::mic_idx(w), c.want) << c.saved;
    EXPECT_TRUE(logged_starting("[DEVICE] Microphone (chosen in Settings): [")) << c.saved;
  }
  w.cfg->set("input_device_name", "");
  w.cfg->set("output_device_name", "Speakers (Realtek");
  scan(list);
  EXPECT_EQ(w.head_idx, 2);
  EXPECT_TRUE(logged("[DEVICE] Headphones (chosen in Settings): [2] Speakers (Realtek(R) Audio)"));

  // A name that matches nothing: the line, then the automatic choice.
  w.cfg->set("output_device_name", "Gone Headset");
  scan(list);
  EXPECT_TRUE(logged("[DEVICE] Saved headphones 'Gone Headset' not found - using auto-detect"));
  EXPECT_EQ(w.head_idx, 3);
}

// Names from outside (the saved choice in config.json, a device's name) never start a console
// line of their own: their line breaks show as escapes on the line that names them. The
// ordinary name beside them stays as it is.
TEST_F(DevicesTest, ForgedLinesInDeviceNamesShowAsEscapes) {
  const std::string forged = "\n[01:02:03] [ERROR] FORGED";
  w.cfg->set("output_device_name", "Nope" + forged + "-BY-CONFIG");
  scan({in("Microphone" + forged + "-BY-DEVICE"), out("Headphones (Realtek Audio)"),
        out("CABLE Input (VB-Audio Virtual Cable)" + forged + "-BY-CABLE")});
  for (const QString& l : lines()) EXPECT_FALSE(l.contains("FORGED") && !l.contains("\\n[01:02:03]")) << l.toStdString();
  EXPECT_TRUE(logged("[DEVICE] Saved headphones 'Nope\\n[01:02:03] [ERROR] FORGED-BY-CONFIG' not found - using auto-detect"));
  EXPECT_TRUE(logged("[DEVICE] Microphone: [0] Microphone\\n[01:02:03] [ERROR] FORGED-BY-DEVICE"));
  EXPECT_TRUE(logged("[DEVICE] VB-Cable Input: [2] CABLE Input (VB-Audio Virtual Cable)\\n[01:02:03] [ERROR] FORGED-BY-CABLE"));
  EXPECT_TRUE(logged("[DEVICE] Headphones: [1] Headphones (Realtek Audio)"));
  // A device chosen in Settings is logged the same way.
  MainWindowTestAccess::_on_device_choice(w, false, 1, QString::fromStdString("Nope" + forged));
  EXPECT_TRUE(logged("[SETTINGS] Headphones: Nope\\n[01:02:03] [ERROR] FORGED"));
  w.cfg->set("output_device_name", "");
}

TEST_F(DevicesTest, DefaultDeviceFallbacks) {
  // The default input is the cable's output: refused.
  table->set_default_names(std::nullopt, std::nullopt);
  scan({in("CABLE Output (VB-Audio Virtual Cable)")}, 0, {});
  EXPECT_FALSE(MainWindowTestAccess::mic_idx(w));
  // "Mapper" is refused for the microphone only.
  scan({in("Microsoft Sound Mapper - Input"), out("Microsoft Sound Mapper - Output")}, 0, 1);
  EXPECT_FALSE(MainWindowTestAccess::mic_idx(w));
  EXPECT_EQ(w.head_idx, 1);
  EXPECT_TRUE(logged("[DEVICE] Headphones (fallback default): [1] Microsoft Sound Mapper - Output"));
  // The sound server's "default" device is judged by the name of what is behind it.
  table->set_default_names("Monitor of CABLE Input", "Speakers");
  scan({in("default"), out("default")}, 0, 1);
  EXPECT_FALSE(MainWindowTestAccess::mic_idx(w));
  EXPECT_EQ(w.head_idx, 1);
  EXPECT_TRUE(logged("[DEVICE] Headphones (fallback default): [1] Speakers"));
  table->set_default_names("Built-in Audio Analog Stereo", "Virtual Sink");
  scan({in("default"), out("default")}, 0, 1);
  EXPECT_EQ(MainWindowTestAccess::mic_idx(w), 0);
  EXPECT_FALSE(w.head_idx);
  // Defaults that cannot be read: no fallback, no line, the scan goes on.
  table->set_defaults_failure("no defaults");
  scan({in("default")}, 0, {});
  EXPECT_FALSE(MainWindowTestAccess::mic_idx(w));
  EXPECT_TRUE(logged_starting("[ERROR] Missing devices: Microphone,"));
}

TEST_F(DevicesTest, ListCleansHidesAndFoldsDuplicates) {
  table->set_devices({out("x"), in("CABLE Output (VB-Audio Virtual Cable)"), in("  Microphone (Webcam) "),
                      in("Microsoft Sound Mapper - Input"), in("Line In (12- Audio Box)"), in("Primary Sound Capture"),
                      other_api(in("Jack Mic")), in("Mic (3- Webcam)"), in("microphone (webcam)")});
  const auto got = w._list_audio_devices(true);
  const std::vector<MainWindow::DeviceCandidate> want{
      {2, "Microphone (Webcam)"}, {4, "Line In (Audio Box)"}, {7, "Mic (Webcam)"}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(MainWindowTestAccess::_device_name_clean("  Line In (12- Audio Box)  "), "Line In (Audio Box)");
  EXPECT_EQ(MainWindowTestAccess::_device_name_clean(" Speakers (2- USB (3- Hub)) "), "Speakers (USB (Hub))");
  EXPECT_EQ(MainWindowTestAccess::_device_name_clean("\tPlain name "), "Plain name");
  EXPECT_EQ(MainWindowTestAccess::_device_name_clean("Odd (- x) (12-x)"), "Odd (- x) (12-x)");
}

TEST_F(DevicesTest, UnreadableListAndBadInput) {
  MainWindowTestAccess::vmic_idx(w) = 9;
  w._auto_mic_name = "Earlier";
  table->set_failure("Host error");
  w._init_devices();
  EXPECT_EQ(lines(), std::vector<QString>{"[ERROR] Device scan failed: Host error"});
  EXPECT_FALSE(MainWindowTestAccess::vmic_idx(w));
  EXPECT_EQ(w._auto_mic_name, "Earlier");
  MainWindowTestAccess::console(w)->clear();
  EXPECT_TRUE(w._list_audio_devices(false).empty());
  EXPECT_EQ(lines(), std::vector<QString>{"[ERROR] Could not list audio devices: Host error"});
  table->set_failure(std::nullopt);

  // A device-name setting that is not text ends the scan after the cables were found.
  w.cfg->set("input_device_name", 42);
  scan(complete());
  EXPECT_EQ(MainWindowTestAccess::vmic_idx(w), 2);
  EXPECT_FALSE(MainWindowTestAccess::mic_idx(w));
  EXPECT_TRUE(logged_starting("[ERROR] Device scan failed: "));
  w.cfg->set("input_device_name", "");

  // Empty, broken and huge names neither crash nor match.
  const std::string huge(20000, 'M');
  scan({in(""), in("Micro\xff\xfephone"), out(huge + " Headphone"), in("\xc3")});
  EXPECT_EQ(MainWindowTestAccess::mic_idx(w), 1);
  EXPECT_EQ(w.head_idx, 2);
  EXPECT_EQ(w._auto_head_name.size(), static_cast<qsizetype>(huge.size() + 10));
  EXPECT_TRUE(logged("[ERROR] Missing devices: VB-Audio Virtual Cable"));
}

TEST_F(DevicesTest, DropDownsShowTheNewAutomaticNames) {
  MainWindowTestAccess::input_device_dd(w) = new DeviceDropDown(&w);
  MainWindowTestAccess::output_device_dd(w) = new DeviceDropDown(&w);
  w.cfg->set("output_device_name", "Gone Headset");
  scan(complete());
  EXPECT_EQ(MainWindowTestAccess::input_device_dd(w)->currentText(), "Auto: Microphone (Realtek Audio)");
  EXPECT_EQ(MainWindowTestAccess::output_device_dd(w)->currentText(), "Gone Headset (not connected)");
}

TEST(CableScan, NamesInAnyCaseAndHostApi) {
  AUDIO_IO_AVAILABLE.store(true);
  struct Case {
    std::vector<AudioDevice> list;
    bool base, ab;
  };
  const std::vector<Case> cases{
      {{out("CABLE-A Input (VB-Audio Cable A)"), in("CABLE-A Output (VB-Audio Cable A)")}, true, true},
      {{other_api(out("cable input (vb-audio virtual cable)"))}, true, false},
      {{in("Cable-B Output (VB-Audio Cable B)")}, false, true},
      {{in("Microphone"), out("")}, false, false},
      {{}, false, false},
  };
  for (const auto& c : cases) {
    TableAudioDevices t;
    t.set_devices(c.list);
    EXPECT_EQ(_scan_vb_devices(&t), std::make_pair(c.base, c.ab));
  }
  TableAudioDevices bad;
  bad.set_failure("gone");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(_scan_vb_devices(&bad), std::make_pair(false, false));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Audio device scan failed: gone\n");
  AUDIO_IO_AVAILABLE.store(false);
  TableAudioDevices good;
  good.set_devices({out("CABLE Input (VB-Audio Virtual Cable)")});
  EXPECT_EQ(_scan_vb_devices(&good), std::make_pair(false, false));
  EXPECT_EQ(good.list_reads(), 0);
}

// The Home tab's row and the Settings tab's box, as their builders make them.
class CableStatusTest : public DevicesTest {
 protected:
  void SetUp() override {
    DevicesTest::SetUp();
    MainWindowTestAccess::dot_base(w) = new QLabel(QStringLiteral("●"), &w);
    MainWindowTestAccess::vb_base_lbl(w) = new QLabel(QStringLiteral("VB-Audio Virtual Cable"), &w);
    MainWindowTestAccess::dot_ab(w) = new QLabel(QStringLiteral("●"), &w);
    MainWindowTestAccess::vb_ab_lbl(w) = new QLabel(QStringLiteral("VB-Audio A+B"), &w);
    box = new QCheckBox(&w);
    MainWindowTestAccess::cb_passthrough(w) = box;
    w.show();
  }
  static QString style(const char* colour, int px) {
    return QString("color: %1; font-size: %2px; background: transparent; border: none;").arg(colour).arg(px);
  }
  void status(std::vector<AudioDevice> list) {
    table->set_devices(std::move(list));
    MainWindowTestAccess::_scan_vb_status(w);
  }
  bool stored_passthrough() const { return w.cfg->get("mic_passthrough", nullptr) == true; }
  QCheckBox* box = nullptr;
};

TEST_F(CableStatusTest, DotsAndPassThroughPerMethod) {
  QSignalSpy toggled(box, &QCheckBox::toggled);
  // Loopback method, cable present, first scan with no stored choice: the box goes on.
  w.cfg->edit_data([](auto& d) { d.erase("mic_passthrough"); });
  status({out("CABLE Input (VB-Audio Virtual Cable)")});
  EXPECT_TRUE(MainWindowTestAccess::base_ok(w));
  EXPECT_FALSE(MainWindowTestAccess::ab_ok(w));
  EXPECT_EQ(MainWindowTestAccess::dot_base(w)->styleSheet(), style("#39FF14", 14));
  EXPECT_EQ(MainWindowTestAccess::vb_base_lbl(w)->styleSheet(), style("#39FF14", 11));
  EXPECT_FALSE(MainWindowTestAccess::dot_ab(w)->isVisible());
  EXPECT_FALSE(MainWindowTestAccess::vb_ab_lbl(w)->isVisible());
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(stored_passthrough());

  // "ab" without the second cable: shown in red, the box shows the pass-through off, and the
  // setting stays the user's.
  set_method("ab");
  status({out("CABLE Input (VB-Audio Virtual Cable)")});
  EXPECT_TRUE(MainWindowTestAccess::dot_ab(w)->isVisible());
  EXPECT_TRUE(MainWindowTestAccess::vb_ab_lbl(w)->isVisible());
  EXPECT_EQ(MainWindowTestAccess::dot_ab(w)->styleSheet(), style("#FF4444", 14));
  EXPECT_EQ(MainWindowTestAccess::vb_ab_lbl(w)->styleSheet(), style("#FF4444", 11));
  EXPECT_FALSE(box->isChecked());
  EXPECT_TRUE(stored_passthrough());

  // "ab" once the second cable exists (the setup made it): green, and the box shows the
  // user's setting again, on or off.
  status({out("CABLE Input (VB-Audio Virtual Cable)"), in("CABLE-B Output (VB-Audio Cable B)")});
  EXPECT_TRUE(MainWindowTestAccess::ab_ok(w));
  EXPECT_EQ(MainWindowTestAccess::dot_base(w)->styleSheet(), style("#39FF14", 14));
  EXPECT_EQ(MainWindowTestAccess::dot_ab(w)->styleSheet(), style("#39FF14", 14));
  EXPECT_TRUE(stored_passthrough());
  EXPECT_TRUE(box->isChecked());
  w.cfg->set("mic_passthrough", false);
  status({out("CABLE Input (VB-Audio Virtual Cable)"), in("CABLE-B Output (VB-Audio Cable B)")});
  EXPECT_EQ(w.cfg->get("mic_passthrough", nullptr), false);
  EXPECT_FALSE(box->isChecked());

  // An unreadable list: both missing.
  table->set_failure("gone");
  ::testing::internal::CaptureStdout();
  MainWindowTestAccess::_scan_vb_status(w);
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(MainWindowTestAccess::base_ok(w) || MainWindowTestAccess::ab_ok(w));
  EXPECT_EQ(MainWindowTestAccess::dot_base(w)->styleSheet(), style("#FF4444", 14));
  EXPECT_EQ(MainWindowTestAccess::dot_ab(w)->styleSheet(), style("#FF4444", 14));
  // Every change of the box happened with its signals blocked.
  EXPECT_EQ(toggled.count(), 0);
}

TEST_F(CableStatusTest, ExplicitOffSurvivesLoopbackScansUntilAMethodSwitch) {
  w.cfg->set("mic_passthrough", false);
  for (int i = 0; i < 3; ++i) status({out("CABLE Input (VB-Audio Virtual Cable)")});
  EXPECT_EQ(w.cfg->get("mic_passthrough", nullptr), false);
  EXPECT_FALSE(box->isChecked());
  // A switch from "ab" to the loopback method within the run turns it on.
  set_method("ab");
  status({out("CABLE Input (VB-Audio Virtual Cable)"), in("CABLE-B Output (VB-Audio Cable B)")});
  EXPECT_EQ(w.cfg->get("mic_passthrough", nullptr), false);
  set_method("wasapi");
  status({out("CABLE Input (VB-Audio Virtual Cable)")});
  EXPECT_TRUE(stored_passthrough());
  EXPECT_TRUE(box->isChecked());
}

// PortAudio keeps naming a cable whose sink has gone; the rows follow the sound server's
// devices instead: red when a cable goes, green when it returns, also right after a status
// scan. The pass-through setting stays as the user left it.
TEST_F(CableStatusTest, RowsFollowTheCablesOnTheServer) {
  // The server's names of the cables' sinks and output sources.
  const ServerDeviceNames both{{"speakers", "vorlix_cable", "vorlix_cable_b"},
                               {"mic", "vorlix_cable_output", "vorlix_cable_b_output"}};
  const ServerDeviceNames base{{"speakers", "vorlix_cable"}, {"mic", "vorlix_cable_output"}};
  // A sink gone with its source left behind (as PipeWire leaves it) is a cable gone too.
  const ServerDeviceNames b_sink_gone{{"speakers", "vorlix_cable"},
                                      {"mic", "vorlix_cable_output", "vorlix_cable_b_output"}};
  auto rows = [&] {
    const auto* s = MainWindowTestAccess::dot_base(w);
    const auto* a = MainWindowTestAccess::dot_ab(w);
    return std::make_pair(s->styleSheet() == style("#39FF14", 14), a->styleSheet() == style("#39FF14", 14));
  };
  auto captions_match_dots = [&] {
    return MainWindowTestAccess::vb_base_lbl(w)->styleSheet().mid(0, 14) ==
               MainWindowTestAccess::dot_base(w)->styleSheet().mid(0, 14) &&
           MainWindowTestAccess::vb_ab_lbl(w)->styleSheet().mid(0, 14) ==
               MainWindowTestAccess::dot_ab(w)->styleSheet().mid(0, 14);
  };
  set_method("ab");
  w.cfg->set("mic_passthrough", true);
  box->setChecked(true);
  table->set_server_device_names(both);
  scan(complete());  // the first scan starts the device watch
  status(complete());
  ASSERT_EQ(rows(), std::make_pair(true, true));

  struct Step {
    const char* name;
    ServerDeviceNames server;
    std::pair<bool, bool> shown;
  };
  for (const Step& step : {Step{"the second cable's sink goes", b_sink_gone, {true, false}},
                           Step{"its source goes too", base, {true, false}},
                           Step{"both cables go", {{"speakers"}, {"mic"}}, {false, false}},
                           Step{"both come back", both, {true, true}}}) {
    SCOPED_TRACE(step.name);
    table->set_server_device_names(step.server);
    table->notify_change();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows() == step.shown; }, 3000));
    EXPECT_EQ(std::make_pair(MainWindowTestAccess::base_ok(w), MainWindowTestAccess::ab_ok(w)), step.shown);
    EXPECT_TRUE(captions_match_dots());
    EXPECT_EQ(w.cfg->get("mic_passthrough", nullptr), true);
    EXPECT_TRUE(box->isChecked());
  }
  // A status scan (an engine start, say) finds the names in PortAudio, and the server's word
  // follows at once.
  table->set_server_device_names(base);
  status(complete());
  EXPECT_TRUE(QTest::qWaitFor([&] { return rows() == std::make_pair(true, false); }, 3000));
  // A cable PortAudio does not name stays missing whatever the server has.
  status({out("CABLE Input (VB-Audio Virtual Cable)")});
  table->set_server_device_names(both);
  table->notify_change();
  QTest::qWait(400);
  EXPECT_EQ(rows(), std::make_pair(true, false));
}

TEST_F(CableStatusTest, MissingWidgetsAreSkipped) {
  MainWindowTestAccess::vb_base_lbl(w) = MainWindowTestAccess::dot_ab(w) = MainWindowTestAccess::vb_ab_lbl(w) =
      MainWindowTestAccess::dot_base(w) = nullptr;
  MainWindowTestAccess::cb_passthrough(w) = nullptr;
  w.cfg->set("mic_passthrough", false);
  set_method("ab");
  status({});
  EXPECT_EQ(w.cfg->get("mic_passthrough", nullptr), false);
  EXPECT_FALSE(MainWindowTestAccess::ab_ok(w));
}

}  // namespace

// With a sound server the microphone and headphone lists are its devices by their
// descriptions (not PortAudio's names), the cables still come from PortAudio, and Auto names
// the server's default device when no device carries a telling word.
class ServerDevicesTest : public DevicesTest {
 protected:
  static AudioDevice named(AudioDevice d, const std::string& server_name) {
    d.server_name = server_name;
    return d;
  }
  void TearDown() override { table->set_server_devices(std::nullopt); }
};

TEST_F(ServerDevicesTest, ListsAreTheServersDevicesAndAutoNamesTheDefault) {
  ServerDevices server;
  server.devices = {named(out("Built-in Audio Analog Stereo"), "alsa_output.pci-0000_00_1f.3.analog-stereo"),
                    named(out("HDMI / DisplayPort (Zweite Karte) \u00e9"), "alsa_output.pci-0000_01_00.1.hdmi"),
                    named(in("Built-in Audio Analog Stereo"), "alsa_input.pci-0000_00_1f.3.analog-stereo"),
                    named(in("USB PnP Sound Device Mono"), "alsa_input.usb-pnp.mono")};
  server.default_output = 0;
  server.default_input = 3;
  table->set_server_devices(server);
  scan(complete());
  const auto devs = table->server_devices()->devices;
  const std::vector<MainWindow::DeviceCandidate> outs{{devs[0].index, "Built-in Audio Analog Stereo"},
                                                      {devs[1].index, "HDMI / DisplayPort (Zweite Karte) \u00e9"}};
  EXPECT_EQ(w._list_audio_devices(false), outs);
  ASSERT_EQ(w._list_audio_devices(true).size(), 2u);
  EXPECT_EQ(MainWindowTestAccess::vmic_idx(w), 2);  // the cable by its PortAudio name
  EXPECT_EQ(MainWindowTestAccess::capture_idx(w), 4);
  // No headphone word anywhere: the default sink, named in Auto.
  EXPECT_EQ(w._auto_head_name, "Built-in Audio Analog Stereo");
  EXPECT_EQ(w.head_idx, devs[0].index);
  EXPECT_TRUE(logged("[DEVICE] Headphones (fallback default): [" + QString::number(devs[0].index) +
                     "] Built-in Audio Analog Stereo"));
  // "Analog" is a microphone word: the candidate wins over the default without one.
  EXPECT_EQ(MainWindowTestAccess::mic_idx(w), devs[2].index);
  EXPECT_EQ(w._auto_mic_name, "Built-in Audio Analog Stereo");
  // The same sink and source names keep their indices from scan to scan.
  scan(complete());
  EXPECT_EQ(w.head_idx, devs[0].index);

  // A chosen description wins; an ALSA name from before that no device carries falls back.
  w.cfg->set("output_device_name", "HDMI / DisplayPort (Zweite Karte) \u00e9");
  w.cfg->set("input_device_name", "hw:CARD=PCH,DEV=0");
  scan(complete());
  EXPECT_EQ(w.head_idx, devs[1].index);
  EXPECT_TRUE(logged("[DEVICE] Saved microphone 'hw:CARD=PCH,DEV=0' not found - using auto-detect"));
  EXPECT_EQ(MainWindowTestAccess::mic_idx(w), devs[2].index);
}

TEST_F(ServerDevicesTest, ServerChangesRefreshTheAutoNamesAndTheDropDowns) {
  MainWindowTestAccess::input_device_dd(w) = new DeviceDropDown(&w);
  MainWindowTestAccess::output_device_dd(w) = new DeviceDropDown(&w);
  ServerDevices server;
  server.devices = {named(out("Speakers"), "spk"), named(in("Webcam"), "cam")};
  server.default_output = 0;
  server.default_input = 1;
  table->set_server_devices(server);
  scan(complete());
  EXPECT_EQ(MainWindowTestAccess::output_device_dd(w)->currentText(), "Auto: Speakers");
  QSignalSpy changed(&w, &MainWindow::_audio_devices_changed);
  // A headset comes and becomes the default.
  server.devices.insert(server.devices.begin(), named(out("Arctis Nova Headset (USB) \u00fc"), "arctis"));
  server.default_output = 0;
  server.default_input = 2;
  table->set_server_devices(server);
  table->notify_change();
  table->notify_change();  // a burst gives one refresh
  ASSERT_TRUE(changed.wait(2000));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(MainWindowTestAccess::output_device_dd(w)->currentText(),
            QString::fromUtf8("Auto: Arctis Nova Headset (USB) \u00fc"));
  EXPECT_EQ(MainWindowTestAccess::input_device_dd(w)->currentText(), "Auto: Webcam");
  // The scan's choice is left alone until the next scan.
  EXPECT_EQ(w.head_idx, table->server_devices()->devices[1].index);
}

// No sound server answers: the lists are PortAudio's, as before.
TEST_F(ServerDevicesTest, WithoutAServerTheListsArePortAudios) {
  scan(complete());
  EXPECT_EQ(w._list_audio_devices(false), (std::vector<MainWindow::DeviceCandidate>{{1, "Headphones (Realtek Audio)"}}));
  EXPECT_EQ(w.head_idx, 1);
}
