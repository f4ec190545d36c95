// Clipboard: stands in for the Windows text clipboard (opened, read as plain text, closed)
// that the console's paste reads.
// On Linux it is SDL's clipboard, which needs SDL's video subsystem: before the video is set
// up, or with no display at all, there is no text. With SDL's offscreen or dummy video driver
// SDL keeps a clipboard of its own inside the process, which is what tests use.
// Cannot do here: only text is read; no other clipboard format is offered or understood.
#pragma once

// Copies the clipboard's text into out (size bytes, always terminated; longer text is cut)
// and returns its length; 0 when there is no clipboard or no text.
int Clipboard_GetText(char* out, int size);
// Puts text on the clipboard; 0 when there is no clipboard to put it on.
int Clipboard_SetText(const char* text);
