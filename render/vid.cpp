// Video driver and OpenGL context: the mode table and its choice at start-up, the window and
// its context, the extension probes, the palette and the window's events.
// Sizes from switches and from "scripts/startup.txt" are range-checked before they reach the
// table: a size outside MIN..MAX is ignored with a message, as a missing switch would be.
#include "render/vid.h"

#include "client/client_state.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/sys.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/wait.h"
#include "platform/window.h"
#include "render/render_hooks.h"
#include "server/progs/pr_ext.h"
#include "sound/sound.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

// VID_ModeRecord hands this out for a number outside the table, so its callers get a record and
// not a null pointer. Its description is filled in near the end of VID_Startup.
static VideoMode badmode;

// The kind of window that is open. It changes only once the window exists, so an activation before
// that touches neither the mouse nor the window.
static int modestate = MODE_UNINITIALISED;
// Decides which numbers VID_SetMode accepts: only entry 0 when set, otherwise 1 up to the end of
// the table.
static int windowed_start = 0;
// Set by -current. It changes how entry 1 is described and is passed on when the full-screen
// window opens.
static int desktop_resolution = 0;
static int vid_initialized = 0;
// Set at the end of VID_Startup and cleared at the start of the teardown. Only in between may
// VID_ActivateApp switch the window in or out of full screen.
static int vid_can_switch_away = 0;
// Remembers that a deactivation took the window out of full screen, so that the next activation
// puts it back once.
static int vid_was_suspended = 0;
static int sound_active = 0;
static int windowed_mouse_active = 0;
// The full-screen display request: bits per pixel, width, height.
static int fullscreen_bpp = 0, fullscreen_width = 0, fullscreen_height = 0;

// Accepted ranges of sizes taken from switches and the start-up file.
constexpr int MIN_MODE_WIDTH = 320;
constexpr int MIN_MODE_HEIGHT = 200;
constexpr int MIN_CONSOLE_WIDTH = 320;
constexpr int MIN_CONSOLE_HEIGHT = 200;
constexpr int DEFAULT_MODE_WIDTH = 640;
constexpr int MAX_STARTUP_FILE_BYTES = 256;
constexpr int KEY_MWHEELUP = 239;
constexpr int KEY_MWHEELDOWN = 240;
constexpr int NUM_KEY_NUMBERS = 256;

static ConsoleVar vid_mode = {"vid_mode", "0"};
static ConsoleVar vid_wait = {"vid_wait", "0"};
static ConsoleVar vid_nopageflip = {"vid_nopageflip", "0", CVAR_FLAG_ARCHIVE};
static ConsoleVar vid_wait_override = {"_vid_wait_override", "0", CVAR_FLAG_ARCHIVE};
static ConsoleVar vid_default_mode = {"_vid_default_mode", "0", CVAR_FLAG_ARCHIVE};
static ConsoleVar vid_default_mode_win = {"_vid_default_mode_win", "3", CVAR_FLAG_ARCHIVE};
static ConsoleVar vid_config_x = {"vid_config_x", "800", CVAR_FLAG_ARCHIVE};
static ConsoleVar vid_config_y = {"vid_config_y", "600", CVAR_FLAG_ARCHIVE};
static ConsoleVar vid_stretch_by_2 = {"vid_stretch_by_2", "1", CVAR_FLAG_ARCHIVE};
static ConsoleVar windowed_mouse = {"_windowed_mouse", "1", CVAR_FLAG_ARCHIVE};

// ---------------------------------------------------------------------------------------------
// The display the mode choice asks.

static bool PlatformModeAt(int index, int* width, int* height, int* bpp)
{
    return Plat_DisplayModeAt(index, width, height, bpp);
}

static const VideoDisplay platform_display = {PlatformModeAt, Plat_TestFullscreenMode, Plat_DesktopMode};
// Never null, because VID_SetDisplay turns a null replacement into the platform's own table.
static const VideoDisplay* display = &platform_display;

// Keeps the pointer and not a copy, so the replacement must live as long as it is in use. It has
// to be set before VID_ChooseStartMode for the mode table to come from it.
void VID_SetDisplay(const VideoDisplay* replacement)
{
    display = replacement ? replacement : &platform_display;
}

// ---------------------------------------------------------------------------------------------
// Switches.

// The number after a switch when the switch is given and the number lies in lo..hi; a value
// out of range is reported and treated as absent.
static bool SwitchInt(const char* name, int lo, int hi, int* out)
{
    // The output is written only on success, so a caller can preload it with a default and ignore
    // the result, as the -width and -height calls for the windowed entry do.
    const int index = Args_Find(name);
    if (!index)
        return false;
    // The switch was the last argument, so there is no value after it to read.
    if (index + 1 >= args_count) {
        Console_PrintfNoRedraw("%s needs a number; ignored\n", name);
        return false;
    }
    const int value = COM_ParseInt(args_values[index + 1]);
    if (value < lo || value > hi) {
        Console_PrintfNoRedraw("%s %s is outside %d..%d; ignored\n", name, args_values[index + 1], lo, hi);
        return false;
    }
    *out = value;
    return true;
}

// The depths accepted from the start-up file. Zero is let through separately by the reader, since
// VID_ChooseStartMode takes it as a request for a window.
static bool ValidBpp(int bpp)
{
    return bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32;
}

// ---------------------------------------------------------------------------------------------
// The start-up file.

