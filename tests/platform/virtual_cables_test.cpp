// The cable layer without a real sound server: the marked block in the user's files, the
// choice of the ALSA file, the texts for the next login, the setup's steps and their rollback
// on a fake server, and the reconnect's order and failures.
#include "platform/virtual_cables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/support/saved_env.h"
#include "support/temp_dir.h"

namespace {

using namespace vorlix::platform::virtual_cables;
namespace fs = std::filesystem;

// Reads in binary so that carriage returns and missing line ends compare byte for byte. A file
// that cannot be opened gives an empty string, the same as an empty file, so tests that need to
// tell the two apart also ask fs::exists.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the parent folders first and replaces whatever the file held. The temporary stream closes
// at the end of the statement, so the bytes are on disk before the next step reads them.
void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The files below a temporary home; ALSA's own reading is stood in for by the block's text.
struct Home {
  vorlix::test::TempDir dir;
  Paths paths;
  // Only the home folder itself is created. config_home stays absent until a test or the setup
  // makes it, and the rollback tests rely on that. The flag decides whether the fake alsa.conf
  // also names the file below ~/.config.
  Home(bool xdg_alsa = false) {
    paths.home = dir.path / "home";
    paths.config_home = paths.home / ".config";
    paths.alsa_conf = dir.path / "alsa.conf";
    paths.system_default_pa = "/etc/pulse/default.pa";
    paths.alsa_plugin_dirs = {dir.path / "plugins"};
    fs::create_directories(paths.home);
    put(paths.alsa_conf, xdg_alsa ? "files [ \"~/.asoundrc\" { strings [ \"~/.config\" \"/alsa/asoundrc\" ] } ]\n"
                                  : "files [ \"~/.asoundrc\" ]\n");
    // An empty file under the plugin's name is enough for the setups here to go through. The
    // "plugin missing" case clears the folder list instead of deleting this file.
    put(dir.path / "plugins" / "libasound_module_pcm_pulse.so", "");
  }
  fs::path asoundrc() const { return paths.home / ".asoundrc"; }
  // Defined are the names that stand in our block of the ALSA file.
  AlsaNameCheck alsa_check() const {
    // The check holds its own copy of the paths, so it does not depend on this Home afterwards and
    // does not see later changes to them. The file itself is chosen and read again on each call,
    // so the answer follows what the setup has just written or taken back.
    Paths p = paths;
    return [p](const std::vector<std::string>& names) {
      std::set<std::string> out;
      const std::string text = slurp(alsa_user_file(p));
      for (const auto& n : names)
        if (text.find("pcm.\"" + n + "\"") != std::string::npos) out.insert(n);
      return out;
    };
  }
};

// The round trip for five starting states. A missing file and an empty one are separate cases:
// removal has to give back nullopt for the first and "" for the second, or a file the user had
// left empty could not be told from one that was created for the block.
TEST(CableBlock, InsertKeepsUserBytesIsIdempotentAndRemovalRestoresThem) {
  const std::optional<std::string> cases[] = {std::nullopt, std::string(""), std::string("pcm.a { type hw }\n"),
                                              std::string("# no line end at the end"),
                                              std::string("a\r\nb\r\n\n\n")};
  const std::string body = alsa_entries("ab");
  for (const auto& original : cases) {
    SCOPED_TRACE(original ? "\"" + *original + "\"" : "missing");
    const std::string once = with_block(original, body);
    // The user's text must be an untouched prefix of the result, even when its last line has no
    // end. A missing file has no prefix to compare.
    if (original) { EXPECT_EQ(once.substr(0, original->size()), *original); }
    EXPECT_NE(once.find(body), std::string::npos);
    EXPECT_EQ(with_block(once, body), once);
    // A block of another content is replaced in place, not added a second time.
    const std::string other = with_block(once, alsa_entries("wasapi"));
    // The first body named both cables and the new one names only the base cable, so a leftover
    // CABLE-B name would mean that the old block survived next to the new one.
    EXPECT_EQ(other.find(CABLE_B_INPUT), std::string::npos);
    EXPECT_EQ(without_block(other), without_block(once));
    EXPECT_EQ(without_block(once), original);
  }
  // Lines the user adds after our block stay where they are when it goes.
  std::string grown = with_block(std::string("a\n"), body) + "b\n";
  // The block sits between "a\n" and "b\n" here, so cutting it out has to join exactly these two
  // lines, with no blank line left and nothing after the block lost.
  EXPECT_EQ(without_block(grown), std::optional<std::string>("a\nb\n"));
  // A created file with lines of the user's own is kept without our block.
  EXPECT_EQ(without_block(with_block(std::nullopt, body) + "mine\n"), std::optional<std::string>("mine\n"));
}

// With broken markers there is no telling where our lines end and the user's begin, so both
// functions must throw instead of guessing.
TEST(CableBlock, DamagedMarkersStopTheWrite) {
  const std::string good = with_block(std::string("x\n"), "y\n");
  // Cuts the whole begin line out of a good block, line end included: the length is the position
  // just after the newline minus the position of "# >>>". The tests thus follow the real marker
  // text and fix only its first characters.
  const std::string begin = good.substr(good.find("# >>>"), good.find('\n', good.find("# >>>")) + 1 - good.find("# >>>"));
  const std::string end = good.substr(good.find("# <<<"));
  // Four kinds of damage: a begin without an end, an end without a begin, a second pair after a
  // complete block, and the two markers in reverse order.
  const std::string damaged[] = {"x\n" + begin + "y\n", "x\n" + end, good + begin + end, end + begin};
  for (const auto& text : damaged) {
    EXPECT_THROW(with_block(text, "z\n"), CableError) << text;
    EXPECT_THROW(without_block(text), CableError) << text;
  }

  // The same damage met through the layer: the setup has to fail before it touches the file, so
  // the bytes are unchanged and no backup was made either.
  Home h;
  auto server = std::make_shared<FakeCableServer>();
  put(h.asoundrc(), damaged[0]);
  CableLayer layer(server, h.paths, h.alsa_check());
  try {
    layer.setup("wasapi");
    ADD_FAILURE() << "setup went through";
  } catch (const CableError& e) {
    EXPECT_NE(std::string(e.what()).find("begin marker has no end marker"), std::string::npos) << e.what();
  }
  EXPECT_EQ(slurp(h.asoundrc()), damaged[0]);
  EXPECT_FALSE(fs::exists(h.asoundrc().string() + ".vorlix-backup"));
}

// Of the four combinations only one leads to the file below ~/.config: alsa.conf names it and
// ~/.asoundrc does not exist. An existing ~/.asoundrc wins even then.
TEST(CableFiles, AlsaFileFollowsWhatAlsaConfReads) {
  struct Case {
    bool xdg_alsa;
    bool dot_exists;
    bool expect_xdg;
  } cases[] = {{false, false, false}, {false, true, false}, {true, false, true}, {true, true, false}};
  for (const auto& c : cases) {
    Home h(c.xdg_alsa);
    // An empty file is enough, as the choice depends on its being there and not on its content.
    if (c.dot_exists) put(h.asoundrc(), "");
    EXPECT_EQ(alsa_user_file(h.paths), c.expect_xdg ? h.paths.config_home / "alsa" / "asoundrc" : h.asoundrc())
        << c.xdg_alsa << c.dot_exists;
  }
}

// These texts are read by other programs, so they are compared literally. "wasapi" stands for the
// base cable alone and "ab" for both, which makes cables_for("ab")[1] the second cable.
TEST(CableFiles, LoginTexts) {
  EXPECT_EQ(alsa_entries("wasapi"),
            "pcm.\"CABLE Input (VB-Audio Virtual Cable)\" { type asym; playback.pcm { type pulse; device "
            "\"vorlix_cable\" } }\n"
            "pcm.\"CABLE Output (VB-Audio Virtual Cable)\" { type asym; capture.pcm { type pulse; device "
            "\"vorlix_cable_output\" } }\n");
  // The property list is wrapped in single quotes and the description in double quotes inside it,
  // because the device name contains spaces.
  const std::string sink_b =
      "sink_name=vorlix_cable_b rate=48000 format=float32le channels=1 "
      "sink_properties='device.description=\"CABLE-B Input (VB-Audio Cable B)\" vorlix.cable=vorlix_cable_b'";
  EXPECT_EQ(null_sink_arguments(cables_for("ab")[1]), sink_b);
  // The chat's microphone: a source of its own over the monitor, named as the cable's output.
  const std::string source_a =
      "source_name=vorlix_cable_output master=vorlix_cable.monitor rate=48000 format=float32le channels=1 "
      "source_properties='device.description=\"CABLE Output (VB-Audio Virtual Cable)\" "
      "vorlix.cable=vorlix_cable_output'";
  EXPECT_EQ(remap_source_arguments(cables_for("wasapi")[0]), source_a);
  EXPECT_NE(remap_source_arguments(cables_for("ab")[1]).find("master=vorlix_cable_b.monitor "), std::string::npos);
  EXPECT_NE(remap_source_arguments(cables_for("ab")[1]).find("\"CABLE-B Output (VB-Audio Cable B)\""),
            std::string::npos);

  const std::string pa = pulse_script_lines("ab");
  // ".nofail\n" is 8 characters and ".fail\n" is 6, hence the two lengths. The pair encloses the
  // load lines, so that a module that fails to load does not end the user's whole startup script,
  // and strict handling is back for whatever follows.
  EXPECT_EQ(pa.substr(0, 8), ".nofail\n");
  EXPECT_NE(pa.find("load-module module-null-sink " + sink_b + "\n"), std::string::npos);
  EXPECT_NE(pa.find("load-module module-remap-source " + source_a + "\n"), std::string::npos);
  EXPECT_NE(pa.find("load-module module-loopback source=vorlix_cable_b.monitor "), std::string::npos);
  EXPECT_EQ(pa.substr(pa.size() - 6), ".fail\n");
  // The loopback belongs to the second cable only, so the base cable's script must not load one.
  EXPECT_EQ(pulse_script_lines("wasapi").find("module-loopback"), std::string::npos);

  const std::string pw = pipewire_dropin_text("ab");
  EXPECT_NE(pw.find("pulse.cmd = [\n"), std::string::npos);
  // The module arguments sit inside a quoted string here, so the quotes around the description
  // need a backslash in the file. The three backslash-quote signs in this literal come out as one
  // backslash and one quote.
  EXPECT_NE(pw.find("{ cmd = \"load-module\" args = \"module-null-sink sink_name=vorlix_cable_b rate=48000 "
                    "format=float32le channels=1 sink_properties='device.description=\\\"CABLE-B Input (VB-Audio "
                    "Cable B)\\\" vorlix.cable=vorlix_cable_b'\" flags = [ \"nofail\" ] }\n"),
            std::string::npos)
      << pw;
  EXPECT_NE(pw.find("args = \"module-remap-source source_name=vorlix_cable_b_output "), std::string::npos);
  EXPECT_NE(pw.find("args = \"module-loopback "), std::string::npos);
  EXPECT_EQ(pw.substr(pw.size() - 2), "]\n");
}

TEST(CableLayerSetup, WritesEveryPlaceAndRemoveRestoresThem) {
  for (bool pipewire : {false, true}) {
    SCOPED_TRACE(pipewire ? "PipeWire" : "PulseAudio");
    Home h;
    // Without a line end the setup has to add one before its block, and the removal has to take
    // that one away again to get back to these exact bytes.
    const std::string mine = "pcm.mine { type hw card 0 }";  // no line end
    put(h.asoundrc(), mine);
    auto server = std::make_shared<FakeCableServer>();
    server->set_pipewire(pipewire);
    // A sink that is not ours, to show that the removal picks out its own devices and does not
    // empty the server.
    server->add_sink("speakers");
    CableLayer layer(server, h.paths, h.alsa_check());
    EXPECT_FALSE(layer.status("ab").ready());

    layer.setup("ab");
    CableStatus st = layer.status("ab");
    EXPECT_TRUE(st.ready());
    EXPECT_TRUE(st.listen_loopback);
    EXPECT_TRUE(st.persistent);
    EXPECT_EQ(server->source_names(), (std::vector<std::string>{SOURCE_CABLE, SOURCE_CABLE_B}));
    EXPECT_EQ(slurp(h.asoundrc().string() + ".vorlix-backup"), mine);
    const std::string alsa = slurp(h.asoundrc());
    EXPECT_EQ(alsa.substr(0, mine.size() + 1), mine + "\n");
    const fs::path pa = h.paths.config_home / "pulse" / "default.pa";
    const fs::path dropin = pipewire_dropin_file(h.paths);
    // The next login is prepared in one place only: the drop-in for PipeWire, default.pa for
    // PulseAudio. Having both would be as wrong as having neither.
    EXPECT_EQ(fs::exists(dropin), pipewire);
    EXPECT_EQ(fs::exists(pa), !pipewire);
    // PulseAudio reads a user's default.pa in place of the system's, so a newly made one must
    // include the system file first or the user would lose the normal devices at the next login.
    if (!pipewire) { EXPECT_NE(slurp(pa).find(".include /etc/pulse/default.pa\n.nofail\n"), std::string::npos); }

    // Twice: nothing doubled on the server or in the files.
    const auto loads = server->log().size();
    layer.setup("ab");
    EXPECT_EQ(server->log().size(), loads);
    EXPECT_EQ(slurp(h.asoundrc()), alsa);

    layer.remove();
    EXPECT_EQ(server->sink_names(), std::vector<std::string>{"speakers"});
    EXPECT_TRUE(server->source_names().empty());
    EXPECT_TRUE(server->modules().empty());
    EXPECT_EQ(slurp(h.asoundrc()), mine);
    EXPECT_FALSE(fs::exists(h.asoundrc().string() + ".vorlix-backup"));
    EXPECT_FALSE(fs::exists(pa));
    EXPECT_FALSE(fs::exists(dropin));
  }
}

// Looks for a part of a line among the finished steps only; the errors are not searched, so a step
// that failed does not count as said.
bool said(const Removal& r, const std::string& text) {
  for (const auto& line : r.done)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The removal lists every step; it deletes the folders the setup made once they are empty and
// leaves folders that were there before, empty or not.
TEST(CableLayerSetup, RemoveSaysWhatItDidAndDeletesOnlyTheFoldersTheSetupMade) {
  for (bool pipewire : {false, true}) {
    SCOPED_TRACE(pipewire ? "PipeWire" : "PulseAudio");
    // With true the ALSA file goes to config/alsa, a folder that does not exist yet, which gives
    // the setup a folder of its own to delete later.
    Home h(true);
    const fs::path config = h.paths.config_home;
    // The pipewire folder is thus the user's and not empty, while pipewire-pulse.conf.d below it
    // is left for the setup to make.
    put(config / "pipewire" / "pipewire.conf", "context.properties = {}\n");
    fs::create_directories(config / "pulse");  // the user's, empty
    auto server = std::make_shared<FakeCableServer>();
    server->set_pipewire(pipewire);
    CableLayer layer(server, h.paths, h.alsa_check());
    layer.setup("wasapi");
    // By now the folders exist, so a setup that noted only what it found this time would take them
    // for the user's, and the removal would leave them behind.
    layer.setup("ab");  // a second setup keeps what the first recorded
    EXPECT_TRUE(fs::exists(config / "alsa" / "asoundrc"));

    const Removal r = layer.remove();
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_TRUE(said(r, "Removed the playback device \"" + CABLE_INPUT + "\" from the sound server"));
    EXPECT_TRUE(said(r, "Removed the recording device \"" + CABLE_B_OUTPUT + "\" from the sound server"));
    EXPECT_TRUE(said(r, "Removed the loopback that played \"" + CABLE_B_OUTPUT + "\""));
    EXPECT_TRUE(said(r, "Deleted " + (config / "alsa" / "asoundrc").string() + " (Vorlix had created it)"));
    EXPECT_TRUE(said(r, "Deleted the empty folder " + (config / "alsa").string()));
    EXPECT_FALSE(fs::exists(config / "alsa"));
    // The folder is reported only where the setup made it, so the message must be there with
    // PipeWire and missing with PulseAudio. On disk it is absent either way.
    EXPECT_EQ(said(r, "Deleted the empty folder " + (config / "pipewire" / "pipewire-pulse.conf.d").string()), pipewire);
    EXPECT_FALSE(fs::exists(config / "pipewire" / "pipewire-pulse.conf.d"));
    EXPECT_EQ(slurp(config / "pipewire" / "pipewire.conf"), "context.properties = {}\n");
    // Empty again once default.pa is gone, yet kept, because it was there before the first setup.
    EXPECT_TRUE(fs::is_directory(config / "pulse"));
    EXPECT_FALSE(fs::exists(config / "pulse" / "default.pa"));
    EXPECT_TRUE(server->modules().empty());
    // Nothing left: a second removal says nothing and fails nothing.
    const Removal again = layer.remove();
    EXPECT_TRUE(again.done.empty() && again.errors.empty());
  }
}

// A damaged block in one file is reported with that file's name and without claiming that
// nothing happened: the other steps are done.
TEST(CableLayerSetup, ADamagedBlockStopsOnlyItsOwnStepOfTheRemoval) {
  Home h;
  auto server = std::make_shared<FakeCableServer>();
  CableLayer layer(server, h.paths, h.alsa_check());
  layer.setup("wasapi");
  const std::string alsa = slurp(h.asoundrc());
  put(h.asoundrc(), alsa.substr(0, alsa.find("# <<<")));  // the end marker lost
  const Removal r = layer.remove();
  // Has to stop the test when it fails, since the next lines index into the list.
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_NE(r.errors[0].find("The Vorlix block in " + h.asoundrc().string() + " is damaged"), std::string::npos)
      << r.errors[0];
  EXPECT_EQ(r.errors[0].find("nothing was written"), std::string::npos) << r.errors[0];
  EXPECT_TRUE(said(r, "Removed the playback device"));
  EXPECT_TRUE(said(r, "Deleted " + pulse_default_pa_file(h.paths).string()));
  EXPECT_TRUE(server->modules().empty());
}

// The command line's removal in a home with a block of ours and no sound server: it takes
// the block out, says so, reports the server it could not reach and ends with status 1.
TEST(RemoveCablesCommand, ReportsEachStepAndEachFailure) {
  // The command takes nothing but two streams, so the home, the config folder and the server's
  // address can reach it only through these variables, which are changed below.
  vorlix::testing::SavedEnv saved{"HOME", "XDG_CONFIG_HOME", "PULSE_SERVER"};
  Home h;
  const std::string mine = "pcm.mine { type hw card 0 }\n";
  put(h.asoundrc(), with_block(mine, alsa_entries("wasapi")));
  ::setenv("HOME", h.paths.home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", h.paths.config_home.c_str(), 1);
  ::setenv("PULSE_SERVER", ("unix:" + (h.dir.path / "no-server").string()).c_str(), 1);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  // Status 1 although the ALSA block did come out: one step that failed is enough.
  EXPECT_EQ(remove_cables_command(out, err), 1);
  // The command leaves the position at the end of what it wrote, hence the rewind. The file is
  // closed here as well, so each stream can be read once only.
  auto read_all = [](std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buf[256];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) text.append(buf, n);
    std::fclose(f);
    return text;
  };
  const std::string said = read_all(out), failed = read_all(err);
  EXPECT_NE(said.find("Took the Vorlix lines out of " + h.asoundrc().string() + " (your own lines are kept)"),
            std::string::npos)
      << said;
  // With the server out of reach nobody knows whether the devices still exist, so the output must
  // not claim that they are gone.
  EXPECT_EQ(said.find("are gone"), std::string::npos) << said;
  // Searching backwards from position 0 can match only at the start, so this checks that the error
  // output begins with the text.
  EXPECT_EQ(failed.rfind("Could not finish: Could not reach the sound server", 0), 0u) << failed;
  EXPECT_EQ(slurp(h.asoundrc()), mine);
}

TEST(CableLayerSetup, ExistingSinkIsReusedAndKeptByRemove) {
  Home h(true);
  auto server = std::make_shared<FakeCableServer>();
  // The sink and its source are on the server before any setup, so they have to be used as they
  // are: the log stays empty, and the removal must not take them away.
  server->add_sink(SINK_CABLE);
  server->add_source(SOURCE_CABLE);
  const fs::path pa = h.paths.config_home / "pulse" / "default.pa";
  // A default.pa with a line of the user's own, which has to come back byte for byte instead of
  // being deleted.
  put(pa, ".include /etc/pulse/default.pa\nload-module module-x\n");
  CableLayer layer(server, h.paths, h.alsa_check());
  layer.setup("wasapi");
  EXPECT_TRUE(server->log().empty());
  EXPECT_TRUE(fs::exists(h.paths.config_home / "alsa" / "asoundrc"));
  // This home's alsa.conf reads the file below ~/.config, and creating ~/.asoundrc as well would
  // make ALSA's choice fall on the wrong one.
  EXPECT_FALSE(fs::exists(h.asoundrc()));
  // A base-cable setup after a two-cable one keeps the second cable's names.
  layer.setup("ab");
  layer.setup("wasapi");
  EXPECT_NE(slurp(h.paths.config_home / "alsa" / "asoundrc").find(CABLE_B_OUTPUT), std::string::npos);
  layer.remove();
  EXPECT_EQ(server->sink_names(), std::vector<std::string>{SINK_CABLE});
  EXPECT_EQ(server->source_names(), std::vector<std::string>{SOURCE_CABLE});
  EXPECT_FALSE(fs::exists(h.paths.config_home / "alsa" / "asoundrc"));
  EXPECT_EQ(slurp(pa), ".include /etc/pulse/default.pa\nload-module module-x\n");
}

// The number given to fail_load picks the load that fails. For "ab" the order is sink, output
// source, second sink, second source, loopback, so 2, 3 and 5 hit the first source, the second
// sink and the loopback. A change of that order needs new numbers here.
TEST(CableLayerSetup, FailingStepsReportTheirReasonAndRollBack) {
  struct Case {
    const char* name;
    std::function<void(Home&, FakeCableServer&)> arrange;
    const char* reason;
  } cases[] = {
      {"output source refused", [](Home&, FakeCableServer& s) { s.fail_load(2, "No such entity"); },
       "refused to create \"CABLE Output (VB-Audio Virtual Cable)\": No such entity"},
      {"second sink refused", [](Home&, FakeCableServer& s) { s.fail_load(3, "Module initialization failed"); },
       "refused to create \"CABLE-B Input (VB-Audio Cable B)\": Module initialization failed"},
      {"loopback refused", [](Home&, FakeCableServer& s) { s.fail_load(5, "No such entity"); },
       "on the default device: No such entity"},
      {"no sound server", [](Home&, FakeCableServer& s) { s.set_unreachable("Could not reach the sound server: Connection refused"); },
       "Could not reach the sound server: Connection refused"},
      {"plugin missing", [](Home& h, FakeCableServer&) { h.paths.alsa_plugin_dirs.clear(); }, "ALSA pulse plugin is missing"},
      // The ALSA file is written, the sound server's folder cannot be made: the ALSA block goes again.
      {"folder not writable",
       [](Home& h, FakeCableServer&) {
         put(h.asoundrc(), "mine\n");
         // A plain file stands where the config folder should be, so no folder can be made below
         // it.
         put(h.paths.config_home, "");
       },
       "Could not create the folder"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Home h;
    auto server = std::make_shared<FakeCableServer>();
    // Must come before the layer is built, because some cases change the paths that it is given.
    c.arrange(h, *server);
    CableLayer layer(server, h.paths, h.alsa_check());
    try {
      layer.setup("ab");
      ADD_FAILURE() << "no error";
    } catch (const CableError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    // The server is made reachable again before its lists are read, so that the checks look at
    // what is really left on it.
    server->set_unreachable(std::nullopt);
    EXPECT_TRUE(server->sink_names().empty());
    EXPECT_TRUE(server->source_names().empty());
    EXPECT_TRUE(server->modules().empty());
    // Asks for a folder and not for mere existence, since the last case has put a plain file at
    // this path.
    EXPECT_FALSE(fs::is_directory(h.paths.config_home));
    // Only the last case starts with an ALSA file. In the others a file left by the setup would
    // not hold "mine\n" and would fail here too.
    if (fs::exists(h.asoundrc())) { EXPECT_EQ(slurp(h.asoundrc()), "mine\n"); }
  }
}

// A failed two-cable setup after a working base cable takes back only its own work: the base
// cable, its output source, the ALSA block and the next-login files stay as they were.
TEST(CableLayerSetup, AFailedSetupKeepsWhatAnEarlierOneMade) {
  struct Case {
    const char* name;
    bool pipewire;
    std::function<void(FakeCableServer&, bool& alsa_reads)> arrange;
  } cases[] = {
      {"second sink refused", false, [](FakeCableServer& s, bool&) { s.fail_load(1, "Module initialization failed"); }},
      {"second source refused", true, [](FakeCableServer& s, bool&) { s.fail_load(2, "No such entity"); }},
      // The files were written already: they go back to the base cable's versions.
      {"ALSA misses the new names", false, [](FakeCableServer&, bool& alsa_reads) { alsa_reads = false; }},
      {"ALSA misses the new names (PipeWire)", true, [](FakeCableServer&, bool& alsa_reads) { alsa_reads = false; }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Home h;
    put(h.asoundrc(), "pcm.mine { type hw }\n");
    auto server = std::make_shared<FakeCableServer>();
    server->set_pipewire(c.pipewire);
    bool alsa_reads = true;
    // The switch is captured by reference, so flipping it after the layer was built still takes
    // effect. Switched off, the check finds no name at all, whatever the file says.
    auto check = [&alsa_reads, inner = h.alsa_check()](const std::vector<std::string>& names) {
      return alsa_reads ? inner(names) : std::set<std::string>{};
    };
    CableLayer layer(server, h.paths, check);
    layer.setup("wasapi");
    ASSERT_TRUE(layer.status("wasapi").ready());
    // Takes a picture of the files at the moment of the call and is used both before and after the
    // failing setup. Comparing path and content together catches changed, missing and additional
    // files alike; folders are not recorded.
    const auto files_before = [&] {
      std::map<std::string, std::string> out;
      for (const auto& e : fs::recursive_directory_iterator(h.paths.home))
        if (e.is_regular_file()) out[e.path().string()] = slurp(e.path());
      return out;
    };
    const auto before = files_before();
    const auto modules_before = server->modules();

    c.arrange(*server, alsa_reads);
    EXPECT_THROW(layer.setup("ab"), CableError);

    EXPECT_EQ(server->sink_names(), std::vector<std::string>{SINK_CABLE});
    EXPECT_EQ(server->source_names(), std::vector<std::string>{SOURCE_CABLE});
    ASSERT_EQ(server->modules().size(), modules_before.size());
    // Equal indexes show that the base cable's modules were never unloaded. A rollback that
    // removed and reloaded them would show the same names but new indexes, and would have cut off
    // programs using them.
    for (std::size_t i = 0; i < modules_before.size(); ++i) EXPECT_EQ(server->modules()[i].index, modules_before[i].index);
    EXPECT_EQ(files_before(), before);
    // Reading is switched on again so that the status speaks of the restored files and not of the
    // switch.
    alsa_reads = true;
    EXPECT_TRUE(layer.status("wasapi").ready());
    EXPECT_TRUE(layer.status("wasapi").persistent);
  }
}

TEST(CableLayerSetup, NamesAlsaDoesNotReadFailTheSetup) {
  Home h;
  auto server = std::make_shared<FakeCableServer>();
  // The writing succeeds here and only the final look through ALSA finds nothing, so the setup has
  // to fail late and undo sinks and files that were already in place.
  CableLayer layer(server, h.paths, [](const std::vector<std::string>&) { return std::set<std::string>{}; });
  try {
    layer.setup("wasapi");
    ADD_FAILURE() << "no error";
  } catch (const CableError& e) {
    EXPECT_NE(std::string(e.what()).find("ALSA does not read the new device names (\"" + CABLE_INPUT), std::string::npos)
        << e.what();
  }
  EXPECT_TRUE(server->sink_names().empty());
  EXPECT_FALSE(fs::exists(h.asoundrc()));
}

// The hooks only note their name and return the local variables, which they hold by reference, so
// each part below changes the outcome by setting a variable.
TEST(CableReconnect, RunsTheStepsInOrderAndReportsFailures) {
  std::vector<std::string> log;
  bool running = true, library_starts = true;
  std::vector<std::string> names{CABLE_INPUT, CABLE_OUTPUT};
  std::optional<std::string> engine_error;
  ReconnectHooks hooks;
  hooks.engine_running = [&] { return running; };
  hooks.stop_engine = [&] { log.push_back("stop"); };
  hooks.shutdown_audio_library = [&] { log.push_back("shutdown"); return true; };
  hooks.start_audio_library = [&] { log.push_back("start library"); return library_starts; };
  hooks.rescan_devices = [&] { log.push_back("rescan"); };
  hooks.start_engine = [&] { log.push_back("start engine"); return engine_error; };
  hooks.device_names = [&] { return names; };
  HookReconnect r(hooks);

  r.reconnect(alsa_names_for("wasapi"));
  EXPECT_EQ(log, (std::vector<std::string>{"stop", "shutdown", "start library", "rescan", "start engine"}));

  log.clear();
  running = false;
  // An engine that was not running is neither stopped nor started, while the library still
  // restarts. The empty list means that no device name has to show up.
  r.reconnect({});
  EXPECT_EQ(log, (std::vector<std::string>{"shutdown", "start library", "rescan"}));

  // Returns the message of the failure, or an empty string when the reconnect went through.
  auto reason = [&](const std::vector<std::string>& expected) -> std::string {
    try {
      r.reconnect(expected);
    } catch (const CableError& e) {
      return e.what();
    }
    return "";
  };
  // The device list still holds only the base pair, so of the four expected names just the two of
  // the second cable may be reported.
  EXPECT_NE(reason(alsa_names_for("ab")).find("still does not list \"" + CABLE_B_INPUT + "\", \"" + CABLE_B_OUTPUT),
            std::string::npos);
  running = true;
  engine_error = "Device unavailable";
  EXPECT_EQ(reason({}), "The engine did not start again: Device unavailable");
  log.clear();
  library_starts = false;
  // engine_error is still set from the step before, but the library comes first, so its failure is
  // the one reported. The log must end there: no rescan and no engine start on a library that is
  // not running.
  EXPECT_EQ(reason({}), "The audio library (PortAudio) did not start again");
  EXPECT_EQ(log.back(), "start library");
}

}  // namespace
