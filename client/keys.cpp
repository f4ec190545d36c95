// Keys, bindings and console line editing (see keys.h).
// A key event updates the key state first, then goes to exactly one of: the key's binding,
// the console line, the chat line or the menus. Releases always reach the bindings, so a
// "+command" started before the console or a menu opened is still ended.
#include "client/keys.h"

#include "client/client_state.h"
#include "client/menu.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "platform/clipboard.h"
#include "render/gl_screen.h"
#include "render/vid_state.h"

#include <cstring>


char key_lines[KEY_EDIT_LINES][KEY_LINE_SIZE] = {{']'}};
int key_edit_line = 0;
int key_history_line = 0;
int key_linepos = 1;
int key_insert = 0;
char chat_buffer[CHAT_BUFFER_SIZE];

int key_down[KEY_COUNT];

static char* key_binding_table[KEY_COUNT];
static int key_repeats[KEY_COUNT];
static int key_is_console_key[KEY_COUNT];
static int key_is_menu_bound[KEY_COUNT];
static int key_shifted[KEY_COUNT];
static int key_shift_held;

// ---------------------------------------------------------------------------------------------
// Key names.

struct KeyName {
    const char* name;
    int number;
};

// Searched in this order, so where several names share a number the first one is the name
// that is shown and saved.
static const KeyName key_names[] = {
    {"TAB", K_TAB}, {"ENTER", K_ENTER}, {"ESCAPE", K_ESCAPE}, {"SPACE", K_SPACE},
    {"BACKSPACE", K_BACKSPACE}, {"UPARROW", K_UPARROW}, {"DOWNARROW", K_DOWNARROW},
    {"LEFTARROW", K_LEFTARROW}, {"RIGHTARROW", K_RIGHTARROW}, {"ALT", K_ALT}, {"CTRL", K_CTRL},
    {"SHIFT", K_SHIFT},
    {"F1", K_F1}, {"F2", K_F1 + 1}, {"F3", K_F1 + 2}, {"F4", K_F1 + 3}, {"F5", K_F1 + 4},
    {"F6", K_F1 + 5}, {"F7", K_F1 + 6}, {"F8", K_F1 + 7}, {"F9", K_F1 + 8}, {"F10", K_F1 + 9},
    {"F11", K_F1 + 10}, {"F12", K_F12},
    {"INS", K_INS}, {"DEL", K_DEL}, {"PGDN", K_PGDN}, {"PGUP", K_PGUP}, {"HOME", K_HOME},
    {"END", K_END},
    {"MOUSE1", K_MOUSE1}, {"MOUSE2", K_MOUSE2}, {"MOUSE3", K_MOUSE3},
    {"JOY1", K_JOY1}, {"JOY2", K_JOY1 + 1}, {"JOY3", K_JOY1 + 2}, {"JOY4", K_JOY4},
    {"AUX1", K_AUX1}, {"AUX2", K_AUX1 + 1}, {"AUX3", K_AUX1 + 2}, {"AUX4", K_AUX1 + 3},
    {"AUX5", K_AUX1 + 4}, {"AUX6", K_AUX1 + 5}, {"AUX7", K_AUX1 + 6}, {"AUX8", K_AUX1 + 7},
    {"AUX9", K_AUX1 + 8}, {"AUX10", K_AUX1 + 9}, {"AUX11", K_AUX1 + 10}, {"AUX12", K_AUX1 + 11},
    {"AUX13", K_AUX1 + 12}, {"AUX14", K_AUX1 + 13}, {"AUX15", K_AUX1 + 14},
    {"AUX16", K_AUX1 + 15}, {"AUX17", K_AUX1 + 16}, {"AUX18", K_AUX1 + 17},
    {"AUX19", K_AUX1 + 18}, {"AUX20", K_AUX1 + 19}, {"AUX21", K_AUX1 + 20},
    {"AUX22", K_AUX1 + 21}, {"AUX23", K_AUX1 + 22}, {"AUX24", K_AUX1 + 23},
    {"AUX25", K_AUX1 + 24}, {"AUX26", K_AUX1 + 25}, {"AUX27", K_AUX1 + 26},
    {"AUX28", K_AUX1 + 27}, {"AUX29", K_AUX1 + 28}, {"AUX30", K_AUX1 + 29},
    {"AUX31", K_AUX1 + 30}, {"AUX32", K_AUX32},
    {"NUMLOCK", K_NUMLOCK}, {"KP_NUMLCK", K_NUMLOCK}, {"KP_NUMLOCK", K_NUMLOCK},
    {"KP_SLASH", K_KP_SLASH}, {"KP_DIVIDE", K_KP_SLASH}, {"KP_STAR", K_KP_STAR},
    {"KP_MULTIPLY", K_KP_STAR}, {"KP_MINUS", K_KP_MINUS}, {"KP_HOME", K_KP_HOME},
    {"KP_7", K_KP_HOME}, {"KP_UPARROW", K_KP_UPARROW}, {"KP_8", K_KP_UPARROW},
    {"KP_PGUP", K_KP_PGUP}, {"KP_9", K_KP_PGUP}, {"KP_PLUS", K_KP_PLUS},
    {"KP_LEFTARROW", K_KP_LEFTARROW}, {"KP_4", K_KP_LEFTARROW}, {"KP_5", K_KP_5},
    {"KP_RIGHTARROW", K_KP_RIGHTARROW}, {"KP_6", K_KP_RIGHTARROW}, {"KP_END", K_KP_END},
    {"KP_1", K_KP_END}, {"KP_DOWNARROW", K_KP_DOWNARROW}, {"KP_2", K_KP_DOWNARROW},
    {"KP_PGDN", K_KP_PGDN}, {"KP_3", K_KP_PGDN}, {"KP_INS", K_KP_INS}, {"KP_0", K_KP_INS},
    {"KP_DEL", K_KP_DEL}, {"KP_DOT", K_KP_DEL}, {"KP_ENTER", K_KP_ENTER},
    {"PAUSE", K_PAUSE}, {"MWHEELUP", K_MWHEELUP}, {"MWHEELDOWN", K_MWHEELDOWN},
    {"SEMICOLON", ';'},
};
constexpr int KEY_NAME_COUNT = int(sizeof key_names / sizeof key_names[0]);
static_assert(KEY_NAME_COUNT == 104, "the key-name table has 104 entries");

