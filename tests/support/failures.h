#pragma once
// Checking the system's numbered failures in tests.

#include <functional>
#include <string>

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

/// "63 file_not_found" for an error the system raises, "0 none" for no
/// failure, and the number alone otherwise.
inline std::string error_name(int number) {
  if (number == 0) return "0 none";
  const ErrorKind* kind = find_error(number);
  return std::to_string(number) + (kind ? " " + std::string(kind->name) : std::string());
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
  EXPECT_EQ(error_name(error_of(call)), error_name(number));
}

}  // namespace mail2ren::testing
