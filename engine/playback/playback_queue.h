// The queue type of the two output paths. Its owner's lock guards every call.
//
// The audio callbacks remove used-up entries, but an audio thread must never free memory: a
// removed entry may hold the last reference to a clip of several megabytes, and a deque frees
// its blocks as it shrinks. So the queue keeps its entries in a ring that only producers grow,
// and the callbacks remove with retire_front(), which moves the entry into a retire list of
// the same capacity instead of destroying it. Producers (ordinary threads) empty the retire
// list whenever they append or clear, so the clips are freed on their threads.
//
// Producers do not free under the lock either: the audio callback waits on it. Whatever a
// producer's call takes out of the queue (retired or queued entries) is moved into a
// Released list that the producer declares before its lock guard, so the entries are
// destroyed after the lock is released.
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace vorlix::vorlix_engine_embeddable {

template <class T>
class RetiringQueue {
 public:
  // Entries taken out under the lock, destroyed by their holder once it is released.
  using Released = std::vector<T>;

  explicit RetiringQueue(std::size_t capacity = 64) : ring_(capacity ? capacity : 1), retired_(ring_.size()) {}
  RetiringQueue(const RetiringQueue&) = delete;
  RetiringQueue& operator=(const RetiringQueue&) = delete;

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  T& front() { return ring_[head_]; }
  const T& front() const { return ring_[head_]; }
  T& operator[](std::size_t i) { return ring_[(head_ + i) % ring_.size()]; }
  const T& operator[](std::size_t i) const { return ring_[(head_ + i) % ring_.size()]; }

  // Producers only: appends at the end, growing the ring when it is full. Hands the retired
  // entries to `released` first.
  void push_back(T value, Released& released) {
    drain_retired(released);
    if (count_ == ring_.size()) grow();
    ring_[(head_ + count_) % ring_.size()] = std::move(value);
    ++count_;
  }

  // Producers only: removes the oldest entry and returns it.
  T pop_front() {
    if (count_ == 0) return T{};
    T gone = std::move(ring_[head_]);
    ring_[head_] = T{};
    head_ = (head_ + 1) % ring_.size();
    --count_;
    return gone;
  }

  // Producers only: moves every entry, queued and retired, into `released`.
  void clear(Released& released) {
    released.reserve(released.size() + count_ + retired_count_);
    for (std::size_t i = 0; i < count_; ++i) {
      T& slot = ring_[(head_ + i) % ring_.size()];
      released.push_back(std::move(slot));
      slot = T{};
    }
    head_ = 0;
    count_ = 0;
    drain_retired(released);
  }

  // Safe on an audio thread: removes the oldest entry without destroying it (nothing is
  // allocated or freed). At most size() entries can be retired between two producer calls,
  // and the retire list is as large as the ring, so it never overflows.
  void retire_front() {
    if (count_ == 0) return;
    retired_[retired_count_++] = std::move(ring_[head_]);
    head_ = (head_ + 1) % ring_.size();
    --count_;
  }

  // Producers only: moves the retired entries into `released`.
  void drain_retired(Released& released) {
    released.reserve(released.size() + retired_count_);
    for (std::size_t i = 0; i < retired_count_; ++i) {
      released.push_back(std::move(retired_[i]));
      retired_[i] = T{};
    }
    retired_count_ = 0;
  }
  std::size_t retired() const { return retired_count_; }

  // Oldest first.
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;
    iterator(RetiringQueue* q, std::size_t i) : q_(q), i_(i) {}
    T& operator*() const { return (*q_)[i_]; }
    T* operator->() const { return &(*q_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++i_;
      return old;
    }
    bool operator==(const iterator& o) const { return q_ == o.q_ && i_ == o.i_; }

   private:
    RetiringQueue* q_;
    std::size_t i_;
  };
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, count_); }

 private:
  // Called only with the retire list drained.
  void grow() {
    std::vector<T> bigger(ring_.size() * 2);
    for (std::size_t i = 0; i < count_; ++i) bigger[i] = std::move(ring_[(head_ + i) % ring_.size()]);
    ring_.swap(bigger);  // the old ring holds only empty entries now
    head_ = 0;
    retired_.resize(ring_.size());  // drained above, so nothing retired is lost
  }

  std::vector<T> ring_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::vector<T> retired_;
  std::size_t retired_count_ = 0;
};

}  // namespace vorlix::vorlix_engine_embeddable