static bool Keys_InRange(int key)
{
    return key >= 0 && key < KEY_COUNT;
}

int Keys_NumberOfName(const char* name)
{
    if (!name || !name[0])
        return -1;
    if (!name[1])
        return static_cast<unsigned char>(name[0]);
    for (const KeyName& entry : key_names)
        if (!COM_CompareNoCase(name, entry.name))
            return entry.number;
    return -1;
}

const char* Keys_NameOfKey(int key)
{
    // One text per printable key, so that a caller can hold two names at once.
    static char single[KEY_COUNT][2];
    if (key == -1)
        return "<KEY NOT FOUND>";
    if (key > 32 && key < 127) {
        single[key][0] = char(key);
        single[key][1] = 0;
        return single[key];
    }
    for (const KeyName& entry : key_names)
        if (entry.number == key)
            return entry.name;
    return "<UNKNOWN KEYNUM>";
}

// ---------------------------------------------------------------------------------------------
// Bindings.

void Keys_Bind(int key, const char* text)
{
    if (!Keys_InRange(key))
        return;
    if (key_binding_table[key]) {
        Z_Free(key_binding_table[key]);
        key_binding_table[key] = nullptr;
    }
    if (!text)
        text = "";
    const size_t length = strlen(text);
    char* copy = static_cast<char*>(Z_Malloc(int64_t(length) + 1));
    memcpy(copy, text, length + 1);
    key_binding_table[key] = copy;
}

const char* Keys_BindingOf(int key)
{
    return Keys_InRange(key) ? key_binding_table[key] : nullptr;
}

// A name that reads back as the same key from between double quotes: the tokenizer has no
// escapes, so the key named by a double quote cannot be written, and a number without a name
// would only give an error at every start.
static bool Keys_NameIsWritable(int key)
{
    const char* name = Keys_NameOfKey(key);
    return !strchr(name, '"') && Keys_NumberOfName(name) == key;
}

void Keys_SaveBindings(FILE* file)
{
    // A binding longer than a command line could not be read back whole either way.
    static char safe[CMD_LINE_SIZE];
    for (int key = 0; key < KEY_COUNT; key++) {
        const char* binding = key_binding_table[key];
        if (!binding || !binding[0] || !Keys_NameIsWritable(key))
            continue;
        // The same rule as the cvar lines: a '"' or a line break in the text would end the
        // token or the line and turn the rest into commands at the next start.
        Cmd_ScriptSafeCopy(safe, sizeof safe, binding);
        fprintf(file, "bind \"%s\" \"%s\"\n", Keys_NameOfKey(key), safe);
    }
}

