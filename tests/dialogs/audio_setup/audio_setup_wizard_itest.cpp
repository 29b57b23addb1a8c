// The device page over the test environment's virtual devices: the real device lists offer
// the headphones and the microphone, never the virtual cables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "app/main_script.h"
#include "dialogs/audio_setup/audio_setup_wizard.h"
#include "engine/streams/pa_stream.h"
#include "main_window/main_window.h"

namespace vorlix::audio_setup_wizard {
namespace {

QStringList keys(const detail::DeviceColumn* c) {
  QStringList out;
  for (const auto& [key, card] : c->_cards) out << key;
  return out;
}

TEST(AudioSetupOnDevices, DevicePageListsHeadphonesAndMicrophoneNotTheCables) {
  // PortAudio is left as found: a later test that starts it on a server of its own would
  // otherwise read this server's devices.
  struct Terminate {
    bool was_up;
    ~Terminate() {
      if (!was_up) pa::terminate();
    }
  } terminate{pa::initialized()};
  ASSERT_TRUE(pa::initialize());
  vorlix_gui_qt::AUDIO_IO_AVAILABLE.store(true);
  vorlix_gui_qt::MainWindow w;
  w._init_devices();
  QStringList outs, ins;
  QTimer::singleShot(200, [&] {
    auto* d = qobject_cast<DevicesDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    outs = keys(d->_out);
    ins = keys(d->_in);
    d->reject();
  });
  EXPECT_EQ(run_devices(w), "cancel");
  EXPECT_TRUE(outs.contains("Headphones")) << outs.join(", ").toStdString();
  EXPECT_TRUE(ins.contains("Microphone")) << ins.join(", ").toStdString();
  for (const QString& name : outs + ins) EXPECT_FALSE(name.contains("CABLE")) << name.toStdString();
}

}  // namespace
}  // namespace vorlix::audio_setup_wizard
