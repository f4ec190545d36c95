// Keys, bindings and console line editing: every key event of the program (keyboard, mouse
// buttons, wheel, joystick buttons) enters Keys_HandleKey with a key number and a down flag.
// The layer keeps which keys are down, maps key names to numbers, keeps one bound command
// text per key and routes each event by `key_dest`: to the key's binding (queued in the
// command buffer), to the console input line, to the chat line or to the menus. It also edits
// the console input line (history, completion, paste, insert mode, back-scroll) and the chat
// line, and writes the "bind" lines of "config.cfg".
// Depends on: the command buffer and its completion lists, cvars, the console, the screen
// layer, the menus, the client state (where it keeps the mouse buttons) and the platform
// clipboard.
#pragma once

#include <cstdio>

#include "foundation/console.h"  // KeyDestination, key_dest

// Key numbers: printable characters are their own code (letters in lower case); the named
// keys follow. Every number lies in 0..KEY_COUNT-1.
constexpr int KEY_COUNT = 256;
enum KeyNumber {
    K_TAB = 9,
    K_ENTER = 13,
    K_ESCAPE = 27,
    K_SPACE = 32,
    K_BACKSPACE = 127,
    K_UPARROW = 128,
    K_DOWNARROW = 129,
    K_LEFTARROW = 130,
    K_RIGHTARROW = 131,
    K_ALT = 132,
    K_CTRL = 133,
    K_SHIFT = 134,
    K_F1 = 135,
    K_F12 = 146,
    K_INS = 147,
    K_DEL = 148,
    K_PGDN = 149,
    K_PGUP = 150,
    K_HOME = 151,
    K_END = 152,
    K_NUMLOCK = 153,
    K_KP_SLASH = 154,
    K_KP_STAR = 155,
    K_KP_MINUS = 156,
    K_KP_HOME = 157,
    K_KP_UPARROW = 158,
    K_KP_PGUP = 159,
    K_KP_PLUS = 160,
    K_KP_LEFTARROW = 161,
    K_KP_5 = 162,
    K_KP_RIGHTARROW = 163,
    K_KP_END = 164,
    K_KP_DOWNARROW = 165,
    K_KP_PGDN = 166,
    K_KP_ENTER = 167,
    K_KP_INS = 168,
    K_KP_DEL = 169,
    K_MOUSE1 = 200,
    K_MOUSE2 = 201,
    K_MOUSE3 = 202,
    K_JOY1 = 203,
    K_JOY4 = 206,
    K_AUX1 = 207,
    K_AUX32 = 238,
    K_MWHEELUP = 239,
    K_MWHEELDOWN = 240,
    K_PAUSE = 255,
};

// One key event (called by the window layer, the mouse and joystick, and the release of
// every key when the window is activated). Numbers outside 0..255 are dropped.
void Keys_HandleKey(int key, int down);
// Clears every down flag and repeat count without producing release commands.
void Keys_ReleaseAll();

// -1 for a null, empty or unknown name; a one-character name is that character's code.
int Keys_NumberOfName(const char* name);
// "<KEY NOT FOUND>" for -1, "<UNKNOWN KEYNUM>" for a number without a name. The text lives as
// long as the program (each key has its own), so two names can be held at once.
const char* Keys_NameOfKey(int key);

// Replaces key's binding with a copy of text; nothing for a key outside 0..255.
void Keys_Bind(int key, const char* text);
// The binding of key: null when it was never bound, "" after "unbind".
const char* Keys_BindingOf(int key);
// The "bind" lines of "config.cfg".
void Keys_SaveBindings(FILE* file);

void Keys_ConsoleLineKey(int key);
void Keys_ChatLineKey(int key);

// Initial tables and the commands "bind", "unbind" and "unbindall".
void Keys_Startup();
void Keys_Bind_f();
void Keys_Unbind_f();
void Keys_UnbindAll_f();

// Key state read by others: whether a key is down. The last key pressed (the modal yes/no
// question reads it), the event gate (every event first increases it and is dropped when it is
// then 0 or below, so the modal question sets it to -1 to swallow the one key that answers it)
// and the three mouse buttons this layer keeps are client state (key_last_pressed,
// key_event_gate, key_mouse_buttons: client/client_state.h).
extern int key_down[KEY_COUNT];

// The console input line: a ring of edit lines, each starting with the prompt ']'.
constexpr int KEY_EDIT_LINES = 32;
constexpr int KEY_LINE_SIZE = CONSOLE_EDIT_LINE_SIZE;  // the console draws these lines
extern char key_lines[KEY_EDIT_LINES][KEY_LINE_SIZE];
extern int key_edit_line;     // the line being edited
extern int key_history_line;  // the line the arrows last brought back
extern int key_linepos;       // the cursor (>= 1: the prompt is position 0)
extern int key_insert;        // 1: typing inserts, 0: it overwrites
// Lines the back-scroll moves for one PGUP or wheel step up, and for one step down.
constexpr int KEY_SCROLL_UP_LINES = 20;
constexpr int KEY_SCROLL_DOWN_LINES = 2;

// The chat line (at most CHAT_MAX_LENGTH characters).
constexpr int CHAT_BUFFER_SIZE = CONSOLE_CHAT_LINE_SIZE;
constexpr int CHAT_MAX_LENGTH = 240;
extern char chat_buffer[CHAT_BUFFER_SIZE];