void Keys_Bind_f()
{
    const int count = Cmd_ArgCount();
    if (count != 2 && count != 3) {
        Console_Printf("bind <key> [command] : attach a command to a key\n");
        return;
    }
    const int key = Keys_NumberOfName(Cmd_ArgAt(1));
    if (key == -1) {
        Console_Printf("\"%s\" isn't a valid key\n", Cmd_ArgAt(1));
        return;
    }
    if (count == 2) {
        const char* binding = key_binding_table[key];
        if (binding && binding[0])
            Console_Printf("\"%s\" = \"%s\"\n", Cmd_ArgAt(1), binding);
        else
            Console_Printf("\"%s\" is not bound\n", Cmd_ArgAt(1));
        return;
    }
    Keys_Bind(key, Cmd_ArgAt(2));
}

void Keys_Unbind_f()
{
    if (Cmd_ArgCount() != 2) {
        Console_Printf("unbind <key> : remove commands from a key\n");
        return;
    }
    const int key = Keys_NumberOfName(Cmd_ArgAt(1));
    if (key == -1) {
        Console_Printf("\"%s\" isn't a valid key\n", Cmd_ArgAt(1));
        return;
    }
    Keys_Bind(key, "");
}

void Keys_UnbindAll_f()
{
    for (int key = 0; key < KEY_COUNT; key++)
        if (key_binding_table[key])
            Keys_Bind(key, "");
}

// ---------------------------------------------------------------------------------------------
// The console line.

static char* Keys_EditLine()
{
    key_edit_line &= KEY_EDIT_LINES - 1;
    char* line = key_lines[key_edit_line];
    line[KEY_LINE_SIZE - 1] = 0;
    line[0] = ']';
    // Others set the line and the cursor too (the console toggle clears them): keep the
    // cursor on the line so that no edit below can reach past its end.
    const int length = int(strlen(line));
    if (key_linepos < 1)
        key_linepos = 1;
    if (key_linepos > length)
        key_linepos = length;
    return line;
}

static void Keys_Enter(char* line)
{
    Cbuf_AddText(line + 1);
    Cbuf_AddText("\n");
    Console_Printf("%s\n", line);
    key_edit_line = (key_edit_line + 1) & (KEY_EDIT_LINES - 1);
    key_history_line = key_edit_line;
    key_lines[key_edit_line][0] = ']';
    key_lines[key_edit_line][1] = 0;
    key_linepos = 1;
    if (client_conn.state == CONN_DISCONNECTED)
        SCR_RefreshScreen();
}

static void Keys_PrintMatches(int count, const char* one, const char* many, void (*list)(const char*),
                              const char* partial)
{
    if (count <= 0)
        return;
    if (count == 1)
        Console_Printf("%s", one);
    else
        Console_Printf(many, count);
    list(partial);
}

static void Keys_Complete(char* line)
{
    const char* partial = line + 1;
    const int commands = Cmd_CountPrefix(partial);
    const int cvars = Cvar_CountPrefix(partial);
    const int aliases = Cmd_CountAliasPrefix(partial);
    if (commands + cvars + aliases == 0)
        return;
    if (commands + cvars > 1) {
        // A rule across the console: its left end, 35 middle pieces, its right end.
        char rule[40];
        int n = 0;
        rule[n++] = '\n';
        rule[n++] = char(29);
        for (int i = 0; i < 35; i++)
            rule[n++] = char(30);
        rule[n++] = char(31);
        rule[n++] = '\n';
        rule[n] = 0;
        Console_Printf("%s", rule);
        Keys_PrintMatches(commands, "1 possible command:\n", "%i possible commands:\n", Cmd_ListPrefix, partial);
        Keys_PrintMatches(cvars, "1 possible variable:\n", "%i possible variables:\n", Cvar_ListPrefix, partial);
        Keys_PrintMatches(aliases, "1 possible alias:\n", "%i possible aliases:\n", Cmd_ListAliasPrefix, partial);
        return;
    }
    const char* completion = Cmd_MatchPrefix(partial);
    if (const char* cvar = Cvar_MatchPrefix(partial))
        completion = cvar;
    if (const char* alias = Cmd_MatchAliasPrefix(partial))
        completion = alias;
    if (!completion)
        return;
    // The names are copied before the line is written: they are not the line, but a long
    // name is cut to what the line holds.
    char completed[KEY_LINE_SIZE];
    snprintf(completed, sizeof completed, "]%s ", completion);
    memcpy(line, completed, sizeof completed);
    key_linepos = int(strlen(line));
}

