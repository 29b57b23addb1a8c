// What the in-game overlay shows, as plain data: the state record that the main window
// builds afresh whenever the overlay asks for it (a few times a second), the record that
// knows nothing, and the texts of its times.
//
// The main window owns the producer: it fills every member but `tick` from its engine flag,
// profile, last capture and playback (each read as one whole event, so a time is never paired
// with the slot of another event), uptime, slot table and settings. The overlay window writes
// `tick` into each record it reads.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include <QString>

namespace vorlix::overlay_ui {

struct OverlayState {
  bool running = false;
  // The active profile: the main window's number (1 to 9), or a text ("-" before it is known).
  std::variant<long long, QString> profile = QStringLiteral("-");
  std::optional<double> cap_time;  // wall-clock seconds of the last capture
  std::optional<int> cap_slot;     // its slot, 0 to 9
  bool cap_silent = false;         // it heard nothing
  bool cap_kept = false;           // ... and the slot kept its clip
  std::optional<double> play_time;
  std::optional<int> play_slot;
  QString play_effect;             // empty for a plain playback
  long long uptime = 0;            // whole seconds since the engine started; 0 while stopped
  // Which slots hold a clip, index = slot number. (The record's "slots"; Qt keeps that word
  // as a keyword.)
  std::vector<bool> slots_ = std::vector<bool>(10, false);
  long long volume = 100;          // replay volume in percent
  std::variant<long long, double> buffer = 3.0;            // clip length in seconds, as stored
  long long tick = 0;              // wall clock in whole seconds when the window read the record

  bool operator==(const OverlayState&) const = default;
};

// A record that knows nothing: stopped, profile "-", no capture or playback, ten empty slots,
// volume 100, clip length 3.0. Each call gives its own slot list.
OverlayState empty_state();

// The time of day of `ts` (wall-clock seconds) in the local time zone: "21:05:03" with h24,
// else "9:05:03 PM" (12-hour, leading zeros stripped).
QString fmt_clock(double ts, bool h24);

// How long ago `ts` was: "just now" under 2 s (and for a time in the future), then "45s ago",
// "1m ago", "26h ago" (whole units, rounded down).
QString fmt_ago(double ts);

// Whole seconds as "HH:MM:SS", each at least two digits; hours do not wrap at a day.
// Negative or non-finite input reads as 0.
QString fmt_uptime(double sec);

// The profile and clip length as the overlay writes them.
QString profile_text(const std::variant<long long, QString>& profile);
QString buffer_text(const std::variant<long long, double>& buffer);  // "%g" followed by "s"

namespace detail {
// fmt_ago against the wall-clock reading `now`.
QString fmt_ago_at(double ts, double now);
}  // namespace detail

}  // namespace vorlix::overlay_ui
