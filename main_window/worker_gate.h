// A gate between an owner on the GUI thread and the detached workers it starts. A worker
// keeps a pass and runs its hand-back (an emit, say) through it; once the owner closes the
// gate (at the latest when it is destroyed) nothing runs any more, and a hand-back that is
// running when the owner goes finishes before the owner's destruction goes on.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace vorlix::vorlix_gui_qt {

class WorkerGate {
  struct State {
    std::mutex mu;
    bool open = true;
  };

 public:
  class Pass {
   public:
    // Runs fn while the owner lives; false when the gate was already closed.
    template <class F>
    bool run(F&& fn) const {
      std::lock_guard<std::mutex> lock(state_->mu);
      if (!state_->open) return false;
      std::forward<F>(fn)();
      return true;
    }

   private:
    friend class WorkerGate;
    explicit Pass(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  WorkerGate() = default;
  WorkerGate(const WorkerGate&) = delete;
  WorkerGate& operator=(const WorkerGate&) = delete;
  ~WorkerGate() { close(); }

  Pass pass() const { return Pass(state_); }
  void close() {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->open = false;
  }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vorlix::vorlix_gui_qt
