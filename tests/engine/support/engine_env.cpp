#include "engine_env.h"

#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "engine/capture_internal.h"
#include "engine/fx_play_internal.h"
#include "engine/hotkeys_internal.h"
#include "engine/playback_internal.h"

namespace vorlix::test {

namespace {

// Destroys `value` and makes it anew in place, for module objects that cannot be assigned.
template <class T>
void remake(T& value) {
  std::destroy_at(&value);
  std::construct_at(&value);
}

}  // namespace

void reset_engine_module_state() {
  engine::EngineState& st = engine::state();
  // Threads a test left running are told to end and given a moment before their state goes.
  st._hotkey_monitor_active.store(false);
  st._stream_monitor_active.store(false);
  st._rap_active.store(false);
  st._rap_stop.set();
  st._loopback_stop.set();
  st.stop_playback_flag.set();
  for (engine::Guarded<engine::ThreadPtr>* t :
       {&st.current_playback_thread, &st._loopback_thread, &st._hotkey_monitor_thread, &st._stream_monitor_thread})
    if (engine::ThreadPtr handle = t->exchange(nullptr)) handle->join(2.0);
  if (st._engine_crash_log >= 0) ::close(st._engine_crash_log);
  // The run count only grows in a process (what an ended run left behind is told apart by
  // it): the fresh state takes up the count past the last run.
  const std::uint64_t runs = st.run_number.load();
  remake(st);
  st.run_number.store(runs + 1);
  engine::steps() = engine::EngineSteps{};
  engine::hotkey_ops() = engine::HotkeyOperations{};
  remake(engine::hotkey_timing());
  remake(engine::capture_timing());
  remake(engine::playback_timing());
  remake(engine::rap_timing());
}

std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace vorlix::test
