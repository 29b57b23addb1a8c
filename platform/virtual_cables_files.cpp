// The texts the cable setup writes and the marked block it keeps in files it shares with the
// user (the ALSA file, PulseAudio's default.pa).
#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/virtual_cables.h"
#include "platform/xdg_dirs.h"

namespace vorlix::platform::virtual_cables {

namespace fs = std::filesystem;

namespace {

// Blocks already in users' files are found by these exact lines. Change either text and find_block
// no longer recognises a block written earlier.
const std::string BEGIN = "# >>> Vorlix virtual cables >>>";
const std::string END = "# <<< Vorlix virtual cables <<<";
const std::string FLAG = "# vorlix-block: ";
// The block came with the file, so without_block may give up the whole file once nothing else is
// left in it.
const std::string FLAG_CREATED = "created-file";
// The user's last line had no line end and with_block added one; without_block takes it away
// again.
const std::string FLAG_LINE_END = "added-line-end";
// A folder that the setup created for the file: the removal deletes it again once it is empty.
const std::string FOLDER = "# vorlix-created-folder: ";
const std::string HOW_TO_UNDO =
    "# Written by Vorlix for its virtual cables. Run \"vorlix --remove-cables\" to take away\n"
    "# this block and everything else the cable setup made.\n";

// A line of `text` that is exactly `marker`: its start, or npos.
struct Line {
  std::size_t start;
  std::size_t end;  // one past its line end (or the text's end)
};

// Compares whole lines, so a marker quoted inside a longer line does not count. A last line
// without a line end is still seen: in "a\nB" the marker "B" gives start 2 and end 3.
std::vector<Line> lines_equal_to(const std::string& text, const std::string& marker) {
  std::vector<Line> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t stop = nl == std::string::npos ? text.size() : nl;
    std::string_view line(text.data() + pos, stop - pos);
    // Lets a marker match after an editor has saved the file with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == marker) out.push_back({pos, nl == std::string::npos ? text.size() : nl + 1});
    pos = stop + 1;
  }
  return out;
}

// The offsets belong to the text find_block was given and mean nothing once that text changes.
struct Block {
  Line begin;
  Line end;
  std::string flag;  // FLAG_CREATED, FLAG_LINE_END or empty
  std::vector<std::string> folders;
};

// The folders named by FOLDER lines of `text`, in order.
std::vector<std::string> folder_lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t stop = nl == std::string::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, stop - pos);
    if (line.substr(0, FOLDER.size()) == FOLDER) out.emplace_back(line.substr(FOLDER.size()));
    pos = stop + 1;
  }
  return out;
}

// Writes what folder_lines reads back; the two must keep the same prefix and one folder to a line.
std::string folder_text(const std::vector<std::string>& folders) {
  std::string out;
  for (const auto& f : folders) out += FOLDER + f + "\n";
  return out;
}

// Keeps the order of a and appends only what it lacks, so running the setup again neither repeats
// a folder nor forgets one recorded earlier.
std::vector<std::string> merged(std::vector<std::string> a, const std::vector<std::filesystem::path>& b) {
  for (const auto& p : b)
    if (std::find(a.begin(), a.end(), p.string()) == a.end()) a.push_back(p.string());
  return a;
}

// Gives nullopt when neither marker is there, and throws unless there is exactly one begin
// followed by one end. With the markers out of step it cannot tell the user's lines from the
// block's, so it changes nothing and asks for a repair by hand.
std::optional<Block> find_block(const std::string& text) {
  auto begins = lines_equal_to(text, BEGIN);
  auto ends = lines_equal_to(text, END);
  if (begins.empty() && ends.empty()) return std::nullopt;
  // The sizes are tested first, so the two [0] accesses run only when both lists hold one entry.
  if (begins.size() != 1 || ends.size() != 1 || ends[0].start < begins[0].end) {
    std::string why = begins.size() > 1  ? "it begins twice"
                      : begins.empty()   ? "its end marker has no begin marker"
                      : ends.empty()     ? "its begin marker has no end marker"
                      : ends.size() > 1  ? "it ends twice"
                                         : "its end marker comes before its begin marker";
    throw CableError("The Vorlix block in this file is damaged (" + why + "). Remove the lines between \"" +
                     BEGIN + "\" and \"" + END + "\" by hand, then try again.");
  }
  Block b{begins[0], ends[0], "", {}};
  // Begins after the begin marker's line end; the check above guarantees that the length is not
  // negative.
  std::string_view inside(text.data() + b.begin.end, b.end.start - b.begin.end);
  b.folders = folder_lines(inside);
  for (const std::string& f : {FLAG_CREATED, FLAG_LINE_END}) {
    if (inside.find(FLAG + f + "\n") != std::string_view::npos) b.flag = f;
  }
  return b;
}

