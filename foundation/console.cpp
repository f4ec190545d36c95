// Console: the text ring, printing, the -condebug log, the console commands and the drawing
// of the console, the notify lines and the edit line; and the dedicated console's screen
// picture (see console.h).
#include "foundation/console.h"

#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/hooks.h"
#include "foundation/host.h"
#include "foundation/sys.h"
#include "foundation/zone.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

// Takes formatted text from the print functions, sends it to the terminal, and passes it on to the
// log and to a ring of fixed-width rows when their conditions hold. The ring is one flat block: an
// ever-growing line number names a row and is wrapped only when the row is addressed.
// Console_Setup has to run before text can enter the ring; Console_Reflow gives the ring its
// shape, Console_AddText fills it, and the draw functions read it back each time they are called.
// Colour markup stays in the ring as plain characters and is interpreted only at drawing time.
// Separately, a character grid behind its own mutex models a terminal screen and shares no state
// with the ring.
KeyDestination key_dest = KEYDEST_GAME;
int scr_suspend_updates = 0;
int console_ready;
// -1 means that no width has been set yet. Console_Reflow relies on this to lay out a blank ring
// instead of carrying old rows over.
int console_linewidth = -1;
int console_lines;
// A running line number, not a row index: it goes on past console_lines, and RowText wraps it.
// Code that indexes console_text must go through RowText.
int console_current;
int console_scrollback;
int console_visible_height;
int console_notify_height;
int chat_team;
ConsoleVar con_notifytime = {"con_notifytime", "3"};
char* console_text;

