// Host: start-up, the frame, recoverable errors and shutdown.
#include "foundation/host.h"

#include "foundation/console.h"

#include <cstdarg>
#include <cstdio>

void Host_Error(const char* fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Console_Printf("Host_Error: %s\n", text);
    throw HostAbort{};
}

void Host_EndGame(const char* fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Console_DevPrintf("Host_EndGame: %s\n", text);
    throw HostAbort{};
}