int VID_ReadStartupFile(int* width, int* bpp)
{
    FILE* stream = nullptr;
    const int length = COM_OpenStream("scripts/startup.txt", &stream);
    if (length < 0 || !stream)
        return 0;
    // The file is two short numbers: read a bounded prefix of the member, never past its end.
    char text[MAX_STARTUP_FILE_BYTES + 1];
    const size_t wanted = static_cast<size_t>(length < MAX_STARTUP_FILE_BYTES ? length : MAX_STARTUP_FILE_BYTES);
    const size_t got = fread(text, 1, wanted, stream);
    fclose(stream);
    // The buffer is one byte longer than the largest read, so the terminator fits even after 256
    // bytes. sscanf needs it to know where to stop.
    text[got] = 0;
    int saved_width = 0, saved_bpp = 0;
    // Both numbers must parse and pass before either output is touched, so a damaged file leaves
    // the caller's values alone. "640" and "32" ask for a 640-wide mode at 32 bits, "640" and "0"
    // for a 640-wide window. With %i a leading 0x or 0 means hexadecimal or octal.
    if (sscanf(text, "%i %i", &saved_width, &saved_bpp) != 2 || saved_width < MIN_MODE_WIDTH ||
        saved_width > MAX_MODE_SIZE || (saved_bpp != 0 && !ValidBpp(saved_bpp))) {
        Console_PrintfNoRedraw("scripts/startup.txt is damaged; ignored\n");
        return 0;
    }
    *width = saved_width;
    *bpp = saved_bpp;
    return 1;
}

// Stores width and depth, but not height. The next start derives it again: three quarters of the
// width for a window, or the height of the first table entry with that width and depth in full
// screen, unless -height says otherwise.
void VID_SaveCurrentMode_f()
{
    if (vid_modenum < 0 || vid_modenum >= vid_modecount) {
        Console_Printf("No video mode is set\n");
        return;
    }
    char path[MAX_OSPATH + 32];
    snprintf(path, sizeof path, "%s/scripts/startup.txt", com_game_path);
    // fopen creates the file but not the directories above it, so these have to exist first.
    COM_MakeDirs(path);
    FILE* file = fopen(path, "w");
    if (!file)
        SysWin_FatalError("Could not write startup-resolution file, check diskspace or user-rights");
    fprintf(file, "%i\n", modelist[vid_modenum].width);
    fprintf(file, "%i\n", modelist[vid_modenum].bpp);
    // VID_ReadStartupFile stops after two numbers, so this text behind them does not disturb it.
    fprintf(file, "// file generated by Kelvo, do not modify");
    // A full disk shows only at the close: the next start would read a cut file.
    if (fclose(file) != 0)
        SysWin_FatalError("Could not write startup-resolution file, check diskspace or user-rights");
}

// ---------------------------------------------------------------------------------------------
// The mode table.

static void DescribeFullscreen(VideoMode* mode)
{
    // Three numbers of any size; a description longer than the field is cut.
    char text[40];
    snprintf(text, sizeof text, "%dx%dx%d", mode->width, mode->height, mode->bpp);
    COM_CopyStringCut(mode->modedesc, sizeof mode->modedesc, text);
}

// The record is reset before it is filled, because the slot may still hold a rejected candidate
// with its halfscreen flag set. The modenum field is 0 in each of these entries; the number other
// functions use is the index in the table.
static void SetFullscreenEntry(VideoMode* mode, int width, int height, int bpp)
{
    *mode = VideoMode{};
    mode->type = MODE_FULLSCREEN;
    mode->width = width;
    mode->height = height;
    mode->modenum = 0;
    mode->dib = 1;
    mode->fullscreen = 1;
    mode->bpp = bpp;
    mode->halfscreen = 0;
    DescribeFullscreen(mode);
}

// Compares size and depth with the counted entries only. A candidate built in the slot at
// vid_modecount is not counted yet, so it is never compared with itself.
static bool IsDuplicate(int first, const VideoMode& mode)
{
    for (int i = first; i < vid_modecount; i++)
        if (modelist[i].width == mode.width && modelist[i].height == mode.height && modelist[i].bpp == mode.bpp)
            return true;
    return false;
}

// Tests the size and, when the display takes it, adds it unless it is listed already.
static void TryFullscreenMode(int first, int width, int height, int bpp, bool adjust_aspect)
{
    // The count is tested first because the candidate is written straight into the next slot,
    // which must exist.
    if (vid_modecount >= MAX_MODE_LIST || !display->test_mode(bpp, width, height))
        return;
    // The candidate is built in place and joins the table only when the count goes up below. If it
    // is a duplicate, the next attempt overwrites it.
    VideoMode& entry = modelist[vid_modecount];
    SetFullscreenEntry(&entry, width, height, bpp);
    // A display more than twice as wide as high is taken as two monitors: show one of them.
    if (adjust_aspect && entry.width > entry.height * 2) {
        // A 2560x1024 display exceeds 2 * 1024, so it is listed as 1280x1024 with halfscreen set,
        // and OpenFullscreen doubles the width again. The halving comes before the duplicate
        // check, which must compare the final size.
        entry.width >>= 1;
        entry.halfscreen = 1;
        // The description was made from the full width, so it has to be written again.
        DescribeFullscreen(&entry);
    }
    if (!IsDuplicate(first, entry))
        vid_modecount++;
}

// Appends to the table, so the windowed entry must already be in slot 0 and counted. The display's
// own list comes first and therefore wins where a later search takes the first match.
void VID_EnumerateFullscreenModes()
{
    // Duplicates are looked for from here on, which leaves the windowed entry out of the
    // comparison.
    const int first = vid_modecount;
    const bool adjust_aspect = !Args_Find("-noadjustaspect");
    int width, height, bpp;
    for (int index = 0; display->mode_at(index, &width, &height, &bpp); index++) {
        // Depths under 15 bits are dropped here, since a palette mode cannot be used.
        if (bpp >= 15 && width <= MAX_MODE_SIZE && height <= MAX_MODE_SIZE && width > 0 && height > 0 &&
            vid_modecount < MAX_MODE_LIST)
            TryFullscreenMode(first, width, height, bpp, adjust_aspect);
    }
    // Small sizes that the display may not list by itself. Each is tested at each depth, and one
    // that was listed already is dropped as a duplicate.
    static const int extra_sizes[4][2] = {{320, 200}, {320, 240}, {400, 300}, {512, 384}};
    static const int extra_bits[3] = {16, 32, 24};
    for (const auto& size : extra_sizes)
        for (int bits : extra_bits)
            TryFullscreenMode(first, size[0], size[1], bits, adjust_aspect);
    if (vid_modecount == first)
        Console_PrintfNoRedraw("No fullscreen DIB modes found\n");
}

