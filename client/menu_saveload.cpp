// The load and save screens (see client/menu_saveload.h). A save file is outside input: only
// its first bytes are read, through one bounded reader, and anything that is not a version
// number followed by a comment word leaves the slot unused.

#include "client/menu_saveload.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "client/client_state.h"
#include "client/keys.h"
#include "client/menu.h"
#include "foundation/cmd.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "render/gl_screen.h"
#include "server/server.h"
#include "sound/sound.h"

char menu_slot_titles[MENU_SAVE_SLOTS][MENU_SLOT_TITLE_SIZE];
int menu_slot_loadable[MENU_SAVE_SLOTS];
int menu_slot_cursor = 0;

namespace {

constexpr const char* UNUSED_TITLE = "--- UNUSED SLOT ---";
// Enough for the version line, the blanks after it and the longest comment word.
constexpr size_t HEAD_BYTES = 512;

// The head of a save is text, scanned as the loader reads it; like the loader's scanner it
// stays apart from the byte reader, which serves binary fields.
struct HeadReader {
    const char* data;
    size_t size;
    size_t pos;

    void SkipSpace()
    {
        while (pos < size && isspace((unsigned char)data[pos]))
            pos++;
    }
    // An optional sign and at least one digit, ended by a blank or a line end.
    bool ReadVersion()
    {
        SkipSpace();
        if (pos < size && (data[pos] == '-' || data[pos] == '+'))
            pos++;
        const size_t digits = pos;
        while (pos < size && isdigit((unsigned char)data[pos]))
            pos++;
        return pos > digits && pos < size && isspace((unsigned char)data[pos]);
    }
    // The next word of at most max characters (the rest of a longer one stays unread).
    size_t ReadWord(char* out, size_t max)
    {
        SkipSpace();
        size_t n = 0;
        while (pos < size && n < max && data[pos] && !isspace((unsigned char)data[pos]))
            out[n++] = data[pos++];
        out[n] = 0;
        return n;
    }
};

// The slot title of one save file; false when the file is missing or is no save.
bool ReadSlotTitle(const char* path, char* title)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    char head[HEAD_BYTES];
    const size_t size = fread(head, 1, sizeof head, file);
    fclose(file);
    HeadReader reader = {head, size, 0};
    char comment[MENU_SLOT_COMMENT_MAX + 1];
    if (!reader.ReadVersion() || reader.ReadWord(comment, MENU_SLOT_COMMENT_MAX) == 0)
        return false;
    // Only the first 39 characters make the title.
    const size_t keep = strnlen(comment, MENU_SLOT_TITLE_SIZE - 1);
    memcpy(title, comment, keep);
    title[keep] = 0;
    for (char* c = title; *c; c++)
        if (*c == '_')
            *c = ' ';
    return true;
}

void DrawSlots(const char* title_picture)
{
    Menu_DrawCentred(title_picture, 4);
    for (int i = 0; i < MENU_SAVE_SLOTS; i++)
        Menu_DrawText(16, 32 + 8 * i, menu_slot_titles[i]);
    Menu_DrawGlyph(8, 32 + 8 * Menu_Wrap(menu_slot_cursor, MENU_SAVE_SLOTS), Menu_BlinkGlyph(12));
}

// The keys both screens share; returns 1 when the key was one of them.
int SlotKey(int key)
{
    if (key == K_ESCAPE) {
        Menu_OpenSingleplayer_f();
        return 1;
    }
    return Menu_MoveCursorWithSides(key, &menu_slot_cursor, MENU_SAVE_SLOTS);
}

void QueueSlotCommand(const char* command, int slot)
{
    char line[32];
    snprintf(line, sizeof line, "%s s%i\n", command, slot);
    Cbuf_AddText(line);
}

}  // namespace

void Menu_ScanSaveSlots()
{
    const char* dir = gamedir.text;
    for (int i = 0; i < MENU_SAVE_SLOTS; i++) {
        snprintf(menu_slot_titles[i], MENU_SLOT_TITLE_SIZE, "%s", UNUSED_TITLE);
        menu_slot_loadable[i] = 0;
        char path[MAX_OSPATH];
        const int length = snprintf(path, sizeof path, "%s/s%i.sav", dir, i);
        if (length < 0 || length >= int(sizeof path))
            continue;
        char title[MENU_SLOT_TITLE_SIZE];
        if (!ReadSlotTitle(path, title))
            continue;
        memcpy(menu_slot_titles[i], title, sizeof title);
        menu_slot_loadable[i] = 1;
    }
}

void Menu_OpenLoad_f()
{
    Menu_Open(MENU_LOAD);
    Menu_ScanSaveSlots();
}

void Menu_OpenSave_f()
{
    if (!server_state.active || cl.intermission || server_persistent.max_clients != 1)
        return;
    Menu_Open(MENU_SAVE);
    Menu_ScanSaveSlots();
}

void Menu_LoadDraw() { DrawSlots("gfx/p_load.lmp"); }
void Menu_SaveDraw() { DrawSlots("gfx/p_save.lmp"); }

void Menu_LoadKey(int key)
{
    if (SlotKey(key) || key != K_ENTER)
        return;
    S_LocalSound("misc/menu2.wav");
    const int slot = Menu_Wrap(menu_slot_cursor, MENU_SAVE_SLOTS);
    if (!menu_slot_loadable[slot])
        return;
    Menu_Close();
    SCR_ShowLoadingPlaque();
    QueueSlotCommand("load", slot);
}

void Menu_SaveKey(int key)
{
    if (SlotKey(key) || key != K_ENTER)
        return;
    Menu_Close();
    QueueSlotCommand("save", Menu_Wrap(menu_slot_cursor, MENU_SAVE_SLOTS));
}
