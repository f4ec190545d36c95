// System layer: file handle slots, the clock, the fatal error, the dedicated console, the
// normal exit, the loop's waits, and the process entry with the main loop.
#include "foundation/sys.h"

#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/hooks.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/khost.h"
#include "foundation/mathlib.h"
#include "foundation/mss.h"
#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/msgbox.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/wait.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

int sys_dedicated = 0;
int sys_skip_screen_update = 0;
int sys_in_fatal_error = 0;

// ---------------------------------------------------------------------------------------------
// File handle slots.

static FILE* sys_handles[MAX_HANDLES];

int SysWin_FindFreeHandle()
{
    for (int i = 1; i < MAX_HANDLES; i++)
        if (!sys_handles[i])
            return i;
    SysWin_FatalError("out of handles");
}

int SysWin_FileLength(FILE* stream)
{
    const long position = ftell(stream);
    fseek(stream, 0, SEEK_END);
    const long end = ftell(stream);
    fseek(stream, position, SEEK_SET);
    // Handles count bytes in an int: a file beyond that is reported as unreadable.
    if (end < 0 || end > INT_MAX)
        return -1;
    return static_cast<int>(end);
}

int SysWin_OpenForRead(const char* path, int* handle)
{
    // The slot is taken first, so a full table is fatal even for a file that does not exist.
    const int slot = SysWin_FindFreeHandle();
    FILE* stream = fopen(path, "rb");
    if (!stream) {
        *handle = -1;
        return -1;
    }
    const int length = SysWin_FileLength(stream);
    if (length < 0) {
        fclose(stream);
        *handle = -1;
        return -1;
    }
    sys_handles[slot] = stream;
    *handle = slot;
    return length;
}

int SysWin_OpenForWrite(const char* path)
{
    const int slot = SysWin_FindFreeHandle();
    FILE* stream = fopen(path, "wb");
    if (!stream)
        SysWin_FatalError("Error opening %s: %s", path, strerror(errno));
    sys_handles[slot] = stream;
    return slot;
}

// A handle outside the table or of an empty slot is a caller's fault that would otherwise
// touch a stream that is not there.
static FILE* HandleStream(int handle, const char* caller)
{
    if (handle <= 0 || handle >= MAX_HANDLES || !sys_handles[handle])
        SysWin_FatalError("%s: bad handle %i", caller, handle);
    return sys_handles[handle];
}

void SysWin_ReleaseHandle(int handle)
{
    fclose(HandleStream(handle, "SysWin_ReleaseHandle"));
    sys_handles[handle] = nullptr;
}

void SysWin_SeekHandle(int handle, int offset)
{
    fseek(HandleStream(handle, "SysWin_SeekHandle"), offset, SEEK_SET);
}

int SysWin_ReadHandle(int handle, void* destination, int count)
{
    FILE* stream = HandleStream(handle, "SysWin_ReadHandle");
    if (count <= 0)
        return 0;
    return static_cast<int>(fread(destination, 1, static_cast<size_t>(count), stream));
}

int SysWin_WriteHandle(int handle, const void* data, int count)
{
    FILE* stream = HandleStream(handle, "SysWin_WriteHandle");
    if (count <= 0)
        return 0;
    return static_cast<int>(fwrite(data, 1, static_cast<size_t>(count), stream));
}

int SysWin_ProbeFile(const char* path)
{
    FILE* stream = fopen(path, "rb");
    if (!stream)
        return -1;
    fclose(stream);
    return 1;
}

void SysWin_MakeDir(const char* path)
{
    Files_MakeDir(path);
}

// ---------------------------------------------------------------------------------------------
// Clock. The counter is shifted until its frequency fits 32 bits and is at most 2,000,000, so
// the tick value is a 32-bit number whose wrap is handled by unsigned subtraction.

static constexpr uint64_t CLOCK_MAX_FREQUENCY = 2000000;
// A step backwards smaller than this counts as no time; a bigger one is a wrap.
static constexpr uint32_t CLOCK_BACKSTEP_LIMIT = 0x10000000;
// After this many calls returning the same value the clock is pushed on by a second, so a
// stalled counter cannot freeze the game.
static constexpr int CLOCK_STALL_CALLS = 100000;

