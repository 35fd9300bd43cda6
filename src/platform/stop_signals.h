#pragma once
// Stop signals (Ctrl-C, SIGTERM, SIGHUP; a console close on Windows) end the
// system in an orderly way: they are noted when they arrive and acted on at
// the next safe point, where files are closed and what was written stays.

namespace mail2ren {

/// Raised at a safe point once a stop signal has arrived; the dialogue
/// decides what it means (the program ends with 128 + signal).
struct StopRequested {
  int signal;
};

void install_stop_signals();
/// The stop signal that has arrived, or 0.
int pending_stop_signal();
/// Raises StopRequested once a stop signal has arrived.
void check_stop_signal();
/// Raises StopRequested as Ctrl-C does, for a terminal read that gets the
/// interrupt key as the byte 3 (single keys are read with the signal off).
[[noreturn]] void stop_on_interrupt_key();

}  // namespace mail2ren
