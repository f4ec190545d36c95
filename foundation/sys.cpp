// System layer: the process's services on top of platform/.
#include "foundation/sys.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void SysWin_FatalError(const char* fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    fprintf(stderr, "ERROR: %s\n", text);
    exit(1);
}

// Until the entry point lands the program only starts and stops.
int SysWin_Main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    return 0;
}
