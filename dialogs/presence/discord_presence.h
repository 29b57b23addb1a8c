// The chat presence: while it runs, the user's profile in the chat program shows a status
// line, the program's large image and the time since the presence was started. A
// background thread connects to the chat program on this computer, retries every pass
// (15 s) while it is absent or the connection failed, and sends the presence again every
// pass while connected. The GUI thread only ever waits for one update or one close.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/threads.h"
#include "platform/discord_ipc.h"

namespace vorlix::discord_presence {

// The application id under which the presence is shown (19 digits, set by the build).
extern const char CLIENT_ID[];
inline constexpr const char* LARGE_IMAGE_KEY = "discord_icon";
inline constexpr std::array<std::string_view, 3> PRESENCE_PRESETS = {"Vorlix", "Using Vorlix",
                                                                     "Replaying with Vorlix"};
// Whether the client component can be used. It is our own code, so it always can; tests
// set it false to see the manager do without it.
extern std::atomic<bool> PRESENCE_CLIENT_AVAILABLE;
// The client's name in the line that says it is missing.
inline constexpr const char* CLIENT_LIBRARY_NAME = "discord_ipc";

class DiscordPresenceManager {
 public:
  struct Options {
    // One pass waits `steps` times `step` (a stop is noticed at once within a step).
    std::chrono::milliseconds step{100};
    int steps = 150;
    platform::discord_ipc::Options client;
    // Unix seconds now; null: the system clock.
    std::function<std::int64_t()> now;
  };

  DiscordPresenceManager();
  explicit DiscordPresenceManager(Options options);
  // Stops the presence, as stop() does.
  ~DiscordPresenceManager();
  DiscordPresenceManager(const DiscordPresenceManager&) = delete;
  DiscordPresenceManager& operator=(const DiscordPresenceManager&) = delete;

  // Starts the presence with this status text and a new start time; while the presence
  // thread runs, it sends both with its next update instead of a second thread starting.
  void start(const std::string& details_text = "Vorlix");
  // Asks the thread to end (it does within a step, or right after the connection attempt
  // or update it is making, which this cuts short) and closes the connection. Does not wait.
  void stop();
  // Changes the status text; while connected it is sent at once on the calling thread,
  // otherwise with the next connection.
  void update_text(const std::string& details_text);

  // For tests: the thread of the last start, and whether the manager counts as connected.
  std::shared_ptr<common::ThreadHandle> thread_for_testing() const;
  bool connected_for_testing() const;

 private:
  struct State;
  struct Run;
  // The presence thread's loop. It holds what it uses, so it never touches a manager that
  // has gone, and it touches nothing shared once its own run has been stopped.
  static void _run(const std::shared_ptr<State>& state, const std::shared_ptr<Run>& run);

  std::shared_ptr<State> state_;
};

}  // namespace vorlix::discord_presence
