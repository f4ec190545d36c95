// System layer: the process's services on top of platform/: numbered file handles over stdio
// streams, the clock in seconds, the fatal error with its dedicated-console wait, printing to
// and reading lines from the dedicated console, the normal exit, and the main loop's message
// pump and waits. SysWin_Main is the process entry (what the Windows entry point did).
// Depends on: platform/ (clock, terminal, wait, message box, directory, memory figures), the
// common utilities (arguments), the host (start-up, shutdown), the debug allocator (the
// host memory block), the KHOST link.
#pragma once

#include <cstdint>
#include <cstdio>

// File handle slots: slot 0 is never handed out, so a valid handle is 1..MAX_HANDLES-1 and
// -1 means no file.
constexpr int MAX_HANDLES = 256;

// The command line keeps at most this many arguments, argument 0 included.
constexpr int MAX_NUM_ARGVS = 50;
// The base directory holds at most this many bytes with its terminator.
constexpr int MAX_BASEDIR = 1024;
// Formatted text of the fatal error and the dedicated console print, terminator included.
constexpr int SYS_PRINT_BUFFER = 1024;
// The dedicated console's line buffer; the write position wraps at its end.
constexpr int CONSOLE_LINE_BUFFER = 256;
// How long a dedicated server's fatal error waits for Enter before the process ends.
constexpr double FATAL_WAIT_SECONDS = 60.0;

// 1 when -dedicated was given (set by SysWin_Main before anything else runs).
extern int sys_dedicated;
// Set by the main loop when it waited for input instead of running a shown frame: the next
// buffer swap of the video layer is left out. Cleared by SysWin_PumpMessages when a window
// message arrives.
extern int sys_skip_screen_update;
// Set while SysWin_FatalError runs: nothing may then recover into a frame.
extern int sys_in_fatal_error;

// File handles.
int SysWin_FindFreeHandle();
int SysWin_FileLength(FILE* stream);
// Stores the handle in *handle and returns the file's length; -1 in both when it cannot be
// opened. A full table is fatal even when the file does not exist.
int SysWin_OpenForRead(const char* path, int* handle);
// A file that cannot be created is fatal.
int SysWin_OpenForWrite(const char* path);
void SysWin_ReleaseHandle(int handle);
void SysWin_SeekHandle(int handle, int offset);
int SysWin_ReadHandle(int handle, void* destination, int count);
int SysWin_WriteHandle(int handle, const void* data, int count);
// 1 when the file opens for reading, else -1.
int SysWin_ProbeFile(const char* path);
// Creates one directory; the result is ignored.
void SysWin_MakeDir(const char* path);

// Clock.
void SysWin_Startup();
double SysWin_ClockSeconds();
void SysWin_InitClock();
// The clock's step on a raw counter value, for tests that drive it with chosen counters:
// counter is the 64-bit counter, frequency its ticks per second (set once before the first
// step; 0 keeps the current set-up). A null counter goes back to the platform's counter at
// its own frequency.
void SysWin_SetClockSource(uint64_t (*read_counter)(), uint64_t frequency);

// The fatal error: the starred block on a dedicated server (then a wait for Enter, 60 s, or
// the end of input), a message box otherwise; the host is shut down once and the process
// ends with code 1.
[[noreturn]] void SysWin_FatalError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// On a dedicated server, the formatted text (at most 1023 characters) on standard output.
void SysWin_StdoutPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The normal exit: host shutdown, KHOST signalled, the memory block released, exit code 0.
[[noreturn]] void SysWin_Exit();
// The next complete line typed on the dedicated console, or null. Null when not dedicated.
const char* SysWin_ReadConsoleLine();
// Drops the dedicated console's half-typed line and unread input, clears sys_dedicated and
// forgets that standard input ended (a test that gives the process a new standard input).
void SysWin_ResetConsole();
// Sleeps 1 ms.
void SysWin_Nap();
// Dispatches every pending window message (a quit message ends the program).
void SysWin_PumpMessages();
// Waits for the loop's event or window input, at most the given time.
void SysWin_WaitForInput(int milliseconds);
// Wakes a SysWin_WaitForInput in progress or the next one (the loop's event).
void SysWin_SignalLoopEvent();

// The process entry: captures the command line, sizes and allocates the memory block,
// starts the system layer and the host, and runs the main loop. Returns only when the
// command line cannot be used.
int SysWin_Main(int argc, char** argv);

// The command-line capture of SysWin_Main, on its own for tests: copies at most
// MAX_NUM_ARGVS arguments into argv_out (argument 0 the empty program name) and their text
// into storage (storage_size bytes). An argument is a run of bytes 33..126: other bytes
// separate arguments, also inside one argument the system passed. Returns the count.
int SysWin_SplitArguments(int argc, char** argv, char** argv_out, char* storage, int storage_size);