// The flag and folder lines come before the body, and the body is given a line end if it lacks
// one. Otherwise the end marker would join its last line and lines_equal_to would miss it.
std::string block_text(const std::string& body, const std::string& flag, const std::vector<std::string>& folders) {
  std::string out = BEGIN + "\n" + HOW_TO_UNDO;
  if (!flag.empty()) out += FLAG + flag + "\n";
  out += folder_text(folders);
  out += body;
  if (!body.empty() && body.back() != '\n') out += "\n";
  return out + END + "\n";
}

// The module arguments hold double quotes of their own around the device names, which would end
// the string early: a"b becomes "a\"b".
std::string quoted_for_spa(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool is_ab(const std::string& method) { return method == "ab"; }

}  // namespace

// The first cable is there for whatever method is named; only "ab" adds the second. The names,
// ALSA entries and module lines are built from this list, so they agree on the cables and their
// order.
std::vector<Cable> cables_for(const std::string& method) {
  std::vector<Cable> out{{SINK_CABLE, SOURCE_CABLE, CABLE_INPUT, CABLE_OUTPUT}};
  if (is_ab(method)) out.push_back({SINK_CABLE_B, SOURCE_CABLE_B, CABLE_B_INPUT, CABLE_B_OUTPUT});
  return out;
}

// Input before output for each cable: two names, or four for "ab". They are the names alsa_entries
// defines.
std::vector<std::string> alsa_names_for(const std::string& method) {
  std::vector<std::string> out;
  for (const Cable& c : cables_for(method)) {
    out.push_back(c.input_name);
    out.push_back(c.output_name);
  }
  return out;
}

// The description stands in double quotes inside the single-quoted property list, because the
// device names contain spaces. The fake server reads the sink's name from the start of this text,
// so sink_name must stay first.
std::string null_sink_arguments(const Cable& cable) {
  // The cables run as the program's streams do: 48 kHz, float, one channel.
  return "sink_name=" + cable.sink + " rate=48000 format=float32le channels=1 sink_properties='device.description=\"" +
         cable.input_name + "\" " + OWNER_PROPERTY + "=" + cable.sink + "'";
}

// The master is the null sink's monitor, so that sink has to be loaded before this source.
std::string remap_source_arguments(const Cable& cable) {
  // A source of its own over the monitor: to the sound server and to every program it is a
  // microphone, not the monitor of a playback device.
  return "source_name=" + cable.source + " master=" + cable.sink +
         ".monitor rate=48000 format=float32le channels=1 source_properties='device.description=\"" +
         cable.output_name + "\" " + OWNER_PROPERTY + "=" + cable.source + "'";
}

// source_dont_move keeps the recording side on the cable's monitor while the playing side stays
// free to be moved to another device.
std::string listen_loopback_arguments() {
  // No sink named: the loopback plays on the default sink and follows it when it changes. Both
  // of its streams carry the name of the cable's output, so the volume control's Playback and
  // Recording tabs show it under the name the how-to gives.
  return "source=" + SINK_CABLE_B + ".monitor source_dont_move=true latency_msec=60 sink_input_properties='media.name=\"" +
         CABLE_B_OUTPUT + "\" " + OWNER_PROPERTY + "=listen' source_output_properties='media.name=\"" + CABLE_B_OUTPUT +
         "\"'";
}

Paths Paths::from_environment() {
  auto home = xdg::home_dir();
  auto config = xdg::config_home();
  if (!home || !config) throw CableError("There is no home folder to keep the cable settings in");
  Paths p;
  p.home = *home;
  p.config_home = *config;
  p.alsa_conf = "/usr/share/alsa/alsa.conf";
  p.system_default_pa = "/etc/pulse/default.pa";
  p.alsa_plugin_dirs = {"/usr/lib/x86_64-linux-gnu/alsa-lib", "/usr/lib/aarch64-linux-gnu/alsa-lib",
                        "/usr/lib64/alsa-lib", "/usr/lib/alsa-lib"};
  return p;
}

// An existing ~/.asoundrc wins. Otherwise the file in the config folder is chosen only if ALSA's
// own configuration mentions it, since ALSA would not read it there otherwise. An unreadable
// alsa.conf gives empty text and so falls back to ~/.asoundrc.
fs::path alsa_user_file(const Paths& paths) {
  const fs::path dot = paths.home / ".asoundrc";
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as the
  // user's file.
  if (fs::exists(fs::symlink_status(dot, ec))) return dot;
  std::ifstream in(paths.alsa_conf);
  std::stringstream conf;
  conf << in.rdbuf();
  if (conf.str().find("/alsa/asoundrc") != std::string::npos) return paths.config_home / "alsa" / "asoundrc";
  return dot;
}

fs::path pipewire_dropin_file(const Paths& paths) {
  return paths.config_home / "pipewire" / "pipewire-pulse.conf.d" / "90-vorlix-cables.conf";
}