static uint64_t (*clock_read_counter)() = Plat_CounterValue;
static uint64_t clock_frequency = 0;
static int clock_shift = 0;
static double clock_seconds_per_tick = 0.0;
static uint32_t clock_last_ticks = 0;
static int clock_first_call = 1;
static double clock_value = 0.0;
static double clock_last_returned = 0.0;
static int clock_same_count = 0;

static void SetClockFrequency(uint64_t frequency)
{
    clock_shift = 0;
    while ((frequency >> 32) != 0 || frequency > CLOCK_MAX_FREQUENCY) {
        frequency >>= 1;
        clock_shift++;
    }
    clock_frequency = frequency;
    clock_seconds_per_tick = 1.0 / static_cast<double>(frequency);
}

void SysWin_SetClockSource(uint64_t (*read_counter)(), uint64_t frequency)
{
    clock_read_counter = read_counter ? read_counter : Plat_CounterValue;
    if (!read_counter)
        SetClockFrequency(Plat_CounterFrequency());
    else if (frequency)
        SetClockFrequency(frequency);
    clock_first_call = 1;
    clock_value = 0.0;
    clock_last_returned = 0.0;
    clock_same_count = 0;
}

double SysWin_ClockSeconds()
{
    if (clock_frequency == 0)
        SetClockFrequency(Plat_CounterFrequency());
    const uint32_t ticks = static_cast<uint32_t>(clock_read_counter() >> clock_shift);
    if (clock_first_call) {
        clock_last_ticks = ticks;
        clock_first_call = 0;
        return clock_value;
    }
    if (ticks <= clock_last_ticks && clock_last_ticks - ticks < CLOCK_BACKSTEP_LIMIT) {
        clock_last_ticks = ticks;
        return clock_value;
    }
    const uint32_t step = ticks - clock_last_ticks;  // unsigned: a wrap counts forwards
    clock_value += static_cast<double>(step) * clock_seconds_per_tick;
    clock_last_ticks = ticks;
    if (clock_value == clock_last_returned) {
        if (++clock_same_count > CLOCK_STALL_CALLS) {
            clock_value += 1.0;
            clock_same_count = 0;
        }
    } else {
        clock_same_count = 0;
    }
    clock_last_returned = clock_value;
    return clock_value;
}

void SysWin_InitClock()
{
    SysWin_ClockSeconds();
    const int index = Args_Find("-starttime");
    clock_value = index ? COM_ParseFloat(args_values[index + 1]) : 0.0;
    clock_last_returned = clock_value;
}

void SysWin_Startup()
{
    const uint64_t frequency = Plat_CounterFrequency();
    if (frequency == 0)
        SysWin_FatalError("No hardware timer available");
    SetClockFrequency(frequency);
    SysWin_InitClock();
    // The operating-system check has nothing to refuse here: every Linux this builds on will do.
    Math_InitConstants();
}

// ---------------------------------------------------------------------------------------------
// The dedicated console.

static char console_line[CONSOLE_LINE_BUFFER + 1];
static int console_line_length = 0;
static int console_fatal_wait = 0;
// Bytes read but not yet taken into the line (a read can bring several lines at once).
static char console_pending[CONSOLE_LINE_BUFFER];
static int console_pending_count = 0;
static int console_pending_pos = 0;
static const char FATAL_WAIT_LINE[] = "\r";

void SysWin_StdoutPrintf(const char* fmt, ...)
{
    if (!sys_dedicated)
        return;
    char text[SYS_PRINT_BUFFER];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Plat_TerminalWrite(text);
    // Everything the dedicated console shows also goes to its screen picture, which the
    // host program reads back.
    Console_ScreenWrite(text);
}

