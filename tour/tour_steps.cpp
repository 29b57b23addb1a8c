// The main window's tour: seventeen steps over the Home tab, the tab row, the Settings tab and
// the menu bar.
#include <QString>
#include <QStringList>

#include "dialogs/web_addresses.h"
#include "tour/gui_tour.h"

namespace vorlix::gui_tour {

namespace {

// Builds one entry of the list from plain literals. The section is the heading shared by
// neighbouring steps, and the tab is the index the step belongs to: 0 for Home, 1 for Settings.
// Steps without bullets leave the list empty.
TourStep step(const char* section, int tab, StepTarget target, const char* title, const char* desc,
              QStringList bullets = {}) {
  TourStep s;
  s.section = QString::fromUtf8(section);
  s.tab = tab;
  s.target = std::move(target);
  s.title = QString::fromUtf8(title);
  s.desc = QString::fromUtf8(desc);
  s.bullets = std::move(bullets);
  return s;
}

// Makes a target held as a string, the kind tour_target_names() collects and
// missing_tour_targets() checks against the window. A name added here therefore needs a matching
// widget there, or it is reported as missing.
StepTarget named(const char* name) { return QString::fromLatin1(name); }

// The rectangle around the tab buttons, or no spotlight without a tab row.
ResolvedTarget tab_row(QWidget* host) {
  // The row is measured when the function is called with the host, not when the list is built, so
  // the list can exist before any window does. An empty result stands for a row that was not
  // found.
  if (const auto r = _tab_buttons_rect(host)) return *r;
  return {};
}

}  // namespace

// The order of the entries is the order of the tour. Steps of one tab stand together: ten on tab
// 0, five on tab 1, then two on tab 0 again, so the tab changes only twice along the way. A step
// put among those of another tab would add switches back and forth. The menu bar and closing steps
// carry tab 0, which brings the user back to Home for the end.
std::vector<TourStep> main_tour_steps() {
  // Asked once for the whole list, so the Settings step and the menu step cannot disagree about
  // updates. The answer changes only wording: both variants of the Settings step keep the same tab
  // and target, and the number of steps stays the same.
  const bool updates = web_addresses::offers_update_check();
  return {
      step("HOME", 0, named("tour_sys_panel"), "System Status",
           "Your health check. It confirms your audio driver is detected and the engine is ready. When everything "
           "shows green, you're good to go."),
      step("HOME", 0, named("tour_audio_method_btn"), "Audio Method", "Chooses how Vorlix captures your audio.",
           {QStringLiteral("<b>Quick Start</b> is the simple setup and records your full desktop mix."),
            QStringLiteral("<b>A+B</b> gives clean, isolated voice capture; Vorlix creates its second cable for you.")}),
      step("HOME", 0, named("tour_engine_panel"), "Engine Control",
           "This is the main switch for the whole app. Nothing is captured and your hotkeys won't work until Vorlix "
           "is on. While it's on, incoming voice audio is buffered so you can replay it instantly. The sliders below "
           "adjust clip length, speed, pitch and volume."),
      step("HOME", 0, named("tour_hotkeys_panel"), "Current Hotkeys", "The active hotkeys for your current profile.",
           {QString::fromUtf8("Hold your action key and press a number (0\u20139) to pick a slot."),
            QStringLiteral("Example: Backspace + 5 saves to slot 5."),
            QString::fromUtf8("Change them in Preferences \u2192 Configure Hotkeys.")}),
      step("HOME", 0, named("tour_profiles_panel"), "Profiles",
           "Profiles keep separate sets of clips, hotkeys and settings, so you can switch instantly between games or "
           "setups."),
      step("HOME", 0, named("tour_fav_panel"), "Favorites",
           "Save your best clips so they never get overwritten. Click a slot and choose Restore to Slot to bring a "
           "favorite back."),
      step("HOME", 0, named("tour_trim_panel"), "Trim Editor",
           "Click a slot to open the trim editor. Trim the clip, preview your changes and save them back to the "
           "slot. Auto-Trim can handle some of it for you."),
      step("HOME", 0, named("tour_storage_panel"), "Storage Stats",
           "See how many clips you've saved, how many are favorited and how much disk space your recordings use. It "
           "also tracks your session and lifetime activity."),
      step("HOME", 0, named("tour_activity_panel"), "Activity Monitor",
           "A live feed of what Vorlix is doing: engine start, saved clips, replays and more, as they happen."),
      step("NAVIGATION", 0, TargetFn(tab_row), "Home, Settings, Console", "Three tabs along the top.",
           {QStringLiteral("<b>Home</b> has everyday controls."),
            QStringLiteral("<b>Settings</b> holds startup, device and capture options (next up)."),
            QStringLiteral("<b>Console</b> is a live log, handy if something needs troubleshooting.")}),
      step("SETTINGS", 1, named("tour_settings_devices"), "Audio Devices",
           "Vorlix detects your headset and microphone automatically, so most setups need no changes. If replays "
           "play through the wrong output or your voice isn't picked up, choose your physical devices here."),
      step("SETTINGS", 1, named("tour_settings_startup"), "Startup Behavior",
           "Start at login, start minimized or in the system tray, and keep running in the tray when you close "
           "the window."),
      step("SETTINGS", 1, named("tour_settings_engine"), "Engine Behavior",
           "Start the engine automatically when the app opens so you're ready to capture straight away, and choose "
           "whether your microphone passes through Vorlix so others hear you in-game."),
      step("SETTINGS", 1, named("tour_settings_capture"), "Capture Behavior",
           "Include your own voice in clips, play a sound when a clip is captured, and hear the profile announced "
           "when you switch."),
      // A build without an update address has neither the update switch nor the menu's update
      // entry: the tour does not speak of them then.
      updates ? step("SETTINGS", 1, named("tour_settings_misc"), "Updates & Overlay",
                     "Check for updates on startup, show a small status overlay on top of your game, and share "
                     "your Vorlix status on your Discord profile.")
              : step("SETTINGS", 1, named("tour_settings_misc"), "Overlay & Presence",
                     "Show a small status overlay on top of your game, and share your Vorlix status on your "
                     "Discord profile."),
      step("MENUS", 0, named("menuBar"), "The Menu Bar", "More options live in the menus.",
           {QStringLiteral("<b>Preferences</b>: hotkeys, overlay, Auto-Trim, wobble effect and Discord presence."),
            QStringLiteral("<b>File</b>: export or import profiles and reset your data."),
            updates ? QStringLiteral("<b>Info</b>: updates, changelog, Quick Setup and Replay Tour.")
                    : QStringLiteral("<b>Info</b>: changelog, Quick Setup and Replay Tour.")}),
      step("ALL SET", 0, StepTarget(), "You're Ready",
           "That's everything you need to get started. Turn the engine on from Home and you're capturing.",
           {QString::fromUtf8("Replay this tour any time from <b>Info \u2192 Replay Tour</b>.")}),
  };
}

std::vector<TourStep>& TOUR_STEPS() {
  // Built on the first call and kept for the life of the program, so the update check's answer is
  // fixed from then on. Callers get a reference to this one list, not a copy: a change made
  // through it is seen by later callers, tour_target_names() among them. Code that wants a fresh
  // list calls main_tour_steps() instead.
  static std::vector<TourStep> steps = main_tour_steps();
  return steps;
}

std::vector<QString> tour_target_names() {
  std::vector<QString> names;
  // Only targets held as strings give a name. The tab row step is passed over because its target
  // is a function, so a missing tab row never shows up among the missing targets. Names are not
  // filtered for duplicates: two steps on one widget would list it twice.
  for (const TourStep& s : TOUR_STEPS())
    if (const auto* name = std::get_if<QString>(&s.target)) names.push_back(*name);
  return names;
}

}  // namespace vorlix::gui_tour
