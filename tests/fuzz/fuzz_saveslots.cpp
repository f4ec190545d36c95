// The load and save screens' slot scan: the bytes are the heads of save files "s<N>.sav" in
// the game directory the scan reads (`gamedir`), then every slot is scanned as opening either
// screen does. Each record of the input is one byte naming the slot (taken modulo 24, so that
// a few name files the scan never reads), a little-endian 16-bit length and that many bytes;
// the last record is cut at the end of the input. Every slot must come out with a terminated
// title of at most 39 characters: a slot without a file, or whose file is no save, unused; a
// loadable one shown by a non-empty comment word with its '_' turned to blanks.
#include "client/menu_saveload.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "tests/fuzz/harness.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int NAMED_SLOTS = 24;

std::string SlotFile(int slot)
{
    return std::string("s").append(std::to_string(slot)).append(".sav");
}

void Finding(int slot, const char* what)
{
    fprintf(stderr, "fuzz_saveslots: slot %i: %s\n", slot, what);
    abort();
}

void CheckSlot(int slot, bool written)
{
    const char* title = menu_slot_titles[slot];
    const void* end = memchr(title, 0, MENU_SLOT_TITLE_SIZE);
    if (!end)
        Finding(slot, "title not terminated");
    const size_t length = size_t(static_cast<const char*>(end) - title);
    if (length > MENU_SLOT_TITLE_SIZE - 1)
        Finding(slot, "title longer than 39 characters");
    if (menu_slot_loadable[slot] != 0 && menu_slot_loadable[slot] != 1)
        Finding(slot, "loadable flag is neither 0 nor 1");
    if (!menu_slot_loadable[slot]) {
        if (strcmp(title, "--- UNUSED SLOT ---") != 0)
            Finding(slot, "an unused slot shows a title");
        return;
    }
    if (!written)
        Finding(slot, "a slot without a file is loadable");
    if (length == 0)
        Finding(slot, "a loadable slot has an empty title");
    for (size_t i = 0; i < length; i++) {
        const unsigned char c = (unsigned char)title[i];
        if (c == '_' || (c != ' ' && isspace(c)))
            Finding(slot, "the title keeps a '_' or a blank other than a space");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool checked_dir = false;
    Fuzz_Init(FUZZ_CLIENT);
    if (!checked_dir) {
        checked_dir = true;
        // The scan reads the directory the cvar names; the harness writes into its own folder.
        if (Fuzz_GameDir() != Cvar_GetString(gamedir.name)) {
            fprintf(stderr, "fuzz_saveslots: gamedir is %s, not %s\n", Cvar_GetString(gamedir.name),
                    Fuzz_GameDir().c_str());
            abort();
        }
    }
    Fuzz_Reset();
    for (int slot = 0; slot < NAMED_SLOTS; slot++)
        Fuzz_RemoveGameFile(SlotFile(slot));

    bool written[NAMED_SLOTS] = {};
    size_t at = 0;
    while (at + 3 <= size) {
        const int slot = data[at] % NAMED_SLOTS;
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at)
            length = size - at;
        Fuzz_WriteGameFile(SlotFile(slot), data + at, length);
        written[slot] = true;
        at += length;
    }

    Fuzz_Run([] { Menu_ScanSaveSlots(); });
    for (int slot = 0; slot < MENU_SAVE_SLOTS; slot++)
        CheckSlot(slot, written[slot]);
    return 0;
}
