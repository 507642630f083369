#include "platform/break_key.h"

#include <signal.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/outcome.h"
#include "platform/process.h"

namespace {

volatile sig_atomic_t WaitingCall = 0;

// The console's echo uses only write, and the program's state is not being
// changed while the call waits.
void OnBreakKey(int) {
  NoteBreakKey();
  if (WaitingCall == 0) return;
  ConsoleEchoBreakInsideWait();
  _exit(BreakKeyStatus);
}

}  // namespace

void ArmBreakKey() {
  // No SA_RESTART: a call that waits when the break comes is interrupted, not
  // resumed.
  struct sigaction action = {};
  action.sa_handler = OnBreakKey;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
}

void BeginWaitingCall() { WaitingCall = 1; }

void EndWaitingCall() { WaitingCall = 0; }