// The next bits of the search after bits, or 0 when it ends.
static int NextSearchBits(int bits)
{
    // A search that starts at 15 goes 15, 16, 32, 24 and then ends, so no depth is tried twice.
    switch (bits) {
    case 15: return 16;
    case 16: return 32;
    case 32: return 24;
    default: return 0;
    }
}

// Returns an index of 1 or more, or ends the program. -mode comes before -current, and that before
// the search by width, depth and height.
static int ChooseFullscreenMode(bool have_file, int saved_width, int saved_bpp)
{
    // The windowed entry is counted too, so a count of 1 means that no full-screen mode was found.
    if (vid_modecount <= 1)
        SysWin_FatalError("No RGB fullscreen modes available");
    windowed_start = 0;
    if (const int index = Args_Find("-mode")) {
        // A missing number becomes -1, which the check below refuses.
        const int mode = index + 1 < args_count ? COM_ParseInt(args_values[index + 1]) : -1;
        // The console size is taken from the chosen entry before the window opens, so a number
        // outside the table is refused here rather than read past the table's end.
        if (mode < 1 || mode >= vid_modecount)
            SysWin_FatalError("Bad video mode\n");
        return mode;
    }
    if (Args_Find("-current")) {
        // The desktop's size replaces that of entry 1, while the stored description stays as it
        // was. VID_ModeDescription therefore builds its text for this entry from the size.
        display->desktop(&modelist[1].width, &modelist[1].height, &saved_bpp);
        desktop_resolution = 1;
        return 1;
    }
    int width = have_file ? saved_width : DEFAULT_MODE_WIDTH;
    SwitchInt("-width", MIN_MODE_WIDTH, MAX_MODE_SIZE, &width);
    int bpp = 0;
    bool search = false;
    int switch_bpp = 0;
    // A depth from the switch or the file must match exactly. Only when neither gives one does the
    // loop below try one depth after another.
    if (SwitchInt("-bpp", 1, 64, &switch_bpp))
        bpp = switch_bpp;
    else if (have_file)
        bpp = saved_bpp;
    else {
        bpp = 15;
        search = true;
    }
    int height = 0;
    // Without a height any height matches, and the first entry in table order with the right width
    // and depth is taken.
    const bool have_height = SwitchInt("-height", MIN_MODE_HEIGHT, MAX_MODE_SIZE, &height);
    // Adds the requested size without asking the display, so a mode it does not report can still
    // be tried. With -width 1024 and no -height the entry is 1024x768.
    if (Args_Find("-force") && vid_modecount < MAX_MODE_LIST) {
        VideoMode forced;
        SetFullscreenEntry(&forced, width, have_height ? height : width * 3 / 4, bpp);
        if (!IsDuplicate(1, forced))
            modelist[vid_modecount++] = forced;
    }
    // Each pass looks through the whole table for one depth, so an earlier depth in the search
    // order beats an earlier place in the table.
    for (;;) {
        for (int i = 1; i < vid_modecount; i++) {
            if (modelist[i].width == width && modelist[i].bpp == bpp && (!have_height || modelist[i].height == height))
                return i;
        }
        // The assignment inside the condition moves on to the next depth; zero ends the search.
        // Without a search the first pass without a match is the last.
        if (!search || !(bpp = NextSearchBits(bpp)))
            break;
    }
    SysWin_FatalError("Specified video mode not available");
}

static int ChooseWindowedMode()
{
    int width, height, bpp;
    display->desktop(&width, &height, &bpp);
    // A window has to live with the desktop's depth, so a palette desktop ends the program here.
    if (bpp <= 8)
        SysWin_FatalError("Can't run in non-RGB mode");
    windowed_start = 1;
    return 0;
}

// Builds the whole table and sets the console size before any window exists. The order matters:
// the file supplies the windowed width, entry 0 must be counted before the full-screen modes are
// appended, and the choice needs the finished table.
int VID_ChooseStartMode()
{
    windowed_start = 0;
    desktop_resolution = 0;
    int saved_width = 0, saved_bpp = 0;
    const bool have_file = VID_ReadStartupFile(&saved_width, &saved_bpp) != 0;

    VideoMode& windowed = modelist[0];
    windowed = VideoMode{};
    windowed.type = MODE_WINDOWED;
    windowed.width = have_file ? saved_width : DEFAULT_MODE_WIDTH;
    SwitchInt("-width", MIN_MODE_WIDTH, MAX_MODE_SIZE, &windowed.width);
    // Worked out after -width, so the height follows the switch: 640 gives 480 and 1024 gives 768.
    // A valid -height then replaces it.
    windowed.height = windowed.width * 3 / 4;
    SwitchInt("-height", MIN_MODE_HEIGHT, MAX_MODE_SIZE, &windowed.height);
    windowed.dib = 1;
    snprintf(windowed.modedesc, sizeof windowed.modedesc, "%dx%d", windowed.width, windowed.height);
    // Must be set before the enumeration, which appends at this index and starts its duplicate
    // check there.
    vid_modecount = 1;

    VID_EnumerateFullscreenModes();

    // Only zero matters here, and it means a window. The 32 used without a file just selects full
    // screen; the depth search itself then starts at 15.
    const int requested_bpp = have_file ? saved_bpp : 32;
    int start;
    // The switch is tested first, so it beats a full-screen mode saved in the file.
    if (Args_Find("-window"))
        start = ChooseWindowedMode();
    else if (requested_bpp != 0)
        start = ChooseFullscreenMode(have_file, saved_width, saved_bpp);
    else
        start = ChooseWindowedMode();

    // From here on VID_Teardown does its work; before this it returns at once.
    vid_initialized = 1;
    int conwidth = modelist[start].width;
    SwitchInt("-conwidth", 1, MAX_MODE_SIZE, &conwidth);
    // Rounds down to a multiple of 8, so 1366 becomes 1360. A small -conwidth is accepted and then
    // raised to the minimum.
    conwidth &= ~7;
    if (conwidth < MIN_CONSOLE_WIDTH)
        conwidth = MIN_CONSOLE_WIDTH;
    // Uses the rounded width: 1360 gives 1020. A width of 320 gives 240, which SetConsoleSize
    // later cuts to 200 if the mode is 320x200.
    int conheight = static_cast<int>(conwidth * 0.75);
    SwitchInt("-conheight", 1, MAX_MODE_SIZE, &conheight);
    if (conheight < MIN_CONSOLE_HEIGHT)
        conheight = MIN_CONSOLE_HEIGHT;
    vid_info.conwidth = conwidth;
    vid_info.conheight = conheight;
    return start;
}

