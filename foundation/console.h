// Console: printing to the console ring, the dedicated console and the -condebug log.
#pragma once

// Formats into a 16384-byte buffer and prints the text.
void Console_Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// As Console_Printf, shown only while `developer` is non-zero.
void Console_DevPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
