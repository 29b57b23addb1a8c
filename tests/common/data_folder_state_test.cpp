// The data folder's generation and its write leases: a write from a copy of the state in
// force goes through, one from an older copy or during a change never does, an undone change
// gives the copies read before it back their validity, and a change waits for the writes
// that began before it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "common/data_folder_state.h"

namespace df = vorlix::common::data_folder;

namespace {

bool writes(df::Generation read_at) { return df::WriteLease(read_at).ok(); }

TEST(DataFolderState, AWriteLandsOnlyFromACopyOfTheStateInForce) {
  const df::Generation before = df::generation();
  EXPECT_TRUE(writes(before)) << "nothing changed: the user's write must go through";
  EXPECT_TRUE(writes(before)) << "and again: a lease given back leaves nothing behind";

  df::begin_change();
  const df::Generation during = df::generation();
  EXPECT_EQ(during, df::kNone) << "a read while the folder is half changed is of no whole state";
  EXPECT_TRUE(df::changing());
  EXPECT_FALSE(writes(before)) << "nothing writes the folder while it changes";
  EXPECT_FALSE(writes(during));
  df::end_change();

  const df::Generation after = df::generation();
  EXPECT_FALSE(df::changing());
  EXPECT_NE(after, before);
  EXPECT_FALSE(writes(before)) << "a copy read before the change never lands";
  EXPECT_FALSE(writes(during)) << "nor one read while it ran";
  EXPECT_FALSE(df::current(before));
  EXPECT_TRUE(writes(after)) << "what is read of the new state is written";
  EXPECT_TRUE(df::current(after));
}

TEST(DataFolderState, AnUndoneChangeLeavesTheCopiesReadBeforeItValid) {
  const df::Generation before = df::generation();
  const df::Generation undone = df::begin_change();
  df::begin_change();  // begun twice: the undo still goes back to the state before the first
  df::undo_change();
  EXPECT_FALSE(df::changing());
  EXPECT_EQ(df::generation(), before);
  EXPECT_TRUE(writes(before)) << "the folder is as it was: what the user does from it is not refused";
  EXPECT_FALSE(writes(undone));

  // The undone generation is never handed out again, so nothing read then becomes current.
  const df::Generation next = df::begin_change();
  df::end_change();
  EXPECT_NE(next, undone);
  EXPECT_FALSE(writes(undone));
  EXPECT_FALSE(writes(before));
  EXPECT_TRUE(writes(df::generation()));

  df::undo_change();  // none runs: nothing changes
  df::end_change();
  EXPECT_EQ(df::generation(), next);
}

TEST(DataFolderState, AChangeWaitsForTheWriteThatBeganBeforeIt) {
  const df::Generation read_at = df::generation();
  std::atomic<bool> begun{false};
  std::thread change;
  {
    const df::WriteLease lease(read_at);
    ASSERT_TRUE(lease.ok());
    change = std::thread([&] {
      df::begin_change();
      begun = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(begun.load()) << "the change began while a write still ran";
    // A store's write inside the same save adds no hold of its own and is answered alike.
    EXPECT_TRUE(df::WriteLease(read_at).ok());
    EXPECT_THROW(df::begin_change(), std::logic_error) << "a change inside a write would wait for itself";
  }
  change.join();
  EXPECT_TRUE(begun.load());
  EXPECT_FALSE(writes(read_at));
  df::end_change();
}

}  // namespace