int VID_WindowedStart()
{
    return windowed_start;
}

const VideoMode* VID_ModeRecord(int modenum)
{
    if (modenum < 0 || modenum >= vid_modecount)
        return &badmode;
    return &modelist[modenum];
}

// Returns null for a number outside the table, and the callers that take a number from the user
// rely on that. The desktop text sits in a static buffer that the next such call overwrites.
static const char* DescribeMode(int modenum, bool desktop_flag)
{
    if (modenum < 0 || modenum >= vid_modecount)
        return nullptr;
    if (desktop_flag && modenum == 1) {
        static char text[64];
        snprintf(text, sizeof text, "Desktop resolution (%dx%d)", modelist[1].width, modelist[1].height);
        return text;
    }
    return modelist[modenum].modedesc;
}

const char* VID_ModeDescription(int modenum)
{
    return DescribeMode(modenum, desktop_resolution != 0);
}

// ---------------------------------------------------------------------------------------------
// Commands.

static void VID_NumModes_f()
{
    if (vid_modecount == 1)
        Console_Printf("%d video mode is available\n", vid_modecount);
    else
        Console_Printf("%d video modes are available\n", vid_modecount);
}

static void VID_DescribeCurrentMode_f()
{
    if (const char* text = VID_ModeDescription(vid_modenum))
        Console_Printf("%s\n", text);
}

static void VID_DescribeMode_f()
{
    const int modenum = COM_ParseInt(Cmd_ArgAt(1));
    if (const char* text = DescribeMode(modenum, false))
        Console_Printf("%s\n", text);
    else
        Console_Printf("%d is not a video mode\n", modenum);
}

static void VID_DescribeModes_f()
{
    // Starts at 1, so the windowed entry is left out of the list.
    for (int i = 1; i < vid_modecount; i++)
        Console_Printf("%2d: %s\n", i, DescribeMode(i, false));
}

// ---------------------------------------------------------------------------------------------
// Gamma and palette.

void VID_ApplyGamma(uint8_t* palette)
{
    vid_gamma = 1.0f;
    if (const int index = Args_Find("-gamma")) {
        // A switch without a value becomes 0.0 and is refused below like any other unusable
        // number.
        const double value = index + 1 < args_count ? COM_ParseFloat(args_values[index + 1]) : 0.0;
        // A gamma of zero, below it or not a number would turn the whole palette white or
        // into values without meaning.
        if (std::isfinite(value) && value > 0.0)
            vid_gamma = static_cast<float>(value);
        else
            Console_PrintfNoRedraw("-gamma needs a positive number; 1.0 used\n");
    }
    uint8_t corrected[768];
    for (int i = 0; i < 768; i++) {
        // Adding 1 keeps the base between 1/256 and 1, so zero is never raised to a power. At
        // gamma 0.5 an entry of 63 gives 64/256, whose root is 0.5, and so 128. At gamma 1.0 an
        // entry of 100 becomes 101, and 255 gives 256, which the limit below brings back to 255.
        double value = 256.0 * pow((palette[i] + 1) / 256.0, vid_gamma);
        if (value < 0)
            value = 0;
        if (value > 255)
            value = 255;
        corrected[i] = static_cast<uint8_t>(value);
    }
    // The caller's palette is changed in place, so what is built from it afterwards is corrected
    // too, and a second call would apply the gamma again.
    memcpy(palette, corrected, sizeof corrected);
}

// Expects 768 bytes, three per colour. The four bytes are copied in memory order red, green, blue,
// alpha, so the layout is the same on machines of either byte order.
void VID_BuildPalette(const uint8_t* palette)
{
    for (int i = 0; i < 256; i++) {
        const uint8_t rgba[4] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2], 255};
        memcpy(&palette_rgba[i], rgba, 4);
    }
    // The last entry is the transparent one. This comes after the loop, which gave it full alpha
    // like the others.
    palette_rgba[255] = 0;
}

// ---------------------------------------------------------------------------------------------
// Window events.

static const uint8_t scantokey[128] = {
    0,   27,  49,  50,  51,  52,  53,  54,  55,  56,  57,  48,  45,  61,  127, 9,
    113, 119, 101, 114, 116, 121, 117, 105, 111, 112, 91,  93,  13,  133, 97,  115,
    100, 102, 103, 104, 106, 107, 108, 59,  39,  96,  134, 92,  122, 120, 99,  118,
    98,  110, 109, 44,  46,  47,  134, 42,  132, 32,  0,   135, 136, 137, 138, 139,
    140, 141, 142, 143, 144, 255, 0,   151, 128, 150, 45,  130, 53,  131, 43,  152,
    129, 149, 147, 148, 0,   0,   0,   145, 146, 0,   0,   0,   0,   0,   0,   0,
};

// Zero means that there is no key, and VID_WindowProc then sends nothing. The table spells out 96
// entries; the remaining ones up to 127 are zero by the rules of the language.
int VID_MapScanCode(int scancode)
{
    if (scancode < 0 || scancode > 127)
        return 0;
    const int key = scantokey[scancode];
    if (key == 0)
        Console_DevPrintf("key 0x%02x has no translation\n", scancode);
    return key;
}

