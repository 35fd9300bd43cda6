#include <signal.h>

#include <initializer_list>

#include "platform/stop_signals.h"

namespace mail2ren {
namespace {

volatile sig_atomic_t stop_signal = 0;

extern "C" void note_stop_signal(int signal_number) { stop_signal = signal_number; }

}  // namespace

void install_stop_signals() {
  struct sigaction action {};
  action.sa_handler = note_stop_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read waiting for a key returns with EINTR, so the
  // signal is acted on at once instead of after the next key press.
  action.sa_flags = 0;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  // A closed output pipe must not kill the process in the middle of a purge.
  signal(SIGPIPE, SIG_IGN);
  // A write over the file-size limit then fails with EFBIG, which is
  // reported as a full disk, instead of killing the process mid-record.
  signal(SIGXFSZ, SIG_IGN);
}

int pending_stop_signal() { return stop_signal; }

void check_stop_signal() {
  if (stop_signal != 0) throw StopRequested{stop_signal};
}

void stop_on_interrupt_key() {
  // A stop signal that arrived first is the one the status tells.
  if (stop_signal == 0) stop_signal = SIGINT;
  throw StopRequested{stop_signal};
}

}  // namespace mail2ren
