// Console: the engine's text output and its in-game text window.
// Every print goes to the dedicated server's terminal, to the -condebug log and, once the
// console is set up on a client, into the text ring from which the drop-down console and
// the notify lines are drawn. A dedicated server also keeps an 80-column picture of its
// terminal's screen, which the host-program link reads back.
// Owns `key_dest` and `scr_suspend_updates`, which every layer reads.
// Depends on: the system layer (terminal print), the file system (`com_game_path`), commands
// and cvars; the 2-D drawing, the key layer's lines and the client state through host_hooks.
#pragma once

#include <cstdint>

struct ConsoleVar;

// Bytes of the text ring; rows of the line width are carved from it.
constexpr int CONSOLE_TEXT_SIZE = 65535;
// Line width before the video is set up.
constexpr int CONSOLE_DEFAULT_WIDTH = 78;
// Rows whose print time is kept for the notify lines.
constexpr int CONSOLE_NUM_NOTIFY = 8;
// Columns of the dedicated console's screen.
constexpr int CONSOLE_SCREEN_COLUMNS = 80;
// Rows of the dedicated console's screen at start-up.
constexpr int CONSOLE_SCREEN_DEFAULT_LINES = 25;
// Bytes of the key layer's console edit line and of its chat line, which the console draws.
constexpr int CONSOLE_EDIT_LINE_SIZE = 256;
constexpr int CONSOLE_CHAT_LINE_SIZE = 256;

// Where typed keys go. The key layer routes every event by it; the console's toggle and chat
// commands, the menus and the host set it; the server and the screen read it (a single
// player's world stands still while the keys are away from the game).
enum KeyDestination {
    KEYDEST_GAME = 0,
    KEYDEST_CONSOLE = 1,
    KEYDEST_CHAT = 2,
    KEYDEST_MENU = 3,
    KEYDEST_CHAT_CONSOLE = 4,  // keys go to the chat line and then to the console line
};
extern KeyDestination key_dest;

// Set while the screen must not be redrawn (prints that ask so, scripts being run, a video
// mode change, the shutdown); the screen layer skips its update meanwhile.
extern int scr_suspend_updates;

extern int console_ready;
// Characters per row, rows in the ring, the row being written and the rows scrolled back.
extern int console_linewidth;
extern int console_lines;
extern int console_current;
extern int console_scrollback;
// Visible console height and notify height in pixels, for the screen layer.
extern int console_visible_height;
extern int console_notify_height;
// 1 when the chat line sends "say_team", 0 for "say".
extern int chat_team;
extern ConsoleVar con_notifytime;
// The ring: console_lines rows of console_linewidth characters.
extern char* console_text;

// The main print; the formatted text holds up to 16383 characters (longer text is cut).
void Console_Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// As Console_Printf, only while `developer` is non-zero.
void Console_DevPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints (1023 characters at most) with screen updates suspended for the duration.
void Console_PrintfNoRedraw(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Puts text into the ring (word wrap, '\r' overwrite, a leading 1 or 2 for coloured text).
void Console_AddText(const char* text);
// Starts a new row.
void Console_NewLine();
// Start-up: the ring, the cvar, the commands; text enters the ring only afterwards.
void Console_Setup();
// Closes the debug log and returns the ring, the notify times and the screen picture to their
// state before start-up (the ring lived in the memory block and is forgotten).
void Console_Shutdown();
// Adapts the ring to a changed line width (the 2-D screen width / 8 - 2).
void Console_Reflow();
void Console_ResetNotify();
void Console_Draw(int height, int draw_edit_line);
void Console_DrawNotify();
void Console_DrawEditLine();
void Console_OpenDebugLog();
void Console_CloseDebugLog();
// Formats and appends the text to a file, opening and closing it each time.
void Console_AppendLogFile(const char* path, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// One glyph of a drawn row: its screen column, character code and colour.
struct ConsoleGlyph {
    int column;
    int character;
    float red, green, blue;
};
// Lays out one row of width characters with its colour markup ("&f" and three digits in
// ninths and two more characters set the colour; "&r" and one more restore white; neither
// takes a column). The row starts white; markup never reads past the row's end. Returns the
// number of glyphs written to out, which has room for width.
int Console_LayoutRow(const char* row, int width, ConsoleGlyph* out);

void Console_Toggle_f();
void Console_Chat_f();
void Console_TeamChat_f();
void Console_ChatConsole_f();
void Console_Wipe_f();
void Console_Dump_f();

// The dedicated console's screen picture (80 columns). Every print of a dedicated server is
// written to it as a terminal would show it ('\n', '\r', '\b', wrap at 80, scroll at the
// bottom); the system layer writes its echo of typed text here too. The host-program link
// reads it from its own thread: these three take the picture's own lock, the one place two
// threads meet, standing in for the serialisation the system console does.
void Console_ScreenWrite(const char* text);
// Copies rows first..last (80 characters each, no terminator) into out, which holds at
// least (last - first + 1) * 80 bytes; 0 when the rows lie outside the screen.
int Console_ScreenCopyRows(int first, int last, char* out);
int Console_ScreenLineCount();
// Sets the number of rows (1..max_lines after clamping); returns the number set.
int Console_ScreenSetLines(int lines, int max_lines);