// The rectangle is the picture's: a letterboxed full-screen picture sits inside the window.
static void UpdateWindowRect()
{
    // A 640x480 picture at 100,50 spans 100..740 and 50..530, with its centre at 420,290. This has
    // to run again whenever the window's position or the picture's offset or size changes.
    vid_window_rect.left = vid_window_x + vid_gl_x;
    vid_window_rect.top = vid_window_y + vid_gl_y;
    vid_window_rect.right = vid_window_rect.left + vid_window_width;
    vid_window_rect.bottom = vid_window_rect.top + vid_window_height;
    vid_window_centre_x = (vid_window_rect.left + vid_window_rect.right) / 2;
    vid_window_centre_y = (vid_window_rect.top + vid_window_rect.bottom) / 2;
}

// The mouse taken for the game (its cursor hidden), or given back with the cursor shown.
static void CaptureMouse()
{
    CallUp(render_hooks.grab_mouse);
    CallUp(render_hooks.hide_cursor);
}

static void FreeMouse()
{
    CallUp(render_hooks.release_mouse);
    CallUp(render_hooks.show_cursor);
}

// A key held while the focus or the mode changes may have its release go elsewhere and would then
// stay down. Sending a release for each key number clears that, whichever keys were held.
static void ReleaseAllKeys()
{
    for (int key = 0; key < NUM_KEY_NUMBERS; key++)
        CallUp(render_hooks.key_event, key, 0);
    CallUp(render_hooks.release_keys);
    CallUp(render_hooks.reset_mouse);
}

void VID_ActivateApp(int active, int minimized)
{
    vid_app_active = active;
    vid_app_minimized = minimized;
    // The flag pairs the calls: repeated events with the same state neither block nor unblock the
    // sound twice.
    if (!active && sound_active) {
        SNDDMA_Block();
        sound_active = 0;
    } else if (active && !sound_active) {
        SNDDMA_Unblock();
        sound_active = 1;
    }
    if (active) {
        if (modestate == MODE_FULLSCREEN) {
            CaptureMouse();
            // Undoes what a deactivation did below. The flag is cleared so that a further
            // activation does not move and show the window again.
            if (vid_can_switch_away && vid_was_suspended) {
                vid_was_suspended = 0;
                Plat_WindowSetFullscreen(true);
                Plat_WindowShow();
                Plat_WindowMove(0, 0);
            }
        } else if (modestate == MODE_WINDOWED && windowed_mouse.value != 0 && key_dest == KEYDEST_GAME) {
            CaptureMouse();
        }
    } else {
        if (modestate == MODE_FULLSCREEN) {
            FreeMouse();
            if (vid_can_switch_away) {
                // Leaves full screen while another program is in front, and notes it for the next
                // activation.
                Plat_WindowSetFullscreen(false);
                vid_was_suspended = 1;
            }
        } else if (modestate == MODE_WINDOWED && windowed_mouse.value != 0) {
            FreeMouse();
        }
    }
}

// A wheel step has no release of its own, so both halves are sent together and the key does not
// stay down.
static void PressAndRelease(int key)
{
    CallUp(render_hooks.key_event, key, 1);
    CallUp(render_hooks.key_event, key, 0);
}

// What the window procedure did with each message.
static void VID_WindowProc(const PlatWindowEvent& event)
{
    switch (event.kind) {
    case PLATWIN_KEY:
        if (const int key = VID_MapScanCode(event.scancode))
            CallUp(render_hooks.key_event, key, event.down);
        break;
    case PLATWIN_MOUSE:
        CallUp(render_hooks.mouse_buttons, event.buttons);
        break;
    case PLATWIN_WHEEL:
        // Only the sign of the movement counts: each event gives one key stroke, whatever its
        // size.
        PressAndRelease(event.delta > 0 ? KEY_MWHEELUP : KEY_MWHEELDOWN);
        break;
    case PLATWIN_ACTIVATE:
        VID_ActivateApp(event.active, event.minimized);
        // Runs for both directions of the change, after the new state has been recorded.
        ReleaseAllKeys();
        break;
    case PLATWIN_KILLFOCUS:
        // A full-screen window that loses the focus gets out of the way, minimised, without
        // activating another window.
        if (modestate == MODE_FULLSCREEN)
            Plat_WindowMinimize();
        break;
    case PLATWIN_MOVE:
        vid_window_x = event.x;
        vid_window_y = event.y;
        // The rectangle is brought up to date before the hook is called, so that the cursor is not
        // confined to the old place.
        UpdateWindowRect();
        CallUp(render_hooks.reclip_cursor);
        break;
    case PLATWIN_CLOSE:
        if (Plat_AskYesNo("Confirm Exit", "Are you sure you want to quit?"))
            SysWin_Exit();
        break;
    // VID_PumpMessages deals with a quit before it passes events on, so nothing is left to do
    // here.
    case PLATWIN_QUIT:
    case PLATWIN_NONE:
        break;
    }
}

// Empties the queue in one call. Each event also clears the skip flag, so VID_EndFrame swaps again
// once something has happened to the window.
void VID_PumpMessages()
{
    PlatWindowEvent event;
    while (Plat_WindowNextEvent(&event)) {
        sys_skip_screen_update = 0;
        if (event.kind == PLATWIN_QUIT)
            SysWin_Exit();
        VID_WindowProc(event);
    }
}

// ---------------------------------------------------------------------------------------------
// Setting the mode.

// The console is cut to the mode's size, and the 2-D screen is the console.
static void SetConsoleSize(const VideoMode& mode)
{
    // The console is only ever made smaller here. One smaller than the mode keeps its size.
    if (vid_info.conwidth > mode.width)
        vid_info.conwidth = mode.width;
    if (vid_info.conheight > mode.height)
        vid_info.conheight = mode.height;
    vid_info.width = vid_info.conwidth;
    vid_info.height = vid_info.conheight;
    vid_info.numpages = 2;
}