static void Keys_Delete(char* line, int at)
{
    memmove(line + at, line + at + 1, strlen(line + at));
}

static void Keys_RightArrow(char* line)
{
    const int length = int(strlen(line));
    if (key_linepos < length) {
        key_linepos++;
        return;
    }
    if (key_linepos >= KEY_LINE_SIZE - 1)
        return;
    const char* previous = key_lines[(key_edit_line - 1) & (KEY_EDIT_LINES - 1)];
    if (int(strnlen(previous, KEY_LINE_SIZE)) <= key_linepos)
        return;
    line[key_linepos] = previous[key_linepos];
    key_linepos++;
    line[key_linepos] = 0;
}

static void Keys_CopyHistory(char* line)
{
    memcpy(line, key_lines[key_history_line], KEY_LINE_SIZE);
    line[KEY_LINE_SIZE - 1] = 0;
    line[0] = ']';
    key_linepos = int(strlen(line));
}

static void Keys_HistoryBack(char* line)
{
    key_history_line &= KEY_EDIT_LINES - 1;
    do {
        key_history_line = (key_history_line - 1) & (KEY_EDIT_LINES - 1);
    } while (key_history_line != key_edit_line && !key_lines[key_history_line][1]);
    // Reaching the edit line again wraps to the line after it, the oldest one kept; the ring
    // index wraps too, so the last edit line never reaches past the ring.
    if (key_history_line == key_edit_line)
        key_history_line = (key_edit_line + 1) & (KEY_EDIT_LINES - 1);
    Keys_CopyHistory(line);
}

static void Keys_HistoryForward(char* line)
{
    key_history_line &= KEY_EDIT_LINES - 1;
    if (key_history_line == key_edit_line)
        return;
    do {
        key_history_line = (key_history_line + 1) & (KEY_EDIT_LINES - 1);
    } while (key_history_line != key_edit_line && !key_lines[key_history_line][1]);
    if (key_history_line == key_edit_line) {
        line[0] = ']';
        key_linepos = 1;
        return;
    }
    Keys_CopyHistory(line);
}

static void Keys_Scroll(int key)
{
    const int top = console_lines - vid_info.height / 8 - 1;
    if (key == K_PGUP || key == K_MWHEELUP) {
        console_scrollback += KEY_SCROLL_UP_LINES;
        if (console_scrollback > top)
            console_scrollback = top;
    } else if (key == K_PGDN || key == K_MWHEELDOWN) {
        console_scrollback -= KEY_SCROLL_DOWN_LINES;
    } else if (key == K_HOME) {
        console_scrollback = top;
    } else {
        console_scrollback = 0;
    }
    // A ring shorter than the screen gives a negative top; the back-scroll never goes below
    // the newest row.
    if (console_scrollback < 0)
        console_scrollback = 0;
}

// Pastes the first line of the clipboard at the end of the edit line. Only printable text is
// taken: a line break would turn the rest of the clipboard into commands run with this line.
static void Keys_Paste(char* line)
{
    char text[KEY_LINE_SIZE];
    if (Clipboard_GetText(text, sizeof text) <= 0)
        return;
    int length = int(strlen(line));
    const int start = length;
    for (const char* p = text; *p && *p != '\n' && *p != '\r' && length < KEY_LINE_SIZE - 1; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127)
            continue;
        line[length++] = char(c);
    }
    line[length] = 0;
    key_linepos += length - start;
}

static void Keys_TypeCharacter(char* line, int key)
{
    if (key_linepos >= KEY_LINE_SIZE - 1)
        return;
    if (key_insert) {
        // A full line drops its last character to make room.
        int last = int(strlen(line));
        if (last >= KEY_LINE_SIZE - 1)
            last = KEY_LINE_SIZE - 2;
        for (int i = last; i > key_linepos; i--)
            line[i] = line[i - 1];
        line[last + 1] = 0;
    }
    const bool at_end = line[key_linepos] == 0;
    line[key_linepos] = char(key);
    key_linepos++;
    if (at_end)
        line[key_linepos] = 0;
}

