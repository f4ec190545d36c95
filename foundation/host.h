// Host: start-up, the frame, recoverable errors and shutdown.
#pragma once

// Thrown by Host_Error and Host_EndGame and caught only by Host_RunFrame: it ends the current
// frame. Nothing else may catch it, so destructors between the error and the frame run.
struct HostAbort {
};

// Recoverable errors: they end the current game and the current frame. Fatal before the
// first frame has set its recovery point, and on a dedicated server.
[[noreturn]] void Host_Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void Host_EndGame(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
