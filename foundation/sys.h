// System layer: the process's services on top of platform/ (clock, files, fatal errors,
// the dedicated console).
#pragma once

// Prints the fatal-error block (or shows the message box), shuts the host down once and
// ends the process with code 1.
[[noreturn]] void SysWin_FatalError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
