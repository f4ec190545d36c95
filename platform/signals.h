// Termination requests: stands in for the console control handler and the end-of-session
// message by which Windows asks a program to close.
// On Linux they are the signals SIGTERM and SIGINT: the handler only notes the request (a
// signal handler may do nothing more), and the program's loops look at the note: the main
// loop quits as the "quit" command does, and the waits of a fatal error end early. SDL is
// told to leave both signals alone.
// Cannot do here: a request that arrives while the program is stuck inside one long step
// (a level load, say) is answered only when that step is over.
#pragma once

// Installs the handlers for SIGTERM and SIGINT (once, at the start of the process).
void Plat_SignalsInstall();
// Whether a termination was asked for since the start.
bool Plat_TerminationRequested();
// The signal that asked (0 when none did), for a message.
int Plat_TerminationSignal();
