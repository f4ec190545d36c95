// Console: printing. The text ring, its drawing and the log grow from here.
#include "foundation/console.h"

#include <cstdarg>
#include <cstdio>

void Console_Printf(const char* fmt, ...)
{
    char text[16384];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    fputs(text, stdout);
    fflush(stdout);
}

void Console_DevPrintf(const char* fmt, ...)
{
    (void)fmt;
}