// Refills the pending bytes: text the host program typed first, then the terminal. False
// when nothing is waiting.
static bool RefillConsoleInput()
{
    console_pending_pos = 0;
    console_pending_count = KHost_PollInjected(console_pending, sizeof console_pending);
    if (console_pending_count > 0)
        return true;
    const int count = Plat_TerminalRead(console_pending, sizeof console_pending);
    console_pending_count = count > 0 ? count : 0;
    return console_pending_count > 0;
}

// The typed character as the console screen shows it. A terminal has echoed it already, so
// only the screen picture gets it.
static void EchoTyped(const char* text)
{
    Console_ScreenWrite(text);
}

const char* SysWin_ReadConsoleLine()
{
    if (!sys_dedicated)
        return nullptr;
    for (;;) {
        if (console_pending_pos >= console_pending_count && !RefillConsoleInput()) {
            // At the end of input a last line without its line end still counts.
            if (Plat_TerminalInputEnded() && console_line_length > 0) {
                console_line[console_line_length] = 0;
                console_line_length = 0;
                return console_line;
            }
            return nullptr;
        }
        const signed char c = static_cast<signed char>(console_pending[console_pending_pos++]);
        if (c == 8 || c == 127) {
            EchoTyped("\b \b");
            if (console_line_length > 0)
                console_line_length--;
        } else if (c == '\r' || c == '\n') {
            // A "\r\n" pair from a pipe is one Enter: the second half of it finds an empty line
            // and, outside the fatal wait, nothing happens.
            EchoTyped("\n");
            if (console_line_length > 0) {
                console_line[console_line_length] = 0;
                console_line_length = 0;
                return console_line;
            }
            if (console_fatal_wait)
                return FATAL_WAIT_LINE;
        } else if (c >= 32) {
            const char echo[2] = {static_cast<char>(c), 0};
            EchoTyped(echo);
            console_line[console_line_length] = static_cast<char>(c);
            console_line_length = (console_line_length + 1) % CONSOLE_LINE_BUFFER;
        }
    }
}

void SysWin_ResetConsole()
{
    console_line_length = 0;
    console_fatal_wait = 0;
    console_pending_count = 0;
    console_pending_pos = 0;
    sys_dedicated = 0;
    Plat_TerminalReset();
}

// ---------------------------------------------------------------------------------------------
// Fatal error and exit.

static int fatal_box_shown = 0;
static int fatal_host_shut_down = 0;
static int fatal_khost_signalled = 0;

static void* sys_memory_block = nullptr;

static const char STARS_LINE[] = "***********************************\n";

static void WaitAfterFatalError()
{
    const double start = Plat_ClockSeconds();
    console_fatal_wait = 1;
    while (Plat_ClockSeconds() - start < FATAL_WAIT_SECONDS) {
        if (SysWin_ReadConsoleLine())
            break;
        // Nobody can press Enter on input that has ended; a termination signal ends the
        // wait as Enter would.
        if (Plat_TerminalInputEnded() || Plat_TerminationRequested())
            break;
        Plat_SleepMilliseconds(1);
    }
    console_fatal_wait = 0;
}

// The host's shutdown, through the engine's hook (nothing to shut down without one).
static void ShutDownHost()
{
    if (host_hooks.shut_down_all)
        host_hooks.shut_down_all();
}

void SysWin_FatalError(const char* fmt, ...)
{
    const int nested = sys_in_fatal_error;
    sys_in_fatal_error = 1;
    char text[SYS_PRINT_BUFFER];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);

    if (sys_dedicated) {
        Plat_TerminalWrite("\n");
        Plat_TerminalWrite(STARS_LINE);
        Plat_TerminalWrite("ERROR: ");
        Plat_TerminalWrite(text);
        Plat_TerminalWrite("\n");
        Plat_TerminalWrite("Press Enter to exit\n");
        Plat_TerminalWrite(STARS_LINE);
        if (!nested)
            WaitAfterFatalError();
    } else if (!fatal_box_shown) {
        fatal_box_shown = 1;
        if (host_hooks.release_mouse)
            host_hooks.release_mouse();
        Plat_ShowErrorBox("Kelvo Error", text);
    } else {
        Plat_ShowErrorBox("Double Kelvo Error", text);
    }

    if (!fatal_host_shut_down) {
        fatal_host_shut_down = 1;
        ShutDownHost();
    }
    if (!fatal_khost_signalled) {
        fatal_khost_signalled = 1;
        KHost_SignalDone();
    }
    exit(1);
}

