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
