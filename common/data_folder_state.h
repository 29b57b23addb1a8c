// The state of the data folder as a whole. A change of the whole folder (a backup import's
// swap, a reset) raises its generation; every store of the user's data remembers the
// generation its copy was read at, and a write from a copy of an older generation never lands
// unasked. From the first file such a change touches until the window has read the new state
// back, no write lease is given at all, so nothing writes the folder between the swap and the
// refresh; a write that holds a lease when the change begins finishes first.
#pragma once

#include <cstdint>

namespace vorlix::common::data_folder {

using Generation = std::uint64_t;

// The generation a copy read now is of (the first is 1).
Generation generation();

// Whether a change of the whole folder runs now (begun and not yet ended).
bool changing();

// Held by a write of the data folder made from a copy read at `read_at`, for as long as the
// write runs. ok() is true when the folder is still in that state and no change of the whole
// folder runs; only then may the write go on. A change that begins meanwhile waits until the
// lease is given back.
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

// Begins a change of the whole folder: waits for the writes that hold a lease, then raises
// the generation (returned) and refuses every lease until end_change(). Changes do not nest:
// a second begin while one runs only raises the generation again.
Generation begin_change();
// Ends the change begun last (once the window has read the new state back); safe to call
// when none runs.
void end_change();

}  // namespace vorlix::common::data_folder
