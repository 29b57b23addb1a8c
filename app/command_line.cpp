#include "app/command_line.h"

#include <algorithm>
#include <string_view>

#include "app/main_script.h"
#include "platform/app_data_dir.h"
#include "common/print_line.h"
#include "common/qt_text.h"

namespace vorlix::vorlix_gui_qt {

namespace {

// The options of the Qt application object (QGuiApplication, QApplication and the X11
// platform), with whether each takes the next argument as its value. Qt reads them with one
// or two leading dashes.
struct QtOption {
  std::string_view name;
  bool takes_value;
};
constexpr QtOption QT_OPTIONS[] = {
    {"platform", true},  {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true},  {"display", true},
    {"geometry", true},  {"title", true},  {"icon", true},  {"name", true},  {"session", true},
    {"style", true},     {"stylesheet", true}, {"reverse", false}, {"widgetcount", false},
    {"nograb", false},   {"dograb", false}, {"sync", false}, {"testability", false},
};

// The Qt option `arg` names, when it is one: "-style", "--style" and "-style=fusion" alike.
const QtOption* qt_option(std::string_view arg, bool* value_attached) {
  if (arg.size() < 2 || arg[0] != '-') return nullptr;
  arg.remove_prefix(arg[1] == '-' ? 2 : 1);
  const size_t eq = arg.find('=');
  *value_attached = eq != std::string_view::npos;
  if (*value_attached) arg = arg.substr(0, eq);
  for (const QtOption& o : QT_OPTIONS) {
    if (o.name == arg && (o.takes_value || !*value_attached)) return &o;
  }
  return nullptr;
}

// The texts here are the program's own; the words from outside in them (an argument, the data
// folder) are made visible text where they are put in.
void print(std::FILE* to, const std::string& text) { common::write_lines(to, text); }

std::string shown(const std::string& outside) { return common::visible_text(outside); }

}  // namespace

std::string command_line_help(const std::string& data_folder) {
  std::string text =
      "Usage: vorlix [OPTION]...\n"
      "Keeps the last 30 seconds of system sound and plays clips into voice chat.\n"
      "\n"
      "Options:\n"
      "  --minimized      starts with the window minimised\n"
      "  --remove-cables  removes the virtual cables Vorlix set up, for this session\n"
      "                   and the next login, and exits (run it before removing the\n"
      "                   program)\n"
      "  -h, --help       shows this help and exits\n"
      "  --version        shows the version and exits\n"
      "The options of Qt programs (-platform NAME, -display NAME, -style NAME, ...)\n"
      "are passed to Qt.\n"
      "\n";
  if (data_folder.empty())
    text += "Data folder: none can be derived (set HOME or XDG_DATA_HOME)\n";
  else
    text += "Data folder: " + shown(data_folder) + "\n";
  text += "  (settings, slots and logs: $APPDATA/Vorlix when APPDATA is set, else\n"
          "  $XDG_DATA_HOME/Vorlix, normally ~/.local/share/Vorlix)\n";
  return text;
}

std::string command_line_version() { return std::string(APP_NAME) + " " + APP_VERSION + "\n"; }

namespace {
constexpr const char* kTryHelp = "\nTry 'vorlix --help' for more information.\n";
}

std::optional<int> handle_command_line(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      const auto folder = platform::app_data_dir();
      print(out, command_line_help(folder ? folder->string() : std::string()));
      return 0;
    }
    if (arg == "--version") {
      // It takes nothing: a word after it is refused, not silently dropped.
      if (i + 1 < args.size()) {
        print(err, "vorlix: unexpected argument '" + shown(args[i + 1]) + "' after '--version'" + kTryHelp);
        return 2;
      }
      print(out, command_line_version());
      return 0;
    }
    // "--" ends the options; the program takes no arguments, so nothing may follow it.
    if (arg == "--") {
      if (i + 1 < args.size()) {
        print(err, "vorlix: unexpected argument '" + shown(args[i + 1]) + "'" + kTryHelp);
        return 2;
      }
      break;
    }
    if (arg == "--minimized" || arg == "--remove-cables") continue;
    bool value_attached = false;
    if (const QtOption* o = qt_option(arg, &value_attached)) {
      if (o->takes_value && !value_attached) ++i;
      continue;
    }
    const bool option = arg.size() > 1 && arg[0] == '-';
    print(err, std::string("vorlix: ") + (option ? "unknown option '" : "unexpected argument '") + shown(arg) + "'" + kTryHelp);
    return 2;
  }
  return std::nullopt;
}

std::optional<std::string> missing_display(const std::vector<std::string>& args,
                                           const std::function<const char*(const char*)>& env) {
  auto set = [&](const char* name) {
    const char* v = env(name);
    return v && *v;
  };
  std::string platform = set("QT_QPA_PLATFORM") ? std::string(env("QT_QPA_PLATFORM")) : std::string();
  bool display_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") break;
    bool attached = false;
    const QtOption* o = qt_option(args[i], &attached);
    if (!o) continue;
    std::string value;
    if (attached) {
      value = args[i].substr(args[i].find('=') + 1);
    } else if (o->takes_value && i + 1 < args.size()) {
      value = args[++i];
    }
    if (o->name == "platform") platform = value;
    if (o->name == "display" && !value.empty()) display_given = true;
  }
  // Qt tries the platforms of a list in turn: one that needs no display server (offscreen,
  // minimal, vnc, ...) can always start.
  bool needs_display = true;
  if (!platform.empty()) {
    needs_display = false;
    size_t at = 0;
    while (at <= platform.size()) {
      const size_t end = std::min(platform.find(';', at), platform.size());
      const std::string one = platform.substr(at, end - at);
      const std::string name = one.substr(0, one.find(':'));
      if (name.rfind("xcb", 0) != 0 && name.rfind("wayland", 0) != 0) return std::nullopt;
      needs_display = true;
      at = end + 1;
    }
  }
  if (!needs_display || display_given || set("DISPLAY") || set("WAYLAND_DISPLAY")) return std::nullopt;
  return std::string(
      "vorlix: no display to open the window on: Vorlix needs a graphical desktop session (neither DISPLAY nor "
      "WAYLAND_DISPLAY is set)\n");
}

std::string unreachable_display_text() {
  return "vorlix: the display could not be opened: Vorlix needs a graphical desktop session (check DISPLAY or "
         "WAYLAND_DISPLAY)\n";
}

std::optional<int> handle_command_line(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return handle_command_line(args, stdout, stderr);
}

}  // namespace vorlix::vorlix_gui_qt
