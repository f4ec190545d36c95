// Recoverable errors: what every layer needs to end the current game and the current frame.
// Host_Error reports a fault of the game (bad data from a map, a server, a demo or the game
// program), Host_EndGame the server's end of the game; both leave through HostAbort, which
// only the host frame catches. The clean-up above the foundation (the local server's
// shutdown, the client's connection) goes through host_hooks.
// Owns: the recovery point's state. Depends on: the system layer (fatal errors), the console.
#pragma once

// Thrown by Host_Error and Host_EndGame and caught only by Host_RunFrame: it ends the current
// frame. Nothing else may catch it, so destructors between the error and the frame run.
struct HostAbort {
};

// Formatted host text, terminator included: longer text is cut to 1023 characters.
constexpr int HOST_PRINT_BUFFER = 1024;

// Recoverable errors: they end the current game and the current frame. Fatal outside a
// frame of the running program (start-up, before the first frame), when raised inside
// Host_Error, and on a dedicated server, except while a level is being started from its map:
// that error ends only the level.
[[noreturn]] void Host_Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void Host_EndGame(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Whether a frame of the running program is under way (a recoverable error has a frame to
// end). The process entry sets host_running_program; code that drives the host without it
// (the tests) catches HostAbort itself.
extern int host_running_program;
extern int host_in_frame;
// Clears the recovery point's state (the running-program and in-frame flags, an error under
// way), as a fresh process has it.
void Host_ResetErrorState();
