// The second cable's how-to on the test environment's sound server: it says the cable setup
// plays CABLE-B only while the setup's own loopback is loaded there.
#include <gtest/gtest.h>

#include <QTest>

#include "dialogs/audio_setup/cable_b_listen_dialog.h"
#include "platform/virtual_cables.h"

namespace cbl = vorlix::cable_b_listen_dialog;
namespace vc = vorlix::platform::virtual_cables;

namespace {

// What a how-to opened now says, once the server has answered.
std::optional<bool> how_to_says_loaded() {
  cbl::CableBListenDialog dlg;
  if (!QTest::qWaitFor([&] { return dlg._loopback.has_value(); }, 5000)) return std::nullopt;
  EXPECT_EQ(dlg._intro->text(), cbl::detail::intro_text(*dlg._loopback));
  return dlg._loopback;
}

TEST(AudioSetupOnDevices, TheListenHowToSaysTheSetupPlaysCableBOnlyWithItsLoopbackLoaded) {
  ASSERT_TRUE(std::getenv("PULSE_SERVER")) << "start the test environment";
  // The cables are there, made before the program ran: no loopback of ours.
  auto server = vc::make_pulse_cable_server();
  ASSERT_FALSE(vc::listen_loopback_loaded());
  EXPECT_EQ(how_to_says_loaded(), std::optional<bool>(false));

  // A loopback that is not ours plays the cable: still not the setup's.
  const unsigned other = server->load_module("module-loopback", "source=" + vc::SOURCE_CABLE_B);
  struct Unload {
    std::shared_ptr<vc::CableServer> server;
    std::vector<unsigned> modules;
    ~Unload() {
      for (unsigned m : modules) server->unload_module(m);
    }
  } unload{server, {other}};
  EXPECT_EQ(how_to_says_loaded(), std::optional<bool>(false));

  // The setup's own loopback.
  unload.modules.push_back(server->load_module("module-loopback", vc::listen_loopback_arguments()));
  ASSERT_TRUE(vc::listen_loopback_loaded());
  EXPECT_EQ(how_to_says_loaded(), std::optional<bool>(true));
}

}  // namespace
