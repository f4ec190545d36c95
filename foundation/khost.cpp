// Host-program link: the request thread and the serving of the four requests (see khost.h).
#include "foundation/khost.h"

#include "foundation/bytereader.h"
#include "foundation/console.h"
#include "platform/hostlink.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Stored by KHost_Start before the thread starts; the thread only reads them.
int link_mapping;
int link_parent = -1;
int link_child = -1;
int link_done = -1;

void WriteLE32(uint8_t* bytes, int32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
}

// The thread's messages go straight to the terminal and the screen picture: the thread
// touches no other console state.
void ThreadReport(const char* text)
{
    fputs(text, stdout);
    fflush(stdout);
    Console_ScreenWrite(text);
}

void KHost_RequestThread()
{
    for (;;) {
        if (HostLink_WaitEither(link_done, link_parent) != 1)
            return;
        HostLinkView view;
        if (!HostLink_MapBuffer(link_mapping, &view)) {
            ThreadReport("Invalid hfileBuffer\n");
            return;
        }
        KHost_ServeRequest(view.data, view.size);
        HostLink_UnmapBuffer(&view);
        HostLink_SetEvent(link_child);
    }
}

// A descriptor number handed on the command line: 1..INT_MAX, else 0.
int DescriptorOf(int64_t handle)
{
    return handle > 0 && handle <= INT_MAX ? int(handle) : 0;
}

} // namespace

void KHost_Start(int64_t mapping, int64_t parent_event, int64_t child_event)
{
    if (!mapping || !parent_event || !child_event)
        return;
    link_mapping = DescriptorOf(mapping);
    link_parent = DescriptorOf(parent_event);
    link_child = DescriptorOf(child_event);
    if (!link_mapping || !link_parent || !link_child) {
        Console_PrintfNoRedraw("Couldn't create KHOST thread\n");
        return;
    }
    link_done = HostLink_CreateEvent();
    if (link_done < 0) {
        Console_PrintfNoRedraw("Couldn't create heventDone\n");
        return;
    }
    if (!HostLink_OpenPipe() || !HostLink_StartThread(KHost_RequestThread)) {
        HostLink_CloseEvent(link_done);
        link_done = -1;
        Console_PrintfNoRedraw("Couldn't create KHOST thread\n");
        return;
    }
    KHost_FitConsoleWindow(CONSOLE_SCREEN_COLUMNS, CONSOLE_SCREEN_DEFAULT_LINES);
}

void KHost_SignalDone()
{
    if (link_done >= 0)
        HostLink_SetEvent(link_done);
}

void KHost_Join()
{
    HostLink_JoinThread();
}

int KHost_PollInjected(char* out, int size)
{
    return HostLink_PipeRead(out, size);
}

int KHost_ServeRequest(uint8_t* block, int64_t block_size)
{
    if (!block || block_size < KHOST_ARGS_OFFSET)
        return -1;
    int32_t code = ByteReader(block, block_size).i32();
    uint8_t* args = block + KHOST_ARGS_OFFSET;
    int64_t args_size = block_size - KHOST_ARGS_OFFSET;
    // The numbers a request gives; the text and the answer are written over the same bytes.
    ByteReader fields(args, args_size);
    int result = 0;
    switch (code) {
    case KHOST_INJECT_TEXT:
        result = KHost_InjectText(reinterpret_cast<char*>(args), args_size);
        break;
    case KHOST_READ_LINES: {
        const int32_t first = fields.i32();
        const int32_t last = fields.i32();
        if (!fields.bad)
            result = KHost_CopyScreenText(reinterpret_cast<char*>(args), args_size, first, last);
        break;
    }
    case KHOST_QUERY_LINES:
        if (args_size >= 4) {
            int lines = 0;
            result = KHost_QueryLineCount(&lines);
            WriteLE32(args, lines);
        }
        break;
    case KHOST_SET_LINES: {
        const int32_t lines = fields.i32();
        if (!fields.bad)
            result = KHost_ResizeLines(lines);
        break;
    }
    default:
        return -1;
    }
    WriteLE32(block, result);
    return result;
}

int KHost_InjectText(char* text, int64_t max_length)
{
    // The text must end inside the block; a text without its zero is refused untouched.
    if (max_length <= 0 || !memchr(text, 0, size_t(max_length)))
        return 0;
    size_t length = strlen(text);
    for (size_t i = 0; i < length; i++)
        if (text[i] == '\n')
            text[i] = '\r';
    // The console reader of the main thread takes each character as a released key; '\r'
    // is Enter.
    return HostLink_PipeWrite(text, length) ? 1 : 0;
}

int KHost_CopyScreenText(char* destination, int64_t destination_size, int first, int last)
{
    if (first < 0 || last < first || last >= Console_ScreenLineCount())
        return 0;
    int64_t count = int64_t(last - first + 1) * CONSOLE_SCREEN_COLUMNS;
    // The rows and their zero must fit in the block.
    if (count + 1 > destination_size)
        return 0;
    if (!Console_ScreenCopyRows(first, last, destination))
        return 0;
    destination[count] = 0;
    return 1;
}

int KHost_QueryLineCount(int* lines)
{
    *lines = Console_ScreenLineCount();
    return 1;
}

int KHost_ResizeLines(int lines)
{
    return KHost_FitConsoleWindow(CONSOLE_SCREEN_COLUMNS, lines);
}

int KHost_ScanCodeOf(int c)
{
    if (c == '\r')
        return 28;
    if (c >= 'a' && c <= 'z')
        c -= 'a' - 'A';
    if (c >= 'A' && c <= 'Z')
        return c - 35;
    if (c >= '0' && c <= '9')
        return c - 46;
    return c;
}

int KHost_FitConsoleWindow(int columns, int lines)
{
    // The picture is always 80 columns wide, the widest the link reads.
    if (columns < 1 || lines < 1)
        return 0;
    return Console_ScreenSetLines(lines, HostLink_LargestScreenLines()) > 0 ? 1 : 0;
}