fs::path pulse_default_pa_file(const Paths& paths) { return paths.config_home / "pulse" / "default.pa"; }

// The first folder in the list that holds the library wins; a folder that cannot be examined
// counts as not having it.
std::optional<fs::path> alsa_pulse_plugin(const Paths& paths) {
  for (const fs::path& dir : paths.alsa_plugin_dirs) {
    std::error_code ec;
    fs::path lib = dir / "libasound_module_pcm_pulse.so";
    if (fs::exists(lib, ec)) return lib;
  }
  return std::nullopt;
}

// Each name is given one direction: the input can only be played to and the output only be
// recorded from.
std::string alsa_entries(const std::string& method) {
  std::string out;
  for (const Cable& c : cables_for(method)) {
    out += "pcm.\"" + c.input_name + "\" { type asym; playback.pcm { type pulse; device \"" + c.sink + "\" } }\n";
    out += "pcm.\"" + c.output_name + "\" { type asym; capture.pcm { type pulse; device \"" + c.source +
           "\" } }\n";
  }
  return out;
}

// This file belongs to the setup as a whole, so it has no markers; the created folders stand in
// comment lines at its top, where recorded_folders finds them.
std::string pipewire_dropin_text(const std::string& method, const std::vector<fs::path>& created_folders) {
  std::string out =
      "# Written by Vorlix: its virtual cables, created by PipeWire's pulse server at every login.\n"
      "# Run \"vorlix --remove-cables\" to take away this file and everything else the cable\n"
      "# setup made.\n" +
      folder_text(merged({}, created_folders)) + "pulse.cmd = [\n";
  auto line = [&](const std::string& module, const std::string& args) {
    out += "    { cmd = \"load-module\" args = " + quoted_for_spa(module + " " + args) + " flags = [ \"nofail\" ] }\n";
  };
  for (const Cable& c : cables_for(method)) {
    line("module-null-sink", null_sink_arguments(c));
    line("module-remap-source", remap_source_arguments(c));
  }
  if (is_ab(method)) line("module-loopback", listen_loopback_arguments());
  return out + "]\n";
}

std::string pulse_script_lines(const std::string& method) {
  // A module that fails to load must not stop the sound server from starting.
  std::string out = ".nofail\n";
  for (const Cable& c : cables_for(method)) {
    out += "load-module module-null-sink " + null_sink_arguments(c) + "\n";
    out += "load-module module-remap-source " + remap_source_arguments(c) + "\n";
  }
  if (is_ab(method)) out += "load-module module-loopback " + listen_loopback_arguments() + "\n";
  // Puts back the strict handling for whatever lines follow the block in default.pa.
  return out + ".fail\n";
}

bool has_block(const std::string& text) { return find_block(text).has_value(); }

// Handles three cases: no file yet, a file with a block to replace, and a file to append to.
// created_with goes in only when the setup makes the file. It sits inside the block, so the
// removal takes it away as well.
std::string with_block(const std::optional<std::string>& text, const std::string& body, const std::string& created_with,
                       const std::vector<fs::path>& created_folders) {
  if (!text) return block_text(created_with + body, FLAG_CREATED, merged({}, created_folders));
  if (auto b = find_block(*text)) {
    // A replacement keeps the first run's flag, and so what the removal must undo; a file the
    // setup created needs its created_with text again, because the old block is dropped whole.
    const std::string inner = b->flag == FLAG_CREATED ? created_with + body : body;
    return text->substr(0, b->begin.start) + block_text(inner, b->flag, merged(b->folders, created_folders)) +
           text->substr(b->end.end);
  }
  // "a" becomes "a\n" plus a flagged block, and the removal gives "a" back. "a\n" and an empty
  // file need no flag, so an empty file is later left empty, not deleted.
  const std::string block = block_text(body, text->empty() || text->back() == '\n' ? "" : FLAG_LINE_END,
                                       merged({}, created_folders));
  if (!text->empty() && text->back() != '\n') return *text + "\n" + block;
  return *text + block;
}

// Reads the whole text and not just a block, so it also works on the PipeWire file.
std::vector<fs::path> recorded_folders(const std::string& text) {
  std::vector<fs::path> out;
  for (const auto& f : folder_lines(text)) out.emplace_back(f);
  return out;
}

// nullopt means that the file itself should go; a text without a block comes back unchanged.
std::optional<std::string> without_block(const std::string& text) {
  auto b = find_block(text);
  if (!b) return text;
  std::size_t from = b->begin.start;
  if (b->flag == FLAG_LINE_END && from > 0 && text[from - 1] == '\n') --from;
  std::string rest = text.substr(0, from) + text.substr(b->end.end);
  // Lines the user has added to a file the setup created keep that file alive.
  if (b->flag == FLAG_CREATED && rest.empty()) return std::nullopt;
  return rest;
}

}  // namespace vorlix::platform::virtual_cables
