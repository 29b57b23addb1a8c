// The state of the data folder as a whole. A change of the whole folder (a backup import's
// swap, a reset) gives it a new generation; every store of the user's data remembers the
// generation its copy was read at, and a write from a copy of an older generation never lands
// unasked.
//
// From the first file such a change touches until its end, no write lease is given at all,
// so nothing writes the folder while it is half changed; a write that holds a lease when the
// change begins finishes first. A copy read while the change runs is of no whole state: it
// carries the generation kNone, which no lease ever accepts.
//
// The change ends in one of two ways. end_change(): the new state stands, and copies read
// before the change are stale for good (whoever shows them reads every store again).
// undo_change(): the change was undone whole (an import that failed and was rolled back), the
// folder is as it was, and copies read before the change are valid again, so nothing the user
// does from them is refused. A generation is never handed out twice.
#pragma once

#include <cstdint>

namespace vorlix::common::data_folder {

using Generation = std::uint64_t;

// The generation of no whole state: what a read during a change is stamped with.
inline constexpr Generation kNone = 0;

// The reason a store gives for a write refused while a change runs.
inline constexpr const char* kBeingReplaced = "the data folder is being replaced; try again once that is done";

// The generation a copy read now is of (the first is 1); kNone while a change runs.
Generation generation();

// Whether a change of the whole folder runs now (begun and not yet ended or undone).
bool changing();

// Whether a write from a copy read at `read_at` may land now: no change runs and the folder
// is still in that state. Only a hint for a question asked before the write (a lease decides).
bool current(Generation read_at);

// Held by a write of the data folder made from a copy read at `read_at`, for as long as the
// write runs. ok() is true when the folder is still in that state and no change runs; only
// then may the write go on. A change that begins meanwhile waits until the lease is given
// back. A lease taken on a thread that already holds one (a store's write inside a save that
// spans several stores) adds no second hold and answers as the first one would for its own
// `read_at`.
class WriteLease {
 public:
  explicit WriteLease(Generation read_at);
  ~WriteLease();
  WriteLease(const WriteLease&) = delete;
  WriteLease& operator=(const WriteLease&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  bool held_ = false;
};

// Begins a change of the whole folder: waits for the writes that hold a lease, then refuses
// every lease until end_change() or undo_change(); returns the generation the new state will
// have. A second begin while one runs only renews that generation (the state before the first
// begin stays the one undo_change() goes back to).
Generation begin_change();
// The change is done and its new state stands (once the folder is whole again). Safe to call
// when none runs.
void end_change();
// The change was undone whole: the state before it stands again, and so do the copies read
// before it. Safe to call when none runs.
void undo_change();

// A change begun for as long as this lives: its end when it goes, or its undo once undone()
// was said, so that no way out of the code that changes the folder leaves the change open.
class Change {
 public:
  Change() { begin_change(); }
  ~Change() {
    if (undone_)
      undo_change();
    else
      end_change();
  }
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;
  // The folder was put back as it was before the change.
  void undone() { undone_ = true; }

 private:
  bool undone_ = false;
};

}  // namespace vorlix::common::data_folder
