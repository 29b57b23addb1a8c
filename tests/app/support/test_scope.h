// A parent for what a helper starts on behalf of the running test (a timer that answers a
// dialog, say): the children are deleted when the test ends, whatever its outcome, so that
// nothing a test set up acts inside the tests that run after it in the same process.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>

namespace vorlix::testing {

namespace detail {

inline QPointer<QObject>& test_scope_object() {
  static QPointer<QObject> scope;
  return scope;
}

class TestScopeEnder : public ::testing::EmptyTestEventListener {
 public:
  // After the test's fixture is gone.
  void OnTestEnd(const ::testing::TestInfo&) override { delete test_scope_object().data(); }
};

}  // namespace detail

// The running test's scope object; made (and its end watched) on first use.
inline QObject* test_scope() {
  static const bool watched = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new detail::TestScopeEnder);
    return true;
  }();
  (void)watched;
  QPointer<QObject>& scope = detail::test_scope_object();
  if (!scope) scope = new QObject;
  return scope.data();
}

}  // namespace vorlix::testing
