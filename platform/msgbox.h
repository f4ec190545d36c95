// Error message box: stands in for the MessageBox a fatal error shows (error icon, brought
// to the foreground).
// On Linux it is SDL's message box when a display is there; the text always goes to
// standard error too, so it is never lost.
// Cannot do here: the box cannot be forced to the foreground; without a display (or with
// SDL's offscreen or dummy video driver) only standard error is used.
#pragma once

void Plat_ShowErrorBox(const char* caption, const char* text);
