#pragma once
// The orderly ends of the system. They are not failures: they carry the exit
// status up to the main loop, which closes every file on the way out.

namespace mail2ren {

/// The system ends now with `status` (0 after 99 or "E", 1 after the
/// catalogue's failure path or the end of input, 128 + signal after a stop
/// signal).
struct SystemEnd {
  int status;
};

}  // namespace mail2ren