void SysWin_Exit()
{
    ShutDownHost();
    Plat_LoopEventDestroy();
    KHost_SignalDone();
    KHost_Join();
    if (sys_memory_block) {
        MSS_FREE(sys_memory_block, "sys_win");
        sys_memory_block = nullptr;
    }
    exit(0);
}

void SysWin_Nap()
{
    Plat_SleepMilliseconds(1);
}

void SysWin_PumpMessages()
{
    // The video driver owns the window: it clears sys_skip_screen_update for each message and
    // turns a quit request into SysWin_Exit. Without a window no message is ever waiting.
    if (host_hooks.pump_window)
        host_hooks.pump_window();
}

void SysWin_WaitForInput(int milliseconds)
{
    Plat_WaitForEventOrInput(milliseconds);
}

void SysWin_SignalLoopEvent()
{
    Plat_LoopEventSignal();
}

// ---------------------------------------------------------------------------------------------
// The process entry.

// An argument is a run of bytes 33..126, read as signed so bytes of 128 and above separate.
static bool IsArgumentByte(char c)
{
    const signed char value = static_cast<signed char>(c);
    return value >= 33 && value <= 126;
}

int SysWin_SplitArguments(int argc, char** argv, char** argv_out, char* storage, int storage_size)
{
    int count = 0;
    int used = 0;
    if (storage_size < 1)
        return 0;
    storage[used] = 0;
    argv_out[count++] = &storage[used++];  // argument 0: the empty program name
    for (int i = 1; i < argc && count < MAX_NUM_ARGVS; i++) {
        const char* cursor = argv[i];
        for (;;) {
            while (*cursor && !IsArgumentByte(*cursor))
                cursor++;
            if (!*cursor || count >= MAX_NUM_ARGVS)
                break;
            const char* start = cursor;
            while (IsArgumentByte(*cursor))
                cursor++;
            const int length = static_cast<int>(cursor - start);
            // Storage is sized by the caller for the whole line; an argument that cannot fit
            // is dropped whole rather than cut into a different one.
            if (used + length + 1 > storage_size)
                return count;
            memcpy(&storage[used], start, static_cast<size_t>(length));
            storage[used + length] = 0;
            argv_out[count++] = &storage[used];
            used += length + 1;
        }
    }
    return count;
}

// The block size: the available physical memory, at least the floor, raised to half the
// total, at most the ceiling; -heapsize KB replaces it without a bound but must fit the
// hunk's 32-bit sizes.
static int64_t ChooseMemorySize(const PlatMemoryStatus& memory)
{
    int64_t size = static_cast<int64_t>(memory.available_bytes > static_cast<uint64_t>(INT64_MAX / 2)
                                            ? INT64_MAX / 2
                                            : memory.available_bytes);
    if (size < HOST_MEMORY_FLOOR)
        size = HOST_MEMORY_FLOOR;
    const int64_t half_total = static_cast<int64_t>(memory.total_bytes / 2 > static_cast<uint64_t>(INT64_MAX / 2)
                                                        ? INT64_MAX / 2
                                                        : memory.total_bytes / 2);
    if (size < half_total)
        size = half_total;
    if (size > HOST_MEMORY_CEILING)
        size = HOST_MEMORY_CEILING;

    const int index = Args_Find("-heapsize");
    if (index && index + 1 < args_count) {
        const int64_t kilobytes = COM_ParseInt(args_values[index + 1]);
        const int64_t requested = kilobytes * 1024;
        if (kilobytes <= 0 || requested > INT_MAX)
            SysWin_FatalError("-heapsize %s: the memory block must be 1 to %i KB", args_values[index + 1],
                              INT_MAX / 1024);
        size = requested;
    }
    return size;
}

