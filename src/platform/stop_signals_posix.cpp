#include <signal.h>

#include <atomic>
#include <initializer_list>

#include "platform/stop_signals.h"

namespace mail2ren {
namespace {

// Written by the handler on whichever thread the signal reaches, read by
// every thread that works through a folder: an atomic that takes no lock,
// which a handler may write.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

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
  if (const int signal_number = stop_signal) throw StopRequested{signal_number};
}

void stop_on_interrupt_key() {
  // A stop signal that arrived first is the one the status tells.
  int none = 0;
  stop_signal.compare_exchange_strong(none, SIGINT);
  throw StopRequested{stop_signal};
}

}  // namespace mail2ren
