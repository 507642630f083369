#pragma once
// The break key (SIGINT). While the program computes or writes its report, a
// break only sets the flag that the console acts on after its next write.
// Inside a system call that waits on something outside the program, that
// write may never come, so the break ends the run from the handler.

// Installs the handler without SA_RESTART and unblocks SIGINT. Called first
// thing at start-up, so a break in the first moments is one the run acts on
// rather than dies of.
void ArmBreakKey();

// Brackets a system call that may wait: the open of a named pipe or device, a
// read or write on one. A break in between ends the run at once: the console
// row as far as written, "^C", a line end, status 255. What the call had
// passed stays; it is not retried. Keeps errno.
void BeginWaitingCall();
void EndWaitingCall();
