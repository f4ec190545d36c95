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

// Placeholders until the ring lands.
int console_ready;
int console_linewidth = 78;
int console_lines = 840;
int console_current;
int console_scrollback;
int console_visible_height;
int console_notify_height;
int chat_team;
char* console_text;

void Console_PrintfNoRedraw(const char* fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    fputs(text, stdout);
    fflush(stdout);
}
void Console_AddText(const char*) {}
void Console_NewLine() {}
void Console_Setup() {}
void Console_Reflow() {}
void Console_ResetNotify() {}
void Console_Draw(int, int) {}
void Console_DrawNotify() {}
void Console_DrawEditLine() {}
void Console_OpenDebugLog() {}
void Console_CloseDebugLog() {}
void Console_AppendLogFile(const char*, const char*, ...) {}
void Console_Toggle_f() {}
void Console_Chat_f() {}
void Console_TeamChat_f() {}
void Console_ChatConsole_f() {}
void Console_Wipe_f() {}
void Console_Dump_f() {}
void Console_ScreenWrite(const char*) {}
int Console_ScreenCopyRows(int, int, char*) { return 0; }
int Console_ScreenLineCount() { return 25; }
int Console_ScreenSetLines(int lines, int) { return lines; }
