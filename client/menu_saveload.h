// The load and save screens: 20 slots named s0..s19 in the game directory, each shown by the
// comment its save file starts with. Loading and saving themselves are the "load" and "save"
// commands; these screens only choose the slot.
// Depends on: the menu core (drawing, openings), the file system's `gamedir`, the command
// buffer, the server and client state (when saving is allowed), the screen layer (the
// loading plaque), sound (menu sounds).
#pragma once

constexpr int MENU_SAVE_SLOTS = 20;
// A slot title: the first 39 characters of the save's comment, '_' shown as blanks.
constexpr int MENU_SLOT_TITLE_SIZE = 40;
// The longest comment token read from a save (more is left unread).
constexpr int MENU_SLOT_COMMENT_MAX = 79;

extern char menu_slot_titles[MENU_SAVE_SLOTS][MENU_SLOT_TITLE_SIZE];
extern int menu_slot_loadable[MENU_SAVE_SLOTS];
// One cursor for both screens (0..19).
extern int menu_slot_cursor;

// Refills every title and loadable flag from "s<i>.sav" in the game directory. A slot whose
// file is missing or does not start like a save (a version number, then the comment) shows
// "--- UNUSED SLOT ---" and cannot be loaded.
void Menu_ScanSaveSlots();

void Menu_OpenLoad_f();
// Opens only with a local single-player level running and no intermission; otherwise nothing.
void Menu_OpenSave_f();
void Menu_LoadDraw();
void Menu_SaveDraw();
void Menu_LoadKey(int key);
void Menu_SaveKey(int key);
