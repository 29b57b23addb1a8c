#include "common/data_folder_state.h"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>

namespace vorlix::common::data_folder {

namespace {

struct State {
  // Leases hold it shared while their write runs; a change takes it alone to begin or end.
  std::shared_mutex writes;
  // Under `guard`: the state in force, the one a running change goes back to when undone,
  // and the last generation handed out.
  std::mutex guard;
  Generation current = 1;
  Generation before = 1;
  Generation last = 1;
  bool changing = false;
};

// Never destroyed: a thread still writing at exit never sees it gone.
State& state() {
  static State* s = new State;
  return *s;
}

// The leases this thread holds now (only the outermost holds the lock).
thread_local int t_leases = 0;

bool may_write(State& s, Generation read_at) {
  std::lock_guard<std::mutex> lock(s.guard);
  return !s.changing && read_at != kNone && read_at == s.current;
}

}  // namespace

Generation generation() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.guard);
  return s.changing ? kNone : s.current;
}

bool changing() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.guard);
  return s.changing;
}

bool current(Generation read_at) { return may_write(state(), read_at); }

WriteLease::WriteLease(Generation read_at) {
  State& s = state();
  if (t_leases > 0) {
    // The outer lease keeps every change out while it is held.
    ok_ = may_write(s, read_at);
    return;
  }
  s.writes.lock_shared();
  ok_ = may_write(s, read_at);
  if (!ok_) {
    s.writes.unlock_shared();
    return;
  }
  held_ = true;
  ++t_leases;
}

WriteLease::~WriteLease() {
  if (!held_) return;
  --t_leases;
  state().writes.unlock_shared();
}

Generation begin_change() {
  // It would wait for this thread's own lease for ever.
  if (t_leases > 0) throw std::logic_error("a change of the data folder begun inside a write");
  State& s = state();
  std::unique_lock<std::shared_mutex> writes(s.writes);
  std::lock_guard<std::mutex> lock(s.guard);
  if (!s.changing) s.before = s.current;
  s.changing = true;
  s.current = ++s.last;
  return s.current;
}

void end_change() {
  State& s = state();
  std::unique_lock<std::shared_mutex> writes(s.writes);
  std::lock_guard<std::mutex> lock(s.guard);
  s.changing = false;
}

void undo_change() {
  State& s = state();
  std::unique_lock<std::shared_mutex> writes(s.writes);
  std::lock_guard<std::mutex> lock(s.guard);
  if (!s.changing) return;
  s.changing = false;
  s.current = s.before;
}

}  // namespace vorlix::common::data_folder