static void OpenWindowed(const VideoMode& mode)
{
    if (!Plat_WindowOpen("HuxKelvo", mode.width, mode.height, false, false)) {
        Console_PrintfNoRedraw("%s\n", Plat_WindowError());
        SysWin_FatalError("Couldn't create DIB window");
    }
    int desktop_width, desktop_height, desktop_bpp;
    display->desktop(&desktop_width, &desktop_height, &desktop_bpp);
    int x = (desktop_width - mode.width) / 2;
    int y = (desktop_height - mode.height) / 2;
    // Two monitors side by side: centre on the first.
    if (x > y * 2)
        x /= 2;
    // A window larger than the desktop gives a negative position; zero keeps its top left corner
    // on the screen.
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    // Moved before it is shown, so that it does not appear somewhere else first. The position is
    // stored here as well, because VID_SetMode computes the rectangle without waiting for a move
    // event.
    Plat_WindowMove(x, y);
    vid_window_x = x;
    vid_window_y = y;
    Plat_WindowShow();
    modestate = MODE_WINDOWED;
    SetConsoleSize(mode);
}

static void OpenFullscreen(const VideoMode& mode)
{
    fullscreen_bpp = mode.bpp;
    // Undoes the halving made in the table: 1280 with halfscreen set opens a window 2560 wide,
    // while the mode itself keeps 1280.
    fullscreen_width = mode.width << mode.halfscreen;
    fullscreen_height = mode.height;
    if (!Plat_WindowOpen("Brasmund", fullscreen_width, fullscreen_height, true, desktop_resolution != 0)) {
        Console_PrintfNoRedraw("%s\n", Plat_WindowError());
        SysWin_FatalError("Couldn't set fullscreen DIB mode");
    }
    modestate = MODE_FULLSCREEN;
    Plat_WindowShow();
    vid_window_x = 0;
    vid_window_y = 0;
    SetConsoleSize(mode);
}

// Opens the window for a table entry, then settles the picture rectangle, the palette and the
// current mode number. It relies on VID_ChooseStartMode having filled the table and set the kind
// of start.
int VID_SetMode(int modenum, const uint8_t* palette)
{
    if ((windowed_start && modenum != 0) || (!windowed_start && (modenum < 1 || modenum >= vid_modecount)))
        SysWin_FatalError("Bad video mode\n");
    // Drawing is held off while the window and its rectangle do not match yet. The former value is
    // put back afterwards, so a caller that had suspended updates keeps them suspended.
    const int suspended = scr_suspend_updates;
    scr_suspend_updates = 1;
    const VideoMode& mode = modelist[modenum];
    if (mode.type == MODE_FULLSCREEN) {
        OpenFullscreen(mode);
        CaptureMouse();
    } else if (mode.type == MODE_WINDOWED) {
        // The mouse is given back before the window opens, but taken only after it, when there is
        // a window to hold it.
        if (windowed_mouse.value == 0 || key_dest != KEYDEST_GAME) {
            FreeMouse();
            OpenWindowed(mode);
        } else {
            OpenWindowed(mode);
            CaptureMouse();
        }
    } else {
        SysWin_FatalError("VID_SetMode: Bad mode type in modelist");
    }
    // The picture fills the window at the mode's size, unless the display has no mode of
    // that size: then the window has the desktop's and the picture is letterboxed into it.
    PlatPictureRect picture = {0, 0, mode.width, mode.height};
    if (mode.type == MODE_FULLSCREEN)
        Plat_WindowPictureRect(&picture);
    // In a window the offsets are 0 and the size is the mode's. Only full screen can change them.
    vid_gl_x = picture.x;
    vid_gl_y = picture.y;
    vid_window_width = picture.width;
    vid_window_height = picture.height;
    UpdateWindowRect();
    CallUp(render_hooks.reclip_cursor);
    scr_suspend_updates = suspended;

    Plat_WindowRaise();
    VID_BuildPalette(palette);
    // Set before the events are pumped below, and only after the window has opened, so it always
    // names a mode that was really set.
    vid_modenum = modenum;
    Cvar_SetNumber("vid_mode", static_cast<float>(modenum));

    // Handles the events that opening the window has queued, such as its activation, before
    // start-up goes on.
    VID_PumpMessages();
    Plat_SleepMilliseconds(100);
    Plat_WindowShow();
    Plat_WindowRaise();

    ReleaseAllKeys();
    Console_PrintfNoRedraw("Video mode %s initialized.\n", VID_ModeDescription(modenum));
    vid_recalc_refdef = 1;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// OpenGL.

static void ReportProcessor()
{
    PlatMemoryStatus memory{};
    Plat_GetMemoryStatus(&memory);
    // Twelve characters and a terminator. This text is what gets printed when the processor cannot
    // be asked.
    char vendor[13] = "unknown";
    int family = 0;
    bool mmx = false, amd3dnow = false, amd3dnow_ext = false, mmx_ext = false;
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax, ebx, ecx, edx;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        // CPUID leaf 0 returns the vendor's name in the order EBX, EDX, ECX, so the copies must
        // not be put in register order.
        memcpy(vendor, &ebx, 4);
        memcpy(vendor + 4, &edx, 4);
        memcpy(vendor + 8, &ecx, 4);
        vendor[12] = 0;
        bool tsc = false;
        if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
            // Bits 8 to 11 hold the base family. The extended family field is not added, so the
            // number stops at 15.
            family = (eax >> 8) & 0xF;
            mmx = (edx >> 23) & 1;
            tsc = (edx >> 4) & 1;
        }
        // The extended leaf holds the feature bits that the basic one lacks. If it is not
        // supported, the flags stay false.
        if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx)) {
            amd3dnow = (edx >> 31) & 1;
            amd3dnow_ext = (edx >> 30) & 1;
            mmx_ext = (edx >> 22) & 1;
        }
        // The time stamp counter may be read only if the processor reports that it has one.
        if (tsc) {
            const uint64_t counter_start = Plat_CounterValue();
            const uint64_t stamp_start = __rdtsc();
            // An empty loop the compiler must keep.
            for (int i = 0; i < 5000000; i++)
                __asm__ volatile("");
            const uint64_t stamp_end = __rdtsc();
            const uint64_t counter_end = Plat_CounterValue();
            const uint64_t counter_delta = counter_end - counter_start;
            // Guards the division below against a clock that did not advance during the loop.
            if (counter_delta) {
                // Stamps divided by elapsed seconds, in millions. With 30,000,000 stamps over
                // 10,000 counts of a 1 MHz clock, 0.01 seconds have passed and the result is 3000
                // MHz.
                const double mhz = static_cast<double>(stamp_end - stamp_start) * static_cast<double>(Plat_CounterFrequency()) /
                                   static_cast<double>(counter_delta) / 1000000.0;
                Console_Printf("\nCPU Speed: %d MHz\n", static_cast<int>(mhz));
            }
        }
    }
