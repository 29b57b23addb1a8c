// The program's start: from the single-instance guard to the running event loop. A second
// start settles with the instance that runs (ask, force close, or leave), the title font
// loads, the main window is built, the first-run screens run before it shows, it is shown
// (normal, minimised or tray only) and its start-up timers are started.
//
// The first-run screens, the guided tour and the notices are handed in as callables, so
// that screens built later join without changes here and tests can stand in for them. A
// screen that is not part of the program yet is an empty slot, and the chain skips it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

#include "app/single_instance.h"
#include "host/first_run.h"

namespace vorlix::vorlix_gui_qt {

class MainWindow;

struct StartHooks {
  FirstRunSteps steps;
  // The guided tour over the window (it asks first); empty while there is no tour.
  std::function<void(MainWindow& window, const std::filesystem::path& appdir)> start_gui_tour;

  // What tests replace; each empty one means the real thing.
  // The already-running question without a parent: true only for "Yes".
  std::function<bool(const QString& title, const QString& message)> ask;
  // A blocking red notice without a parent.
  std::function<void(const QString& title, const QString& message)> critical;
  std::function<bool(long long pid)> kill_instance;
  std::function<bool(long long pid)> alive;
  // The blocking wait after a force close.
  std::function<void(double seconds)> wait;
  // A single-shot timer on the GUI thread.
  std::function<void(int delay_ms, std::function<void()> action)> single_shot;
  // Called with the built window before the first-run screens.
  std::function<void(MainWindow& window)> window_built;
  // Runs the event loop and gives its exit code.
  std::function<int(MainWindow& window)> exec;
};

// The whole start. Returns the exit code: when the start is abandoned (0 or 1), or the
// event loop's once it returns. A failure that nothing else handles is written to the crash
// log and shown in a red notice, and gives 1.
int main(int argc, char** argv, StartHooks hooks = {});

// Names the application "Vorlix": the window list shows it for every window without a title
// of its own (a menu, a message box), where the toolkit would take the program file's name.
// Windows with their own title keep it as it is.
void name_application();

// The part after the application object exists and the guard has answered (steps that
// tests drive with an application of their own).
int run_start(const QStringList& arguments, const InstanceCheck& guard, StartHooks& hooks);

// Fills the start's tour slot and the main window's engine-start hint with the guided tour's,
// and (debug builds) checks the window's tour targets once it is built.
void join_gui_tour(StartHooks& hooks);

// Loads the bundled title font and puts its family into both TITLE_FONTs ("Segoe UI" when
// it is missing or cannot be used). Gives the family set.
QString load_title_font();

// Whether this start shows the engine-start hint: true when the registry value
// "ShowEngineHintOnStart" is 1, which is then set back to 0. Any failure gives false.
bool take_engine_hint_request();

}  // namespace vorlix::vorlix_gui_qt
