// The virtual audio cables on Linux: the voice chat's microphone (and, for the two-cable
// capture method, the chat's way back to the program) are null sinks of the sound server.
// Each cable's output side is a source of its own over the sink's monitor (chat programs
// leave monitor sources out of their microphone lists), described like the sink's other
// side ("CABLE Output (...)"). PortAudio (ALSA host API) gets each cable as two named ALSA
// devices: "CABLE Input (...)" on the sink, "CABLE Output (...)" on that source. Detection
// by device name then works as with the cable driver elsewhere.
//
// The layer creates them for the user, without root and only when asked:
// - for the running session: one module-null-sink per missing sink and one
//   module-remap-source per missing output source (a sink or source of that name that
//   exists already is reused), and for the two-cable method a module-loopback from the
//   second cable's monitor to the default sink, so the user hears the chat;
// - the ALSA names: one marked block in the ALSA file read for the user (~/.asoundrc, or the
//   XDG asoundrc when the installed alsa.conf reads that one and ~/.asoundrc does not exist),
//   written atomically, every line outside the block kept byte for byte, a backup beside it;
// - for the next login: a drop-in file of PipeWire's pulse server, or a marked block in the
//   user's PulseAudio default.pa.
// remove() undoes all of it, the folders it created included, and says what it did (the
// command line's "vorlix --remove-cables"). Every failure of a setup is a CableError whose
// text says why; a setup that fails part way takes back only what it made itself (a cable set
// up before stays).
//
// After a setup PortAudio has to be started afresh to see the new names (reconnect()).
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlix::platform::virtual_cables {

class CableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One cable: a sink, the source over its monitor, and the two names they carry (as the
// server's descriptions and as ALSA device names).
struct Cable {
  std::string sink;         // the sound server's sink name
  std::string source;       // the sound server's name of the output source
  std::string input_name;   // the playback side (the sink)
  std::string output_name;  // the capture side (the output source)
};

inline const std::string SINK_CABLE = "vorlix_cable";
inline const std::string SINK_CABLE_B = "vorlix_cable_b";
inline const std::string SOURCE_CABLE = "vorlix_cable_output";
inline const std::string SOURCE_CABLE_B = "vorlix_cable_b_output";
inline const std::string CABLE_INPUT = "CABLE Input (VB-Audio Virtual Cable)";
inline const std::string CABLE_OUTPUT = "CABLE Output (VB-Audio Virtual Cable)";
inline const std::string CABLE_B_INPUT = "CABLE-B Input (VB-Audio Cable B)";
inline const std::string CABLE_B_OUTPUT = "CABLE-B Output (VB-Audio Cable B)";
// Every module this layer loads carries this property, so that remove() unloads only ours.
inline const std::string OWNER_PROPERTY = "vorlix.cable";

// The cables a capture method needs: the base cable, and for "ab" the second one too.
std::vector<Cable> cables_for(const std::string& method);
// Every ALSA name of those cables, inputs before outputs of each cable.
std::vector<std::string> alsa_names_for(const std::string& method);
// The module arguments that create a cable's sink, its output source, and the listening
// loopback.
std::string null_sink_arguments(const Cable& cable);
std::string remap_source_arguments(const Cable& cable);
std::string listen_loopback_arguments();

// Where the layer reads and writes; from_environment() gives the user's real places.
struct Paths {
  std::filesystem::path home;              // ~
  std::filesystem::path config_home;       // $XDG_CONFIG_HOME, else ~/.config
  std::filesystem::path alsa_conf;         // the installed alsa.conf
  std::filesystem::path system_default_pa; // the system's PulseAudio start script
  std::vector<std::filesystem::path> alsa_plugin_dirs;
  static Paths from_environment();  // throws CableError without a home folder
};

// The ALSA file that gets our block.
std::filesystem::path alsa_user_file(const Paths& paths);
std::filesystem::path pipewire_dropin_file(const Paths& paths);
std::filesystem::path pulse_default_pa_file(const Paths& paths);
// The ALSA pulse plugin, or nullopt when it is not installed.
std::optional<std::filesystem::path> alsa_pulse_plugin(const Paths& paths);

// The texts, pure functions for the tests.
std::string alsa_entries(const std::string& method);
// `created_folders`: the folders the setup created for the file, recorded in it for remove().
std::string pipewire_dropin_text(const std::string& method, const std::vector<std::filesystem::path>& created_folders = {});
std::string pulse_script_lines(const std::string& method);

// A marked block in a text file whose comments start with '#'. `with_block` puts `body`
// between our markers: in place of an earlier block, else at the end (a line end is added
// before it when the text does not end with one, and taken away again with the block).
// `created_with` is what a file we create holds besides the block ("" for a missing file,
// an include line for default.pa). `without_block` gives back the text as it was before the
// first with_block, and nullopt when the file should be deleted (we created it and nobody
// added to it). Both throw CableError on a damaged block (a begin without an end, an end
// without a begin, two begins). `created_folders` are recorded in the block, beside those an
// earlier with_block recorded; recorded_folders() reads them back (from a block or a drop-in
// file).
std::string with_block(const std::optional<std::string>& text, const std::string& body,
                       const std::string& created_with = "",
                       const std::vector<std::filesystem::path>& created_folders = {});
std::vector<std::filesystem::path> recorded_folders(const std::string& text);
std::optional<std::string> without_block(const std::string& text);
bool has_block(const std::string& text);  // throws like the others

// What the running session and the files hold now.
struct CableStatus {
  bool server_reachable = false;
  std::string server_error;       // why not, when unreachable
  bool pipewire = false;          // the server is PipeWire's pulse server
  std::map<std::string, bool> sinks;          // sink name -> exists (the method's cables)
  std::map<std::string, bool> sources;        // output source name -> exists
  bool listen_loopback = false;               // our loopback of the second cable is loaded
  std::map<std::string, bool> alsa_defined;   // ALSA name -> ALSA's configuration defines it
  std::optional<std::map<std::string, bool>> listed;  // ALSA name -> PortAudio lists it (with a lister)
  bool persistent = false;        // the configuration for the next login is in place
  // Sinks and sources there and every ALSA name defined: the program can use the cables once PortAudio
  // has been started afresh.
  bool ready() const;
};

// The sound server's side, behind an interface so that the setup's steps can be tested with
// a fake server.
struct ServerModule {
  unsigned index = 0;
  std::string name;
  std::string argument;
};

class CableServer {
 public:
  virtual ~CableServer() = default;
  // Each throws CableError with the reason ("Could not reach the sound server: ...").
  virtual bool is_pipewire() = 0;
  virtual std::vector<std::string> sink_names() = 0;
  virtual std::vector<std::string> source_names() = 0;
  virtual std::string default_sink() = 0;
  virtual std::vector<ServerModule> modules() = 0;
  virtual unsigned load_module(const std::string& name, const std::string& argument) = 0;
  virtual void unload_module(unsigned index) = 0;
};

// `server` empty: the user's sound server (PULSE_SERVER or the session's).
std::shared_ptr<CableServer> make_pulse_cable_server(const std::string& server = "", double timeout_s = 5.0);

// A server held in memory: load_module of a null sink adds its sink (and its monitor
// source), of a remap source its source. Thread-safe.
class FakeCableServer : public CableServer {
 public:
  void set_pipewire(bool on);
  void add_sink(const std::string& name);
  void add_source(const std::string& name);
  void set_default_sink(const std::string& name);
  // The n-th load_module from now on (1 = the next) is refused with this text.
  void fail_load(int nth, const std::string& text);
  void set_unreachable(std::optional<std::string> text);
  std::vector<std::string> log() const;  // "load NAME ARGS", "unload INDEX", in order

  bool is_pipewire() override;
  std::vector<std::string> sink_names() override;
  std::vector<std::string> source_names() override;
  std::string default_sink() override;
  std::vector<ServerModule> modules() override;
  unsigned load_module(const std::string& name, const std::string& argument) override;
  void unload_module(unsigned index) override;

 private:
  void check() const;
  mutable std::mutex mu_;
  bool pipewire_ = false;
  std::vector<std::string> sinks_;
  std::vector<std::string> sources_;
  std::string default_sink_;
  std::vector<ServerModule> modules_;
  std::map<unsigned, std::string> module_sinks_;
  std::map<unsigned, std::string> module_sources_;
  unsigned next_ = 1;
  int fail_at_ = 0;
  std::string fail_text_;
  std::optional<std::string> unreachable_;
  std::vector<std::string> log_;
};

// Which of these ALSA names the configuration ALSA reads now defines (ALSA_CONFIG_PATH, or
// the installed alsa.conf and the files it loads). Reads a private copy of the
// configuration: ALSA's cached one is left alone.
using AlsaNameCheck = std::function<std::set<std::string>(const std::vector<std::string>& names)>;
std::set<std::string> alsa_defined_names(const std::vector<std::string>& names);
// The names of PortAudio's devices, for status(); throws when the list cannot be read.
using DeviceNameLister = std::function<std::vector<std::string>()>;

// What a setup of a method creates and writes, for the user's consent.
struct Plan {
  std::vector<std::string> sinks;       // the new playback devices, by their names
  std::vector<std::string> sources;     // the new recording devices (the chat's microphone)
  bool listen_loopback = false;         // the second cable played on the default device
  std::filesystem::path alsa_file;      // gets the ALSA names
  std::filesystem::path login_file;     // brings the cables back at the next login
};

// What a removal did, one line a step, and what failed (the other steps are still done).
struct Removal {
  std::vector<std::string> done;
  std::vector<std::string> errors;
};

// The layer as the driver setup uses it.
class VirtualCables {
 public:
  virtual ~VirtualCables() = default;
  virtual Plan plan(const std::string& method) = 0;      // never throws
  virtual CableStatus status(const std::string& method) = 0;  // never throws
  // Creates what is missing for `method` ("wasapi": the base cable; "ab": both cables and
  // the listening loopback). Throws CableError after taking back what this call made.
  virtual void setup(const std::string& method) = 0;
  // Unloads our modules, removes our blocks and files and the folders the setup created for
  // them once they are empty. Never throws: what failed is in the result.
  virtual Removal remove() = 0;
};

// The layer on a sound server and the user's files.
class CableLayer : public VirtualCables {
 public:
  CableLayer(std::shared_ptr<CableServer> server, Paths paths, AlsaNameCheck alsa_check = alsa_defined_names,
             DeviceNameLister lister = {});
  Plan plan(const std::string& method) override;
  CableStatus status(const std::string& method) override;
  void setup(const std::string& method) override;
  Removal remove() override;

 private:
  void write_files(const std::string& method, bool pipewire);
  std::vector<std::filesystem::path> files_written(bool pipewire) const;
  std::shared_ptr<CableServer> server_;
  Paths paths_;
  AlsaNameCheck alsa_check_;
  DeviceNameLister lister_;
};

// The user's layer: the session's sound server, the user's files.
std::shared_ptr<VirtualCables> make_virtual_cables(DeviceNameLister lister = {});

// "vorlix --remove-cables": removes what the cable setup made on the user's sound server and in
// the user's files, writes each step done to `out` and each failure to `err`; 0 when nothing
// failed, else 1.
int remove_cables_command(std::FILE* out, std::FILE* err);

// A layer for the dialog's tests: status, setup and remove as set by hand. Thread-safe.
class FakeVirtualCables : public VirtualCables {
 public:
  void set_ready(bool ready);
  // setup() throws CableError with this text while it is set.
  void set_setup_failure(std::optional<std::string> text);
  std::vector<std::string> calls() const;  // "status ab", "setup ab", "remove"

  Plan plan(const std::string& method) override;
  CableStatus status(const std::string& method) override;
  void setup(const std::string& method) override;
  Removal remove() override;

 private:
  mutable std::mutex mu_;
  bool ready_ = false;
  std::optional<std::string> setup_failure_;
  std::vector<std::string> calls_;
};

// What the Windows restart is for on Linux: PortAudio started afresh, so that it reads the
// new ALSA names, with the engine stopped around it and started again if it ran. Each hook
// is the program's own; an empty one is skipped.
struct ReconnectHooks {
  std::function<bool()> engine_running;
  std::function<void()> stop_engine;
  std::function<bool()> shutdown_audio_library;  // false: it could not be shut down
  std::function<bool()> start_audio_library;     // false: it did not start
  std::function<void()> rescan_devices;
  // Starts the engine again; throws (or returns a reason) when it did not start.
  std::function<std::optional<std::string>()> start_engine;
  std::function<std::vector<std::string>()> device_names;  // PortAudio's device names now
};

class AudioReconnect {
 public:
  virtual ~AudioReconnect() = default;
  // Throws CableError with the reason; `expected` are ALSA names that must be listed after.
  virtual void reconnect(const std::vector<std::string>& expected) = 0;
};

// Runs the hooks in order: stop the engine if it runs, shut the audio library down, free
// ALSA's cached configuration, start the library, rescan, start the engine if it ran, then
// check that every expected name is listed.
class HookReconnect : public AudioReconnect {
 public:
  explicit HookReconnect(ReconnectHooks hooks) : hooks_(std::move(hooks)) {}
  void reconnect(const std::vector<std::string>& expected) override;

 private:
  ReconnectHooks hooks_;
};

// Whether the cable setup's loopback of the second cable is loaded on the user's sound server
// (so the user hears the chat already); false when the server cannot be asked.
bool listen_loopback_loaded(double timeout_s = 2.0);

// Frees ALSA's cached global configuration, so that the next open reads the files again.
void free_alsa_configuration_cache();

}  // namespace vorlix::platform::virtual_cables