#endif
    Console_Printf("CPU Family: %i\n", family);
    Console_Printf("CPU Vendor: %s\n", vendor);
    Console_Printf("Memory: %i Kb\n\n", static_cast<int>(memory.total_bytes / 1024));
    Console_Printf("Detecting CPU extensions:\n");
    if (amd3dnow)
        Console_Printf(" *3DNow detected\n");
    if (amd3dnow_ext)
        Console_Printf(" *3DNow extensions detected\n");
    if (mmx)
        Console_Printf(" *MMX detected\n");
    if (mmx_ext)
        Console_Printf(" *MMX extensions detected\n");
}

// glGetString returns null on an error. An empty string in its place keeps the searches and the
// printing below from being given a null pointer.
static const char* GLString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// A name followed by a blank or at the end of the list.
static bool HasExtensionWord(const char* extensions, const char* name)
{
    const size_t length = strlen(name);
    // A hit inside a longer name does not end the search: looking for "GL_EXT_texture" passes over
    // "GL_EXT_texture3D" and goes on behind it.
    for (const char* at = strstr(extensions, name); at; at = strstr(at + 1, name))
        if (at[length] == ' ' || at[length] == 0)
            return true;
    return false;
}

static void GL_FindTextureObjects()
{
    // The -gl11 switch skips the extension and goes to the core function. Once the extension is
    // chosen, a missing entry point ends the program without trying the core one.
    if (strstr(gl_extensions, "GL_EXT_texture_object") && !Args_Find("-gl11")) {
        gl_bind_texture = reinterpret_cast<GLBindTextureProc>(Plat_GLGetProcAddress("glBindTextureEXT"));
        if (!gl_bind_texture)
            SysWin_FatalError("GetProcAddress for BindTextureEXT failed");
        return;
    }
    // The core entry point comes with the GL library the program is linked against.
    gl_bind_texture = reinterpret_cast<GLBindTextureProc>(Plat_GLGetProcAddress("glBindTexture"));
    if (!gl_bind_texture)
        gl_bind_texture = reinterpret_cast<GLBindTextureProc>(&glBindTexture);
    if (!gl_bind_texture)
        SysWin_FatalError("No texture objects!");
}

// The flag is set only when both entry points were found, so code that tests it can call them. The
// ARB form is preferred, and SGIS is considered only when ARB is not listed.
static void GL_FindMultitexture()
{
    gl_has_multitexture = 0;
    if (Args_Find("-nomtex")) {
        Console_Printf("&f9001 Multitexture Disabled\n\n &r");
        return;
    }
    if (HasExtensionWord(gl_extensions, "GL_ARB_multitexture")) {
        Console_Printf("&f9001 GL_ARB_multitexture enabled &r \n\n");
        gl_multi_texcoord = reinterpret_cast<GLMultiTexCoord2fProc>(Plat_GLGetProcAddress("glMultiTexCoord2fARB"));
        gl_select_texture = reinterpret_cast<GLSelectTextureProc>(Plat_GLGetProcAddress("glActiveTextureARB"));
        // The two extensions number their texture units differently, so the unit values are stored
        // together with the functions they belong to.
        gl_texture_unit0 = 0x84C0;
        gl_texture_unit1 = 0x84C1;
        gl_has_multitexture = gl_multi_texcoord && gl_select_texture;
    } else if (HasExtensionWord(gl_extensions, "GL_SGIS_multitexture")) {
        Console_Printf("&f9001 GL_SGIS_multitexture enabled\n\n &r");
        gl_multi_texcoord = reinterpret_cast<GLMultiTexCoord2fProc>(Plat_GLGetProcAddress("glMTexCoord2fSGIS"));
        gl_select_texture = reinterpret_cast<GLSelectTextureProc>(Plat_GLGetProcAddress("glSelectTextureSGIS"));
        gl_texture_unit0 = 0x835E;
        gl_texture_unit1 = 0x835F;
        gl_has_multitexture = gl_multi_texcoord && gl_select_texture;
    } else {
        Console_Printf("\n&f9001 Multitexture Not Found\n &r");
    }
}

// Needs a current context, without which the GL strings cannot be read. The extension string must
// be stored before the two searches below, which read it.
void GL_PrepareContext()
{
    ReportProcessor();
    gl_vendor = GLString(GL_VENDOR);
    gl_renderer = GLString(GL_RENDERER);
    gl_version = GLString(GL_VERSION);
    gl_extensions = GLString(GL_EXTENSIONS);
    Console_Printf("\nGL_VENDOR: %s\n", gl_vendor);
    Console_Printf("GL_RENDERER: %s\n", gl_renderer);
    Console_Printf("GL_VERSION: %s\n\n", gl_version);
    Console_Printf("GL_EXTENSIONS:\n%s\n", gl_extensions);
    Console_Printf("\nKSG extensions: %s\n", pr_extensionlist);
    GL_FindTextureObjects();
    GL_FindMultitexture();

    glLineWidth(2.0f);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glClearColor(0, 0, 0, 0);
    // Front faces are the ones culled, so with GL's default winding the polygons that stay visible
    // are clockwise.
    glCullFace(GL_FRONT);
    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DITHER);
    // Only prepares the comparison; the test itself is switched off on the next line until
    // something enables it.
    glAlphaFunc(GL_GREATER, 0.0f);
    glDisable(GL_ALPHA_TEST);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    // These parameters belong to the texture bound at this moment. Texture objects bound later
    // carry their own.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // The sphere mapping has no effect until texture coordinate generation is enabled for S and T.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    Console_Printf("Forcing glFinish\n");
    glFinish();
}

