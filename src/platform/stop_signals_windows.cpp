// Stop signals on Windows: Ctrl-C and Ctrl-Break, and the closing of the
// console window, a logoff or a shutdown. The handler runs on a thread of
// its own; it only notes the event, and the main thread acts on it at its
// next safe point.

#include <windows.h>

#include <csignal>

#include "platform/stop_signals.h"

namespace mail2ren {
namespace {

// Written by the handler's thread, read by the main thread.
volatile LONG stop_signal = 0;

// The numbers the POSIX build reports for the same events, so that the exit
// status reads the same: an interrupt key, or the terminal going away.
constexpr LONG interrupt = SIGINT;
constexpr LONG hang_up = 1;

BOOL WINAPI note_console_event(DWORD event) {
  LONG signal_number = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      signal_number = interrupt;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      signal_number = hang_up;
      break;
    default:
      return FALSE;
  }
  InterlockedCompareExchange(&stop_signal, signal_number, 0);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // Returning from a close, logoff or shutdown event ends the process at
  // once; waiting here gives the main thread the few seconds that Windows
  // allows to reach its safe point, close its files and exit by itself.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void install_stop_signals() { SetConsoleCtrlHandler(note_console_event, TRUE); }

int pending_stop_signal() { return static_cast<int>(InterlockedCompareExchange(&stop_signal, 0, 0)); }

void check_stop_signal() {
  int s = pending_stop_signal();
  if (s != 0) throw StopRequested{s};
}

void stop_on_interrupt_key() {
  // An event that arrived first is the one the status tells.
  InterlockedCompareExchange(&stop_signal, interrupt, 0);
  throw StopRequested{pending_stop_signal()};
}

}  // namespace mail2ren
