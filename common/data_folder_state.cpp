#include "common/data_folder_state.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace vorlix::common::data_folder {

namespace {

struct State {
  // Leases hold it shared while their write runs; a change takes it alone to begin.
  std::shared_mutex writes;
  std::atomic<Generation> generation{1};
  std::atomic<bool> changing{false};
};

// Never destroyed: a thread still writing at exit never sees it gone.
State& state() {
  static State* s = new State;
  return *s;
}

}  // namespace

Generation generation() { return state().generation.load(); }

bool changing() { return state().changing.load(); }

WriteLease::WriteLease(Generation read_at) {
  State& s = state();
  s.writes.lock_shared();
  held_ = true;
  ok_ = !s.changing.load() && s.generation.load() == read_at;
  if (!ok_) {
    s.writes.unlock_shared();
    held_ = false;
  }
}

WriteLease::~WriteLease() {
  if (held_) state().writes.unlock_shared();
}

Generation begin_change() {
  State& s = state();
  std::unique_lock<std::shared_mutex> lock(s.writes);
  s.changing.store(true);
  return s.generation.fetch_add(1) + 1;
}

void end_change() {
  State& s = state();
  std::unique_lock<std::shared_mutex> lock(s.writes);
  s.changing.store(false);
}

}  // namespace vorlix::common::data_folder