// ---------------------------------------------------------------------------------------------
// Start-up, frames and teardown.

void VID_Startup(uint8_t* palette)
{
    // The variables are registered first because VID_SetMode writes the chosen number to vid_mode.
    Cvar_RegisterVariable(&vid_mode);
    Cvar_RegisterVariable(&vid_wait);
    Cvar_RegisterVariable(&vid_nopageflip);
    Cvar_RegisterVariable(&vid_wait_override);
    Cvar_RegisterVariable(&vid_default_mode);
    Cvar_RegisterVariable(&vid_default_mode_win);
    Cvar_RegisterVariable(&vid_config_x);
    Cvar_RegisterVariable(&vid_config_y);
    Cvar_RegisterVariable(&vid_stretch_by_2);
    Cvar_RegisterVariable(&windowed_mouse);
    Cmd_AddCommand("vid_nummodes", VID_NumModes_f);
    Cmd_AddCommand("vid_describecurrentmode", VID_DescribeCurrentMode_f);
    Cmd_AddCommand("vid_describemode", VID_DescribeMode_f);
    Cmd_AddCommand("vid_describemodes", VID_DescribeModes_f);
    Cmd_AddCommand("vid_savecurrentmode", VID_SaveCurrentMode_f);

    // The window system has to be up before the mode choice, which asks the display for its modes
    // and the desktop's size.
    if (!Plat_WindowInit()) {
        Console_PrintfNoRedraw("%s\n", Plat_WindowError());
        SysWin_FatalError("Couldn't register window class");
    }
    const int start = VID_ChooseStartMode();

    vid_info.colormap = host_colormap_data;
    // Corrects the caller's palette before the table is built from it. VID_SetMode builds the
    // table again from the same corrected bytes.
    VID_ApplyGamma(palette);
    VID_BuildPalette(palette);
    VID_SetMode(start, palette);

    // The pixel format was asked for when the window was made; only the context is left.
    if (!Plat_GLCreateContext()) {
        Console_PrintfNoRedraw("%s\n", Plat_WindowError());
        SysWin_FatalError("Could not initialize GL (wglCreateContext failed).\n\nMake sure you in are 65535 color mode, and try running -window.");
    }
    // GL calls act on the current context, so this must come before GL_PrepareContext.
    if (!Plat_GLMakeCurrent(true))
        SysWin_FatalError("wglMakeCurrent failed");
    Plat_SetWindowWait(Plat_WindowWaitEvents);

    GL_PrepareContext();
    // From here on the texture manager uploads to the card.
    vid_gl_context = 1;
    snprintf(badmode.modedesc, sizeof badmode.modedesc, "Bad mode");
    // Set last, so that a loss of focus during start-up, while VID_SetMode pumps events, does not
    // pull the window out of full screen.
    vid_can_switch_away = 1;
}

// Reports the picture's place inside the window. The offsets are zero unless it is letterboxed.
void VID_BeginFrame(int* x, int* y, int* width, int* height)
{
    *x = vid_gl_x;
    *y = vid_gl_y;
    *width = vid_window_width;
    *height = vid_window_height;
    // The bars around a letterboxed picture are drawn by nothing else: keep them black.
    if (vid_gl_context && (vid_gl_x > 0 || vid_gl_y > 0))
        glClear(GL_COLOR_BUFFER_BIT);
}

// Shows the finished frame, then brings the mouse in line with where the keys go, since the
// console or a menu may have opened or closed during the frame.
void VID_EndFrame()
{
    if (!sys_skip_screen_update)
        Plat_GLSwap();
    // In full screen the mouse stays as VID_ActivateApp and VID_SetMode left it, unless mousehud
    // is on.
    if (modestate == MODE_FULLSCREEN && mousehud.value == 0)
        return;
    if (windowed_mouse.value == 0) {
        // The flag makes the release happen once, when the variable goes to zero, and not on each
        // frame after that.
        if (windowed_mouse_active) {
            FreeMouse();
            windowed_mouse_active = 0;
        }
        return;
    }
    windowed_mouse_active = 1;
    // Takes the mouse only while the program is active, so another program does not lose it.
    if (key_dest == KEYDEST_GAME && !input_mouse_grabbed && mousehud.value != 0 && vid_app_active) {
        CaptureMouse();
    } else if (input_mouse_grabbed && key_dest != KEYDEST_GAME) {
        FreeMouse();
    }
}

// Takes things down in the reverse order of start-up: the context before the window, and the
// window before the window system. A second call returns at once.
void VID_Teardown()
{
    if (!vid_initialized)
        return;
    vid_can_switch_away = 0;
    Plat_SetWindowWait(nullptr);
    vid_gl_context = 0;
    // The context is released from this thread before it is deleted.
    Plat_GLMakeCurrent(false);
    Plat_GLDeleteContext();
    // Closing a full-screen window gives the desktop its own mode back.
    Plat_WindowClose();
    Plat_WindowShutdown();
    // Reset before the call below, so that the deactivation stops the sound and clears the active
    // flags but does not touch the mouse or the closed window.
    modestate = MODE_UNINITIALISED;
    VID_ActivateApp(0, 0);
    vid_initialized = 0;
}

// Unlike FreeMouse this does not call the hook that shows the cursor.
void VID_ReleaseMouse()
{
    CallUp(render_hooks.release_mouse);
}
