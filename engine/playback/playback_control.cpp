// Stop and pause.
#include "common/clock.h"
#include "common/pyformat.h"
#include "engine/playback/playback.h"
#include "engine/playback/playback_internal.h"

namespace vorlix::vorlix_engine_embeddable {

void clear_both_queues() {
  EngineState& st = state();
  // The entries (and the clips they may hold the last reference to) are freed after each lock
  // is released: the output callbacks wait on these locks.
  PlaybackQueue::Released released;
  {
    std::lock_guard<std::mutex> lk(st.playback_lock);
    st.playback_queue.clear(released);
  }
  std::lock_guard<std::mutex> lk(st.local_playback_lock);
  st.local_playback_queue.clear(released);
}

void end_every_play() {
  EngineState& st = state();
  st._rap_stop.set();
  st.stop_playback_flag.set();
  // A preparation still running belongs to a play that this stop ends: it must not queue.
  st._play_gen.fetch_add(1);
  st.pause_playback_flag.clear();
  st._playback_paused.store(false);
  clear_both_queues();
  try {
    steps().stop_one_shot_playback();
  } catch (...) {
    print_line("[WARNING] Error stopping audio: " + common::current_exception_message());
  }
  if (ThreadPtr t = st.current_playback_thread.load(); t && t->is_alive()) {
    t->join(playback_timing().stop_join_timeout.load());
  }
}

void stop_playback() {
  EngineState& st = state();
  end_every_play();
  print_line("[STOP] Playback stopped");
  st._last_stop_time.store(common::monotonic());
  st.stop_playback_flag.clear();
  st.stop_playback_callback.call_reporting("[ERROR] Stop playback callback failed: ");
}

void pause_resume_playback() {
  EngineState& st = state();
  bool playing = false;
  if (ThreadPtr t = st.current_playback_thread.load(); t && t->is_alive()) playing = true;
  if (!playing) {
    std::lock_guard<std::mutex> lk(st.local_playback_lock);
    playing = !st.local_playback_queue.empty();
  }
  if (!playing) return;
  std::string what;
  if (st._playback_paused.load()) {
    st._playback_paused.store(false);
    st.pause_playback_flag.clear();
    print_line("[PAUSE] Playback resumed");
    what = "resumed";
  } else {
    st._playback_paused.store(true);
    st.pause_playback_flag.set();
    print_line("[PAUSE] Playback paused");
    what = "paused";
  }
  st.pause_resume_callback.call_reporting("[ERROR] Pause/resume callback failed: ",
                                          st._current_playing_slot.load(), what, std::string());
}

}  // namespace vorlix::vorlix_engine_embeddable
