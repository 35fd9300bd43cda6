#pragma once
// Checking the system's numbered failures in tests.

#include <functional>

#include <gtest/gtest.h>

#include "text/failure.h"

namespace mail2ren::testing {

/// The error number that `call` raises, or 0 when it raises none.
inline int error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& f) {
    return f.number();
  }
  return 0;
}

/// The failure that `call` raises; the test fails when it raises none.
inline Failure failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& f) {
    return f;
  }
  ADD_FAILURE() << "no failure";
  return Failure(0, "");
}

/// Expects `call` to raise error `number`.
inline void expect_failure(int number, const std::function<void()>& call) {
  EXPECT_EQ(error_of(call), number);
}

}  // namespace mail2ren::testing