void Keys_ConsoleLineKey(int key)
{
    char* line = Keys_EditLine();
    switch (key) {
    case K_ENTER:
        Keys_Enter(line);
        return;
    case K_TAB:
        Keys_Complete(line);
        return;
    case K_LEFTARROW:
        if (key_linepos > 1)
            key_linepos--;
        return;
    case K_BACKSPACE:
        if (key_linepos > 1) {
            Keys_Delete(line, key_linepos - 1);
            key_linepos--;
        }
        return;
    case K_DEL:
        if (key_linepos < int(strlen(line)))
            Keys_Delete(line, key_linepos);
        return;
    case K_RIGHTARROW:
        Keys_RightArrow(line);
        return;
    case K_INS:
        key_insert = !key_insert;
        return;
    case K_UPARROW:
        Keys_HistoryBack(line);
        return;
    case K_DOWNARROW:
        Keys_HistoryForward(line);
        return;
    case K_PGUP:
    case K_MWHEELUP:
    case K_PGDN:
    case K_MWHEELDOWN:
    case K_HOME:
    case K_END:
        Keys_Scroll(key);
        return;
    default:
        break;
    }
    if ((key == 'v' || key == 'V') && key_down[K_CTRL]) {
        Keys_Paste(line);
        return;
    }
    if (key >= 32 && key <= 126)
        Keys_TypeCharacter(line, key);
}

// ---------------------------------------------------------------------------------------------
// The chat line.

