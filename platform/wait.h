// The main loop's wait: stands in for the auto-reset event the loop waits on together with
// window input (MsgWaitForMultipleObjects).
// On Linux the event is an eventfd; the window layer, once it exists, registers how to wait
// for its input and the wait then watches both.
// Cannot do here: nothing beyond the event and the registered window wait.
#pragma once

// Creates the loop's event (not signalled). False when the system refuses.
bool Plat_LoopEventCreate();
void Plat_LoopEventDestroy();
bool Plat_LoopEventExists();
// Signals the event (auto-reset: one wait consumes it). Safe from any thread.
void Plat_LoopEventSignal();

// How the window layer waits for its input: returns when input arrived or the time passed.
typedef void (*PlatWindowWait)(int milliseconds);
void Plat_SetWindowWait(PlatWindowWait wait);

// Waits until the event is signalled or the time has passed (and, with a window layer, until
// window input arrives); consumes a signal.
void Plat_WaitForEventOrInput(int milliseconds);
