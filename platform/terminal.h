// Terminal console: stands in for the Win32 console a dedicated server allocates (its
// standard input and output handles, key events read without blocking).
// On Linux it is the process's stdout and stdin. Reading never blocks and works on a
// terminal (canonical mode: the terminal edits and echoes the line itself, and hands it over
// at Enter) and on a pipe or file (bytes arrive as written); the end of input is reported.
// Cannot do here: reading single key releases; a terminal delivers whole edited lines, so
// backspaces typed at a terminal never reach the reader.
#pragma once

#include <cstddef>

// Writes text to standard output and flushes it.
void Plat_TerminalWrite(const char* text);
void Plat_TerminalWriteBytes(const char* data, size_t length);

// Bytes typed since the last call, at most size: the count, 0 when none is waiting, -1
// once input has ended (for a terminal: when Ctrl-D was typed on an empty line).
int Plat_TerminalRead(char* out, size_t size);

// Whether standard input (a pipe or file) has ended: its end or an error was seen by a read.
bool Plat_TerminalInputEnded();
// Forgets that input ended, for a process whose standard input was replaced.
void Plat_TerminalReset();