void Keys_ChatLineKey(int key)
{
    chat_buffer[CHAT_BUFFER_SIZE - 1] = 0;
    int length = int(strlen(chat_buffer));
    if (length > CHAT_MAX_LENGTH)
        length = CHAT_MAX_LENGTH;
    if (key == K_ENTER || key == K_ESCAPE) {
        if (key == K_ENTER) {
            // The text stands between double quotes: a '"' in it would end the quoted text
            // and the rest of the line would run as local commands.
            char safe[CHAT_BUFFER_SIZE];
            chat_buffer[length] = 0;
            Cmd_ScriptSafeCopy(safe, sizeof safe, chat_buffer);
            Cbuf_AddText(chat_team ? "say_team \"" : "say \"");
            Cbuf_AddText(safe);
            Cbuf_AddText("\"\n");
        }
        key_dest = KEYDEST_GAME;
        chat_buffer[0] = 0;
        return;
    }
    if (key == K_BACKSPACE) {
        if (length > 0)
            chat_buffer[length - 1] = 0;
        return;
    }
    if (key >= 32 && key <= 126 && length < CHAT_MAX_LENGTH) {
        chat_buffer[length] = char(key);
        chat_buffer[length + 1] = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Key events.

static void Keys_AddBinding(const char* binding, int key, bool release)
{
    char line[CMD_LINE_SIZE];
    if (release)
        snprintf(line, sizeof line, "-%s %i\n", binding + 1, key);
    else if (binding[0] == '+')
        snprintf(line, sizeof line, "%s %i\n", binding, key);
    else
        snprintf(line, sizeof line, "%s\n", binding);
    Cbuf_AddText(line);
}

static void Keys_Escape()
{
    switch (key_dest) {
    case KEYDEST_GAME:
    case KEYDEST_CONSOLE:
        Menu_Toggle_f();
        return;
    case KEYDEST_CHAT:
    case KEYDEST_CHAT_CONSOLE:
        Keys_ChatLineKey(K_ESCAPE);
        return;
    case KEYDEST_MENU:
        Menu_HandleKey(K_ESCAPE);
        return;
    }
    SysWin_FatalError("Bad key_dest");
}

static void Keys_Release(int key)
{
    const char* binding = key_binding_table[key];
    if (binding && binding[0] == '+')
        Keys_AddBinding(binding, key, true);
    const int shifted = key_shifted[key];
    if (shifted != key) {
        binding = key_binding_table[shifted];
        if (binding && binding[0] == '+')
            Keys_AddBinding(binding, key, true);
    }
}

static bool Keys_RunsBinding(int key)
{
    switch (key_dest) {
    case KEYDEST_MENU:
        return key_is_menu_bound[key];
    case KEYDEST_CONSOLE:
        return !key_is_console_key[key];
    case KEYDEST_GAME:
        return !console_fullscreen || !key_is_console_key[key];
    default:
        return false;
    }
}

static void Keys_EditKey(int key)
{
    if (key_shift_held)
        key = key_shifted[key];
    switch (key_dest) {
    case KEYDEST_GAME:
    case KEYDEST_CONSOLE:
        Keys_ConsoleLineKey(key);
        return;
    case KEYDEST_CHAT:
        Keys_ChatLineKey(key);
        return;
    case KEYDEST_MENU:
        Menu_HandleKey(key);
        return;
    case KEYDEST_CHAT_CONSOLE:
        Keys_ChatLineKey(key);
        Keys_ConsoleLineKey(key);
        return;
    }
    SysWin_FatalError("Bad key_dest");
}

void Keys_HandleKey(int key, int down)
{
    if (!Keys_InRange(key))
        return;
    down = down ? 1 : 0;
    key_down[key] = down;
    if (key >= K_MOUSE1 && key <= K_MOUSE3)
        key_mouse_buttons[key - K_MOUSE1] = down;
    if (!down)
        key_repeats[key] = 0;
    key_last_pressed = key;
    // Only the one swallowed event matters, so the gate never counts above 1 (an endless
    // count would wrap after enough events and start dropping every key).
    if (key_event_gate < 1)
        key_event_gate++;
    if (key_event_gate <= 0)
        return;

    if (down) {
        if (key_repeats[key] < 2)
            key_repeats[key]++;
        if (key_repeats[key] > 1 && key != K_BACKSPACE && key != K_PAUSE)
            return;
        if (key >= K_MOUSE1 && !key_binding_table[key])
            Console_DevPrintf("%s is unbound, hit F4 to set.\n", Keys_NameOfKey(key));
    }
    if (key == K_SHIFT)
        key_shift_held = down;
    if (key == K_ESCAPE) {
        if (down)
            Keys_Escape();
        return;
    }
    if (!down) {
        Keys_Release(key);
        return;
    }
    if (client_conn.playback && key_dest == KEYDEST_GAME && key_is_console_key[key]) {
        Menu_Toggle_f();
        return;
    }
    if (Keys_RunsBinding(key)) {
        const char* binding = key_binding_table[key];
        if (binding)
            Keys_AddBinding(binding, key, false);
        return;
    }
    Keys_EditKey(key);
}

void Keys_ReleaseAll()
{
    for (int key = 0; key < KEY_COUNT; key++) {
        key_down[key] = 0;
        key_repeats[key] = 0;
    }
    for (int& button : key_mouse_buttons)
        button = 0;
    key_shift_held = 0;
}

// ---------------------------------------------------------------------------------------------
// Start-up.

static void Keys_SetTables()
{
    static const int console_keys[] = {
        K_ENTER, K_TAB, K_LEFTARROW, K_RIGHTARROW, K_UPARROW, K_DOWNARROW, K_BACKSPACE, K_INS,
        K_DEL, K_PGUP, K_PGDN, K_HOME, K_END, K_SHIFT, K_MWHEELUP, K_MWHEELDOWN,
    };
    for (int key = 32; key < 128; key++)
        key_is_console_key[key] = 1;
    for (int key : console_keys)
        key_is_console_key[key] = 1;
    // These two open the console: they always run their bindings.
    key_is_console_key[uint8_t('`')] = 0;
    key_is_console_key[uint8_t('~')] = 0;

    key_is_menu_bound[K_ESCAPE] = 1;
    for (int key = K_F1; key <= K_F12; key++)
        key_is_menu_bound[key] = 1;

    for (int key = 0; key < KEY_COUNT; key++)
        key_shifted[key] = key;
    for (int key = 'a'; key <= 'z'; key++)
        key_shifted[key] = key - 'a' + 'A';
    static const char shift_pairs[][2] = {
        {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'}, {'5', '%'}, {'6', '^'}, {'7', '&'},
        {'8', '*'}, {'9', '('}, {'0', ')'}, {'-', '_'}, {'=', '+'}, {',', '<'}, {'.', '>'},
        {'/', '?'}, {';', ':'}, {'\'', '"'}, {'[', '{'}, {']', '}'}, {'`', '~'}, {'\\', '|'},
    };
    for (const auto& pair : shift_pairs)
        key_shifted[static_cast<unsigned char>(pair[0])] = static_cast<unsigned char>(pair[1]);
}

void Keys_Startup()
{
    for (auto& line : key_lines) {
        line[0] = ']';
        line[1] = 0;
    }
    key_linepos = 1;
    Keys_SetTables();
    Cmd_AddCommand("bind", Keys_Bind_f);
    Cmd_AddCommand("unbind", Keys_Unbind_f);
    Cmd_AddCommand("unbindall", Keys_UnbindAll_f);
}
