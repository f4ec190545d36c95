// Error message box: stands in for the MessageBox a fatal error shows (error icon, brought
// to the foreground).
// On Linux it is SDL's message box when a display is there; the text always goes to
// standard error too, so it is never lost. The box is shown by a helper process (this
// program started again in its helper role) that the caller waits for, so that a
// termination signal can end the wait: the helper and its box are then closed and the caller
// goes on with the fatal error's shutdown.
// Cannot do here: the box cannot be forced to the foreground; without a display (or with
// SDL's offscreen or dummy video driver) only standard error is used.
#pragma once

void Plat_ShowErrorBox(const char* caption, const char* text);

// The helper role: when the command line is that of a box helper, shows the box and returns
// the process's exit code (0); otherwise returns -1 and the program starts as usual. The
// process entry calls it first.
int Plat_ErrorBoxHelperMain(int argc, char** argv);

// Runs `body` in a child process of its own process group and waits for it to end; a
// termination signal (platform/signals.h) ends the wait early and kills the child's group.
// True when the child ended by itself, false when it was cut short or could not start.
bool Plat_RunHelperAndWait(void (*body)(void* context), void* context);
