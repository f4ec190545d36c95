// Keys, bindings and console line editing (placeholder header: holds only what other
// modules need so far).
#pragma once

#include <cstdio>

enum KeyDestination {
    KEYDEST_GAME = 0,
    KEYDEST_CONSOLE = 1,
    KEYDEST_CHAT = 2,
    KEYDEST_MENU = 3,
    KEYDEST_CHAT_CONSOLE = 4,
};

extern KeyDestination key_dest;

void Keys_Startup();
// The "bind" lines of "config.cfg".
void Keys_SaveBindings(FILE* file);

// The console input line: a ring of edit lines, each starting with the prompt ']'.
constexpr int KEY_EDIT_LINES = 32;
constexpr int KEY_LINE_SIZE = 256;
extern char key_lines[KEY_EDIT_LINES][KEY_LINE_SIZE];
extern int key_edit_line;  // the line being edited
extern int key_linepos;    // the cursor (>= 1: the prompt is position 0)
extern int key_insert;     // 1: typing inserts, 0: it overwrites
// The chat line (at most 240 characters).
constexpr int CHAT_BUFFER_SIZE = 256;
extern char chat_buffer[CHAT_BUFFER_SIZE];