namespace {

// Formatted text of the main and developer prints, and of the no-redraw print, terminator
// included. Longer text is cut.
constexpr int CONSOLE_PRINT_BUFFER = 16384;
constexpr int CONSOLE_NOREDRAW_BUFFER = 1024;
// The system layer's terminal print formats into 1024 bytes: longer text goes in pieces.
constexpr int TERMINAL_PIECE = 1000;
// Cursor blinks per second.
constexpr int CURSOR_BLINK_RATE = 4;
// Edit-line cursor characters: overwrite and insert mode.
constexpr int CURSOR_OVERWRITE = 11;
constexpr int CURSOR_INSERT = 11 + 130;
// Chat-line cursor characters of the two blink phases.
constexpr int CHAT_CURSOR_EVEN = 10;
constexpr int CHAT_CURSOR_ODD = 11;
// Lines of the scroll-back marker row: every this many columns shows '^'.
constexpr int SCROLL_MARK_STEP = 4;
// Markup lengths: "&f" with three digits and two more characters; "&r" with one more.
constexpr int MARKUP_COLOUR_LENGTH = 7;
constexpr int MARKUP_WHITE_LENGTH = 3;

int console_x;           // write column
bool carriage_return;    // a '\r' is pending: the next text overwrites the row
// host_clock time at which a recent line was begun, indexed by NotifySlot of its line number. 0
// marks a slot with nothing to show.
float notify_times[CONSOLE_NUM_NOTIFY];
int debug_logging;       // -condebug
FILE* debug_log;         // "brasmund.debug.log", kept open until shutdown

int Row(int line)
{
    return ((line % console_lines) + console_lines) % console_lines;
}

char* RowText(int line)
{
    // The row has no terminator, so readers must stop after console_linewidth characters. The
    // pointer no longer fits the row after a reflow.
    return console_text + Row(line) * console_linewidth;
}

int NotifySlot(int line)
{
    return ((line % CONSOLE_NUM_NOTIFY) + CONSOLE_NUM_NOTIFY) % CONSOLE_NUM_NOTIFY;
}

int BlinkPhase()
{
    // The phase flips every quarter of a second, so a full cycle takes half a second: at 1.3 s,
    // 5.2 is cut to 5 and the phase is 1.
    return int(host_clock * CURSOR_BLINK_RATE) & 1;
}

// The 2-D drawing, through the engine's hooks: nothing is drawn before they are set.
void DrawGlyph(int x, int y, int character)
{
    if (host_hooks.draw_glyph)
        host_hooks.draw_glyph(x, y, character);
}

void DrawColour(float red, float green, float blue, float alpha)
{
    if (host_hooks.draw_colour)
        host_hooks.draw_colour(red, green, blue, alpha);
}

void DrawModulate(int modulate)
{
    if (host_hooks.draw_modulate)
        host_hooks.draw_modulate(modulate);
}

bool HasLocalClient()
{
    return host_hooks.has_local_client && host_hooks.has_local_client();
}

bool ClientConnected()
{
    return host_hooks.client_connected && host_hooks.client_connected();
}

// Builds "<game path>/<name>", or reports and refuses a path that does not fit.
bool GamePath(char* out, int size, const char* name)
{
    int needed = snprintf(out, size_t(size), "%s/%s", com_game_path, name);
    // snprintf returns the length it needed without the terminator, so a result equal to size has
    // already lost a character. On failure out becomes an empty string, and callers must test the
    // result before opening anything.
    if (needed < 0 || needed >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

void DrawRow(const char* row, int y)
{
    // One glyph per character is the most a row can produce, because markup only reduces the
    // count.
    std::vector<ConsoleGlyph> glyphs(size_t(console_linewidth > 0 ? console_linewidth : 1));
    int count = Console_LayoutRow(row, console_linewidth, glyphs.data());
    for (int i = 0; i < count; i++) {
        const ConsoleGlyph& glyph = glyphs[size_t(i)];
        DrawColour(glyph.red, glyph.green, glyph.blue, 1);
        // The added 1 leaves an empty cell of 8 pixels at the left edge, which is also why the
        // line width is two cells less than the screen.
        DrawGlyph(8 * (glyph.column + 1), y, glyph.character);
    }
    // The drawing colour is state that outlives the row, so it goes back to white here; otherwise
    // the last markup colour would tint the next glyphs drawn.
    DrawColour(1, 1, 1, 1);
}

void PrintToTerminal(const char* text)
{
    size_t length = strlen(text);
    for (size_t done = 0; done < length; done += TERMINAL_PIECE) {
        int piece = int(length - done < size_t(TERMINAL_PIECE) ? length - done : size_t(TERMINAL_PIECE));
        // The text is passed as an argument and not as the format, so a '%' in it is printed as it
        // stands. The precision ends each piece, as the text has no terminator there: 2500
        // characters go out as 1000, 1000 and 500.
        SysWin_StdoutPrintf("%.*s", piece, text + done);
    }
}

void PrintFormatted(const char* text)
{
    // On a dedicated server the terminal print also feeds the screen picture.
    PrintToTerminal(text);
    if (debug_logging) {
        char path[MAX_OSPATH];
        if (GamePath(path, sizeof path, "kconsole.log"))
            Console_AppendLogFile(path, "%s", text);
    }
    // console_ready is set only at the end of Console_Setup and cleared by Console_Shutdown, so
    // prints outside that span skip the ring. Without a local client the ring is skipped as well.
    if (console_ready && HasLocalClient())
        Console_AddText(text);
}

// --- The dedicated console's screen picture. Written by the main thread's prints, read and
// resized by the host-program link's thread; screen_lock is what the system console's own
// serialisation was.
std::mutex screen_lock;
// Row-major cells without terminators: the cell of a row and column is at row * 80 + column, and
// the starting size is 25 * 80 = 2000. This vector and the three cursor and size variables below
// may be touched only while screen_lock is held.
std::vector<char> screen_cells(size_t(CONSOLE_SCREEN_COLUMNS) * CONSOLE_SCREEN_DEFAULT_LINES, ' ');
int screen_lines = CONSOLE_SCREEN_DEFAULT_LINES;
int screen_row;
int screen_column;

// The caller must already hold screen_lock; std::mutex is not recursive, so locking again here
// would be an error. At the bottom the cursor stays on the last row and the contents move up: with
// 25 rows, rows 1 to 24 become 0 to 23 and row 24 is blanked.
void ScreenNextRow()
{
    screen_column = 0;
    if (++screen_row < screen_lines)
        return;
    screen_row = screen_lines - 1;
    memmove(screen_cells.data(), screen_cells.data() + CONSOLE_SCREEN_COLUMNS,
            size_t(screen_lines - 1) * CONSOLE_SCREEN_COLUMNS);
    memset(screen_cells.data() + size_t(screen_lines - 1) * CONSOLE_SCREEN_COLUMNS, ' ',
           CONSOLE_SCREEN_COLUMNS);
}

} // namespace

// --- Printing ------------------------------------------------------------------------------

void Console_Printf(const char* fmt, ...)
{
    char text[CONSOLE_PRINT_BUFFER];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    PrintFormatted(text);
}

void Console_DevPrintf(const char* fmt, ...)
{
    // Tested before formatting, so a silent developer print costs no work on the text buffer.
    if (!developer.value)
        return;
    char text[CONSOLE_PRINT_BUFFER];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    PrintFormatted(text);
}

void Console_PrintfNoRedraw(const char* fmt, ...)
{
    char text[CONSOLE_NOREDRAW_BUFFER];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // The earlier value is saved and put back instead of writing 0, so a caller that had already
    // suspended updates finds them still suspended.
    int suspended = scr_suspend_updates;
    scr_suspend_updates = 1;
    PrintFormatted(text);
    scr_suspend_updates = suspended;
}

void Console_AppendLogFile(const char* path, const char* fmt, ...)
{
    char text[CONSOLE_PRINT_BUFFER];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // Opened and closed for every print, so that the log is complete even after a crash.
    FILE* file = fopen(path, "a");
    // A failed open is passed over without a message: when the call comes from PrintFormatted,
    // printing one would lead straight back into this function.
    if (!file)
        return;
    fputs(text, file);
    fclose(file);
}

void Console_OpenDebugLog()
{
    char path[MAX_OSPATH];
    if (!GamePath(path, sizeof path, "brasmund.debug.log"))
        return;
    debug_log = fopen(path, "w");
}

void Console_CloseDebugLog()
{
    if (debug_log)
        fclose(debug_log);
    debug_log = nullptr;
}

// --- The ring ------------------------------------------------------------------------------

void Console_NewLine()
{
    if (console_scrollback)
        console_scrollback++;
    console_x = 0;
    console_current++;
    // The row being entered may still hold the oldest text of the ring, so it is blanked before
    // anything is written to it.
    memset(RowText(console_current), ' ', size_t(console_linewidth));
}

void Console_AddText(const char* text)
{
    if (!console_text)
        return;
    int mask = 0;
    // The leading byte is a control code and is not stored. Both codes set the high bit of every
    // character stored by this call; 1 also plays the talk sound.
    if (text[0] == 1) {
        if (host_hooks.play_local_sound)
            host_hooks.play_local_sound("misc/talk.wav");
        mask = 128;
        text++;
    } else if (text[0] == 2) {
        mask = 128;
        text++;
    }
    bool word_start = true;
    for (; *text; text++) {
        // A word shorter than a row moves to the next row when it does not fit in this one;
        // a longer word is broken at the row's end. Bytes of 128 and above end a word. Only
        // a word's first character measures it, so the rest of a broken word stays put.
        bool word_char = static_cast<signed char>(*text) > ' ';
        // With rows of 78 and the column at 75, a five-letter word would end at 80, so the column
        // goes to 0 and the word starts a fresh row. The count stops at the row width, so a word
        // that reaches it is recognised as too long to move and is split where the row ends.
        if (word_start && word_char) {
            int word = 0;
            while (word < console_linewidth && static_cast<signed char>(text[word]) > ' ')
                word++;
            if (word != console_linewidth && console_x + word > console_linewidth)
                console_x = 0;
        }
        word_start = !word_char;

        // Stepping back one line cancels the increment in Console_NewLine just below, so the same
        // row is blanked and written again. The flag survives between calls, which lets a later
        // print replace the row.
        if (carriage_return) {
            console_current--;
            carriage_return = false;
        }
        // Rows are opened lazily: '\n' only sets the column to 0, and the row appears when the
        // next character arrives. Text ending in '\n' therefore leaves no empty row at the bottom.
        if (console_x == 0) {
            Console_NewLine();
            notify_times[NotifySlot(console_current)] = float(host_clock);
        }
        char c = *text;
        if (c == '\n') {
            console_x = 0;
        } else if (c == '\r') {
            console_x = 0;
            carriage_return = true;
        } else {
            RowText(console_current)[console_x] = char(c | mask);
            // A full row also just resets the column. A '\n' directly after the last column then
            // opens a row of its own, which stays blank.
            if (++console_x >= console_linewidth)
                console_x = 0;
        }
    }
}

void Console_Reflow()
{
    if (!console_text)
        return;
    const int screen_width = host_hooks.screen_width ? host_hooks.screen_width() : 0;
    int width = screen_width / 8 - 2;
    // 24 pixels is the smallest width that gives a usable row, 24 / 8 - 2 = 1. Anything less would
    // give 0 or below, and the division that computes console_lines needs a positive width.
    bool no_video = screen_width < 24;
    if (no_video)
        width = CONSOLE_DEFAULT_WIDTH;
    if (width == console_linewidth)
        return;
    // Nothing to keep while the width is still unknown (before the first reflow).
    if (no_video || console_linewidth < 1) {
        console_linewidth = width;
        console_lines = CONSOLE_TEXT_SIZE / width;
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
    } else {
        // A copy is needed because the old and new rows overlap in the same block at different
        // offsets.
        std::vector<char> old(console_text, console_text + CONSOLE_TEXT_SIZE);
        int old_width = console_linewidth;
        int old_lines = console_lines;
        int old_current = console_current;
        console_linewidth = width;
        console_lines = CONSOLE_TEXT_SIZE / width;
        // Rows are cut or padded, not wrapped again. Going from 640 to 320 pixels changes 78
        // columns by 840 rows into 38 by 1724: all 840 rows are kept, but only their first 38
        // characters.
        int rows = old_lines < console_lines ? old_lines : console_lines;
        int columns = old_width < width ? old_width : width;
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
        for (int i = 0; i < rows; i++) {
            // Copies from the newest row backwards, placing it in the last row of the new layout.
            // That is why console_current becomes console_lines - 1 below.
            int old_row = ((old_current - i) % old_lines + old_lines) % old_lines;
            memcpy(console_text + (console_lines - 1 - i) * width, old.data() + old_row * old_width,
                   size_t(columns));
        }
        // The times are filed by line number, and the lines have just been renumbered, so the old
        // times would belong to the wrong rows.
        Console_ResetNotify();
    }
    console_scrollback = 0;
    console_current = console_lines - 1;
}

void Console_ResetNotify()
{
    for (float& time : notify_times)
        time = 0;
}

void Console_Setup()
{
    if (Args_Find("-condebug")) {
        debug_logging = 1;
        Console_OpenDebugLog();
    }
    console_text = static_cast<char*>(Hunk_AllocName(CONSOLE_TEXT_SIZE, "context"));
    memset(console_text, ' ', CONSOLE_TEXT_SIZE);
    // Makes the reflow below see a changed width and take its blank-ring branch.
    console_linewidth = -1;
    Console_Reflow();
    Console_Printf("Console initialized.\n");

    Cvar_RegisterVariable(&con_notifytime);
    Cmd_AddCommand("toggleconsole", Console_Toggle_f);
    Cmd_AddCommand("messagemode", Console_Chat_f);
    Cmd_AddCommand("messagemode2", Console_TeamChat_f);
    Cmd_AddCommand("messagemode3", Console_ChatConsole_f);
    Cmd_AddCommand("clear", Console_Wipe_f);
    Cmd_AddCommand("condump", Console_Dump_f);
    console_ready = 1;
}

void Console_Shutdown()
{
    Console_CloseDebugLog();
    debug_logging = 0;
    console_ready = 0;
    console_text = nullptr;
    console_linewidth = -1;
    console_lines = 0;
    console_current = 0;
    console_scrollback = 0;
    console_visible_height = 0;
    console_notify_height = 0;
    chat_team = 0;
    console_x = 0;
    carriage_return = false;
    Console_ResetNotify();
    // Taken because another thread may be reading the picture. It is held to the end of the
    // function, so nothing after this point may print through Console_ScreenWrite.
    std::lock_guard<std::mutex> hold(screen_lock);
    screen_cells.assign(size_t(CONSOLE_SCREEN_COLUMNS) * CONSOLE_SCREEN_DEFAULT_LINES, ' ');
    screen_lines = CONSOLE_SCREEN_DEFAULT_LINES;
    screen_row = 0;
    screen_column = 0;
}

// --- Drawing -------------------------------------------------------------------------------

int Console_LayoutRow(const char* row, int width, ConsoleGlyph* out)
{
    float red = 1, green = 1, blue = 1;
    int count = 0;
    int column = 0;
    for (int i = 0; i < width;) {
        // i walks the stored characters and column the drawn ones, so markup moves only i.
        // "&f900xxHi" yields two glyphs, H and i, in columns 0 and 1, both pure red. Characters
        // stored with the high bit set do not match '&', so markup in coloured text is drawn
        // literally.
        if (row[i] == '&' && i + 1 < width && row[i + 1] == 'f') {
            // Markup cut by the row's end is dropped with the rest of the row.
            if (i + MARKUP_COLOUR_LENGTH > width)
                break;
            float* channels[3] = {&red, &green, &blue};
            for (int k = 0; k < 3; k++) {
                // '0' gives 0, '4' about 0.44 and '9' gives 1. Characters that are not digits are
                // clamped to the same range, so a space counts as 0 and a letter as 1.
                float ninths = float(row[i + 2 + k] - '0') / 9.0f;
                *channels[k] = ninths < 0 ? 0 : (ninths > 1 ? 1 : ninths);
            }
            i += MARKUP_COLOUR_LENGTH;
            continue;
        }
        if (row[i] == '&' && i + 1 < width && row[i + 1] == 'r') {
            red = green = blue = 1;
            // This may step one past width when the markup sits in the last two columns; the loop
            // condition then ends the row without reading further.
            i += MARKUP_WHITE_LENGTH;
            continue;
        }
        // The cast keeps codes of 128 and above positive where char is signed.
        out[count++] = {column++, static_cast<unsigned char>(row[i]), red, green, blue};
        i++;
    }
    return count;
}

void Console_Draw(int height, int draw_edit_line)
{
    if (height <= 0 || !console_text)
        return;
    if (host_hooks.draw_console_backdrop)
        host_hooks.draw_console_backdrop(height);
    // Must be set before Console_DrawEditLine runs, which places its line from this value.
    console_visible_height = height;
    DrawModulate(1);

    // The bottom 16 pixels are kept for the edit line. A height of 100 gives 10 rows starting at y
    // = 4, the last ending at 84, exactly where the edit line begins. Below 24 pixels no row is
    // drawn.
    int rows = (height - 16) / 8;
    int y = height % 8;
    for (int i = console_current - rows + 1; i <= console_current; i++, y += 8) {
        if (console_scrollback && i >= console_current - 1) {
            // The scroll-back marker takes the last row position; the row above stays empty.
            if (i == console_current)
                for (int x = 0; x < console_linewidth; x += SCROLL_MARK_STEP)
                    DrawGlyph(8 * (x + 1), y, '^');
            continue;
        }
        int line = i - console_scrollback;
        if (line < 0)
            line = 0;
        DrawRow(RowText(line), y);
    }
    if (draw_edit_line)
        Console_DrawEditLine();
    DrawColour(1, 1, 1, 1);
    DrawModulate(0);
}

void Console_DrawEditLine()
{
    const bool fullscreen = host_hooks.console_fullscreen && host_hooks.console_fullscreen();
    if (key_dest != KEYDEST_CONSOLE && !fullscreen)
        return;
    if (!console_text || console_linewidth <= 0 || !host_hooks.edit_line)
        return;
    int cursor = 0;
    int insert = 0;
    const char* line = host_hooks.edit_line(&cursor, &insert);
    // A private copy, because the cursor character is written into it. Padding with spaces lets
    // the cursor stand beyond the end of the typed text.
    char text[CONSOLE_EDIT_LINE_SIZE + 1];
    size_t length = strnlen(line, CONSOLE_EDIT_LINE_SIZE);
    memcpy(text, line, length);
    memset(text + length, ' ', CONSOLE_EDIT_LINE_SIZE - length);
    text[CONSOLE_EDIT_LINE_SIZE] = 0;

    if (cursor < 0)
        cursor = 0;
    if (cursor >= CONSOLE_EDIT_LINE_SIZE)
        cursor = CONSOLE_EDIT_LINE_SIZE - 1;
    if (BlinkPhase())
        text[cursor] = char(insert ? CURSOR_INSERT : CURSOR_OVERWRITE);

    // Scrolls sideways just enough to keep the cursor in the last column: with 78 columns and the
    // cursor at 100, drawing starts at character 23.
    int start = cursor >= console_linewidth ? cursor - console_linewidth + 1 : 0;
    int y = console_visible_height - 16;
    for (int i = 0; i < console_linewidth && start + i < CONSOLE_EDIT_LINE_SIZE; i++)
        DrawGlyph(8 * (i + 1), y, static_cast<unsigned char>(text[start + i]));
}

void Console_DrawNotify()
{
    if (!console_text)
        return;
    int y = 0;
    DrawModulate(1);
    for (int i = console_current - CONSOLE_NUM_NOTIFY + 1; i <= console_current; i++) {
        if (i < 0)
            continue;
        float time = notify_times[NotifySlot(i)];
        // y advances only for rows that are drawn, so the remaining lines close up as older ones
        // expire.
        if (time == 0 || host_clock - time > con_notifytime.value)
            continue;
        DrawRow(RowText(i), y);
        y += 8;
    }
    DrawModulate(0);

    if (key_dest == KEYDEST_CHAT || key_dest == KEYDEST_CHAT_CONSOLE) {
        const char* prompt = key_dest == KEYDEST_CHAT_CONSOLE ? "] " : (chat_team ? "say_team:" : "say:");
        int x = 0;
        for (; prompt[x]; x++)
            DrawGlyph(8 * (x + 1), y, static_cast<unsigned char>(prompt[x]));
        x++;  // one empty cell after the prompt
        const char* chat = host_hooks.chat_line ? host_hooks.chat_line() : "";
        size_t length = strnlen(chat, CONSOLE_CHAT_LINE_SIZE);
        for (size_t i = 0; i < length; i++, x++)
            DrawGlyph(8 * (x + 1), y, static_cast<unsigned char>(chat[i]));
        DrawGlyph(8 * (x + 1), y, BlinkPhase() ? CHAT_CURSOR_ODD : CHAT_CURSOR_EVEN);
        y += 8;
    }
    // The height is only raised here, never lowered, so it keeps the largest extent drawn until
    // something else resets it.
    if (y > console_notify_height)
        console_notify_height = y;
}

// --- Commands ------------------------------------------------------------------------------

void Console_Toggle_f()
{
    // The video driver may forbid the toggle; without one it is allowed, as at start-up.
    if (host_hooks.console_toggle_allowed && !host_hooks.console_toggle_allowed())
        return;
    // Opening works from any other destination, including chat and the menu. Closing returns to
    // the game only with a connected client; otherwise the main menu hook is called, and key_dest
    // is not changed here.
    if (key_dest != KEYDEST_CONSOLE) {
        key_dest = KEYDEST_CONSOLE;
    } else if (ClientConnected()) {
        key_dest = KEYDEST_GAME;
        if (host_hooks.clear_edit_line)
            host_hooks.clear_edit_line();
    } else if (host_hooks.open_main_menu) {
        host_hooks.open_main_menu();
    }
    if (host_hooks.hide_loading_plaque)
        host_hooks.hide_loading_plaque();
    // Lines already seen in the console would otherwise still be young enough to show up as notify
    // lines after it closes.
    Console_ResetNotify();
}

void Console_Chat_f()
{
    key_dest = KEYDEST_CHAT;
    chat_team = 0;
}

void Console_TeamChat_f()
{
    key_dest = KEYDEST_CHAT;
    chat_team = 1;
}

void Console_ChatConsole_f()
{
    key_dest = KEYDEST_CHAT_CONSOLE;
    // The prompt test in Console_DrawNotify looks at the key destination first, so "] " is shown
    // in this mode whatever chat_team holds.
    chat_team = 1;
}

void Console_Wipe_f()
{
    // Only the characters go: the current line, write column, scroll offset and notify times stay,
    // so the next print continues from the same position.
    if (console_text)
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
}

void Console_Dump_f()
{
    char path[MAX_OSPATH];
    if (!console_text || !GamePath(path, sizeof path, "condump.txt")) {
        Console_Printf("ERROR: couldn't open file.\n");
        return;
    }
    COM_MakeDirs(path);
    FILE* file = fopen(path, "w");
    if (!file) {
        Console_Printf("ERROR: couldn't open file.\n");
        return;
    }
    // The oldest line still in the ring. It can be negative while fewer lines than rows have been
    // written, which RowText wraps. The loop below skips the blank rows at the start, so the file
    // begins with the first row that has text.
    int line = console_current - console_lines + 1;
    for (; line <= console_current; line++) {
        const char* row = RowText(line);
        bool blank = true;
        for (int x = 0; x < console_linewidth && blank; x++)
            blank = row[x] == ' ';
        if (!blank)
            break;
    }
    std::vector<char> buffer(size_t(console_linewidth) + 1);
    for (; line <= console_current; line++) {
        memcpy(buffer.data(), RowText(line), size_t(console_linewidth));
        int length = console_linewidth;
        while (length > 0 && buffer[size_t(length - 1)] == ' ')
            length--;
        // Clears the high bit that Console_AddText sets for coloured text, turning 193 back into
        // 'A' (65). This happens in the copy, so the ring keeps its colours.
        for (int x = 0; x < length; x++)
            buffer[size_t(x)] = char(buffer[size_t(x)] & 0x7f);
        fwrite(buffer.data(), 1, size_t(length), file);
        fputc('\n', file);
    }
    fclose(file);
    Console_Printf("Dumped console text to %s.\n", path);
}

// --- The dedicated console's screen picture -------------------------------------------------

void Console_ScreenWrite(const char* text)
{
    std::lock_guard<std::mutex> hold(screen_lock);
    for (; *text; text++) {
        char c = *text;
        if (c == '\n') {
            ScreenNextRow();
        } else if (c == '\r') {
            screen_column = 0;
        } else if (c == '\b') {
            // Moves the cursor without erasing the cell, and stops at column 0 instead of going
            // back to the previous row.
            if (screen_column > 0)
                screen_column--;
        } else {
            screen_cells[size_t(screen_row) * CONSOLE_SCREEN_COLUMNS + size_t(screen_column)] = c;
            if (++screen_column >= CONSOLE_SCREEN_COLUMNS)
                ScreenNextRow();
        }
    }
}

int Console_ScreenCopyRows(int first, int last, char* out)
{
    std::lock_guard<std::mutex> hold(screen_lock);
    // A range that is partly outside is refused as a whole, and out is left untouched. The test
    // runs under the lock, so the row count cannot change before the copy.
    if (first < 0 || last < first || last >= screen_lines)
        return 0;
    memcpy(out, screen_cells.data() + size_t(first) * CONSOLE_SCREEN_COLUMNS,
           size_t(last - first + 1) * CONSOLE_SCREEN_COLUMNS);
    return 1;
}

int Console_ScreenLineCount()
{
    std::lock_guard<std::mutex> hold(screen_lock);
    // The count may be out of date once the lock is released, so a reader must still check the
    // result of Console_ScreenCopyRows.
    return screen_lines;
}

int Console_ScreenSetLines(int lines, int max_lines)
{
    // Clamping comes first, so a max_lines below 1 also ends in the return of 0, with the picture
    // unchanged.
    if (lines > max_lines)
        lines = max_lines;
    if (lines < 1)
        return 0;
    std::lock_guard<std::mutex> hold(screen_lock);
    // As a console buffer does: rows below the new height are dropped, new rows are blank.
    screen_cells.resize(size_t(lines) * CONSOLE_SCREEN_COLUMNS, ' ');
    screen_lines = lines;
    // Keeps the write row inside the resized grid; ScreenNextRow and Console_ScreenWrite index the
    // cells without checking it.
    if (screen_row >= lines)
        screen_row = lines - 1;
    return lines;
}
