// Class selection (see client/menu_class.h).

#include "client/menu_class.h"

#include <cstdio>

#include "client/keys.h"
#include "client/menu.h"
#include "foundation/cmd.h"
#include "sound/sound.h"

// Shows one class picture at a time and turns ENTER into an impulse command queued as text. The
// key handler and the drawing share this cursor: keys move it, and a draw puts it back to 0 when
// it is out of range.
int menu_class_cursor = 0;

const char* const menu_class_pictures[MENU_CLASS_COUNT] = {
    "gfx/mech/mech3.lmp", "gfx/mech/spider3.lmp", "gfx/mech/fallen3.lmp", "gfx/mech/harv3.lmp",
    "gfx/mech/zepe3.lmp", "gfx/mech/herc3.lmp",   "gfx/mech/mamu3.lmp",   "gfx/mech/heav3.lmp",
};

void Menu_OpenMisc2_f() { Menu_Open(MENU_CLASS); }

void Menu_ClassDraw()
{
    Menu_DrawText(16, 22, ".:: Select your Class ::.");
    const char* path;
    if (menu_class_cursor < 0 || menu_class_cursor >= MENU_CLASS_COUNT) {
        // A cursor set from outside the range shows the second class's picture once and starts
        // again from the first class.
        path = menu_class_pictures[1];
        menu_class_cursor = 0;
    } else {
        path = menu_class_pictures[menu_class_cursor];
    }
    Menu_DrawCentred(path, 60);
}

void Menu_ClassAdjust(int) { S_LocalSound("misc/menu3.wav"); }

void Menu_ClassKey(int key)
{
    // A key that moved the cursor is used up here, so the branches below see only the remaining
    // keys.
    if (Menu_MoveCursor(key, &menu_class_cursor, MENU_CLASS_COUNT))
        return;
    if (key == K_ENTER) {
        menu_enter_sound = 1;
        Menu_Close();
        char line[32];
        // Cursor 2 gives "impulse 35". The index is wrapped here too, since a key can arrive
        // before a draw has reset a bad cursor; the newline ends the command.
        snprintf(line, sizeof line, "impulse %d\n",
                 MENU_CLASS_FIRST_IMPULSE + Menu_Wrap(menu_class_cursor, MENU_CLASS_COUNT));
        Cbuf_AddText(line);
    } else if (key == K_ESCAPE) {
        Menu_Close();
    } else if (key == K_LEFTARROW) {
        Menu_ClassAdjust(-1);
    } else if (key == K_RIGHTARROW) {
        Menu_ClassAdjust(1);
    }
}