static void StartHostLink()
{
    static const char* const switches[3] = {"-HFILE", "-HPARENT", "-HCHILD"};
    int64_t handles[3] = {0, 0, 0};
    for (int i = 0; i < 3; i++) {
        const int index = Args_Find(switches[i]);
        if (index && index < args_count)
            handles[i] = COM_ParseInt(args_values[index + 1]);
    }
    KHost_Start(handles[0], handles[1], handles[2]);
}

// A termination signal (SIGTERM, SIGINT) is a "quit" without the question: the clients of
// the local server are told, the configuration is written and the process ends with code 0.
static void QuitWhenAsked()
{
    if (!Plat_TerminationRequested())
        return;
    SysWin_StdoutPrintf("Signal %i: quitting\n", Plat_TerminationSignal());
    if (host_hooks.quit)
        host_hooks.quit();
    SysWin_Exit();
}

static void RunMainLoop()
{
    double last_time = SysWin_ClockSeconds();
    for (;;) {
        QuitWhenAsked();
        double now;
        if (sys_dedicated) {
            now = SysWin_ClockSeconds();
            while (now - last_time < sys_ticrate.value && !Plat_TerminationRequested()) {
                SysWin_Nap();
                now = SysWin_ClockSeconds();
            }
        } else {
            const int idle = host_hooks.window_idle ? host_hooks.window_idle() : 0;
            if (idle == 2) {
                SysWin_WaitForInput(50);
                sys_skip_screen_update = 1;
            } else if (idle == 1) {
                SysWin_WaitForInput(20);
            }
            now = SysWin_ClockSeconds();
        }
        if (host_hooks.run_timed_frame)
            host_hooks.run_timed_frame(static_cast<float>(now - last_time));
        last_time = now;
    }
}

int SysWin_Main(int argc, char** argv)
{
    host_running_program = 1;
    Plat_SignalsInstall();

    PlatMemoryStatus memory{};
    Plat_GetMemoryStatus(&memory);

    static char basedir[MAX_BASEDIR];
    if (!Plat_GetCurrentDirectory(basedir, sizeof basedir))
        SysWin_FatalError("Couldn't determine current directory");
    const size_t basedir_length = strlen(basedir);
    if (basedir_length > 0 && basedir[basedir_length - 1] == '/')
        basedir[basedir_length - 1] = 0;

    // The kept arguments live for the whole process: the argument store points into them.
    static char* split_argv[MAX_NUM_ARGVS];
    size_t storage_size = 1;
    for (int i = 1; i < argc; i++)
        storage_size += strlen(argv[i]) + 1;  // its runs are separated, so each fits with its zero
    if (storage_size > INT_MAX)
        SysWin_FatalError("Command line too long");
    char* split_storage = static_cast<char*>(malloc(storage_size));
    if (!split_storage)
        SysWin_FatalError("Not enough memory free; check disk space\n");
    const int split_count = SysWin_SplitArguments(argc, argv, split_argv, split_storage, static_cast<int>(storage_size));
    Args_Init(split_count, split_argv);

    sys_dedicated = Args_Find("-dedicated") != 0;

    const int64_t memory_size = ChooseMemorySize(memory);
    sys_memory_block = MSS_MALLOC(static_cast<size_t>(memory_size), "sys_win");
    if (!sys_memory_block)
        SysWin_FatalError("Not enough memory free; check disk space\n");

    if (!Plat_LoopEventCreate())
        SysWin_FatalError("Couldn't create event");

    // The dedicated console is the process's own terminal: there is nothing to allocate.
    if (sys_dedicated)
        StartHostLink();

    SysWin_Startup();
    if (host_hooks.block_sound_output)
        host_hooks.block_sound_output();
    SysWin_StdoutPrintf("Host_Init\n");

    StartupParams params{};
    params.basedir = basedir;
    params.cachedir = nullptr;
    params.argc = args_count;
    params.argv = const_cast<char**>(args_values);
    params.membase = sys_memory_block;
    params.memsize = static_cast<int>(memory_size);
    if (host_hooks.start_host)
        host_hooks.start_host(&params);

    RunMainLoop();
    return 0;
}
