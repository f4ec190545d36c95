// Host-program link (see khost.h).
#include "foundation/khost.h"

void KHost_Start(int64_t, int64_t, int64_t) {}
void KHost_SignalDone() {}
void KHost_Join() {}
int KHost_PollInjected(char*, int) { return 0; }
int KHost_ServeRequest(uint8_t*, int64_t) { return -1; }
int KHost_InjectText(char*, int64_t) { return 1; }
int KHost_CopyScreenText(char*, int64_t, int, int) { return 0; }
int KHost_QueryLineCount(int* lines)
{
    *lines = 0;
    return 0;
}
int KHost_ResizeLines(int) { return 0; }
int KHost_ScanCodeOf(int c) { return c; }
int KHost_FitConsoleWindow(int, int) { return 0; }
