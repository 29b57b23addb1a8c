// The settings store: one dictionary read from config.json in the data folder and written
// back whole at every change. It has no schema: a readable file is used as stored (no
// defaults merged in), except that the keys of the controls are held to their ranges and
// types when read (engine/setting_checks.h, each correction on standard output); every
// reader passes its own default.
//
// Safe to use from several threads: get, set and the replacement of the dictionary are
// each indivisible, and the file is written in the order of the changes. The file is
// written atomically (temporary file, then rename), so the engine and other readers never
// see half of it. A file that exists but cannot be read or parsed is moved aside as
// config.json.bad, or config.json.bad.N when earlier damaged copies exist (with a line on
// standard output), before the store starts from the built-in defaults, so neither the
// next write nor a later damaged file ever destroys it.
//
// A change of the whole data folder (a backup import, a reset) makes the dictionary a copy of
// an older state: from then on every write (set, stage, edit_data, save, flush) is refused,
// changing neither the dictionary nor the file, until the store reads the file again
// (reload, set_data). The owner may also close the store for a while (set_write_gate): a
// backup import that will replace the file refuses changes from its start. A refused change
// answers false, is said on standard output and goes to the refusal watcher.
//
// A gesture (a slider dragged, a reset glide) changes one value many times a second: such
// changes are staged, kept in the dictionary at once and written together by the next
// write or by flush(). Whoever lets another reader at the file (the engine's reload or
// start, an export, a dialog that reads the file) flushes first.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/data_folder_state.h"
#include "common/json_file.h"

namespace vorlix::vorlix_gui_qt {

class Config {
 public:
  // data = load(). Writes nothing.
  Config();

  // The built-in dictionary of 26 keys, in its order.
  static const common::json& defaults();

  // The file's dictionary held to the settings rules, or a new copy of the built-in one
  // when there is no file (or it was damaged and has been moved aside). Does not change the
  // store's data, nor the file.
  common::json load();

  // Writes the whole dictionary. A failure leaves the file as it was; it is reported as
  // "[CONFIG] Save failed: ..." on standard output, or to the write watcher when one is set.
  // False when the write was refused (see above); true otherwise, also after a failure.
  bool save();

  // Hears the outcome of every write of the file, on the thread that wrote: the file and,
  // for a write that failed, the writer's reason ("" after a write that went through). It
  // takes over the failure's line on standard output. Must not call back into the store.
  using WriteWatcher = std::function<void(const std::filesystem::path& file, const std::string& why)>;
  void set_write_watcher(WriteWatcher watcher);

  // The value under `k`, or `d` when the dictionary has no such key. Never reads the file.
  common::json get(const std::string& k, const common::json& d = nullptr) const;

  // Stores `v` under `k` (a new key goes to the end of the order) and writes the file
  // before returning, also when the value did not change. False, with nothing changed, when
  // refused.
  bool set(const std::string& k, common::json v);

  // Stores `v` under `k` as set() does, but leaves the file for the next write: save(),
  // set() or flush(). `get` and `data` answer the new value at once. False when refused.
  bool stage(const std::string& k, common::json v);
  // Writes the file when staged changes wait for it; otherwise writes nothing. False when
  // the write was refused.
  bool flush();
  // Whether staged or edited changes wait for a write.
  bool pending() const;

  // A copy of the whole dictionary.
  common::json data() const;
  // Replaces the whole dictionary (for instance with a fresh load()), taken as read from the
  // data folder as it is now; writes nothing, and staged changes no longer wait for a write
  // (the new dictionary replaces them). Throws std::invalid_argument for a value that is not
  // an object.
  void set_data(common::json d);
  // set_data(load()), the generation taken before the file is read.
  void reload();
  // Changes several values at once under the store's lock, without writing; call save()
  // afterwards (until then they wait for a write as staged changes do). `edit` must not call
  // back into the store. False, with nothing changed, when refused.
  bool edit_data(const std::function<void(common::json&)>& edit);

  // The generation of the data folder the dictionary was read at.
  common::data_folder::Generation read_at() const;

  // Why a change is refused now, or nothing while changes may go ahead; asked at every change
  // on the thread that makes it. Empty: never.
  using WriteGate = std::function<std::optional<std::string>()>;
  void set_write_gate(WriteGate gate);
  // Hears every refused change with its reason and the keys it would have changed (none named
  // for a refused save or flush), on the thread that asked, after the store's locks are
  // released. Must not call back into the store.
  using RefusalWatcher = std::function<void(const std::string& why, const std::vector<std::string>& keys)>;
  void set_refusal_watcher(RefusalWatcher watcher);

 private:
  std::filesystem::path file_;
  mutable std::mutex data_mu_;
  std::mutex write_mu_;  // keeps the file writes in the order of the snapshots
  common::json data_;
  bool pending_ = false;  // under data_mu_
  WriteWatcher watcher_;  // under write_mu_
  common::data_folder::Generation read_at_ = common::data_folder::kNone;  // under data_mu_
  mutable std::mutex gate_mu_;
  WriteGate gate_;            // under gate_mu_
  RefusalWatcher refusal_;    // under gate_mu_

  // Why a change from the dictionary is refused now; nullopt when it may go ahead.
  std::optional<std::string> refusal() const;
  void tell_refusal(const std::string& why, const std::vector<std::string>& keys = {}) const;
  void write_text(const std::string& text);
};

}  // namespace vorlix::vorlix_gui_qt
