// Menu system: the full-screen 2-D screens drawn over the game or the console and driven by
// keys. Exactly one screen is current (`menu_screen`); keys reach it only while `key_dest` is
// KEYDEST_MENU. This module holds the core (screen table, drawing on the 320-pixel column
// centred on the screen, opening and closing, per-frame drawing, key dispatch) and the game
// screens: main, help, single player, multiplayer, player setup, network selection, LAN
// configuration, game options, server search, server list and the quit confirmation, plus
// the start-up scan of extra maps. The options screens (menu_options.h), class selection
// (menu_class.h), the scripted-menu editor (menu_editor.h) and the load and save screens
// (menu_saveload.h) are modules of their own that the screen table calls.
// Depends on: 2-D drawing, sound (menu sounds), the command buffer, cvars, the key layer, the
// console, the client's state and its demo loop, the server (active, client slots), the net
// layer (search, server list, ports, transports), the screen layer (loading plaque), the host
// (quit).
#pragma once

#include <cstdint>

void Menu_Startup();
void Menu_ScanExtraMaps();
// The quit confirmation screen (command "menu_quit", also the quit command on a client).
void Menu_OpenQuit_f();

// Menu_SliderString, the slider text, is the cvar scripts' (foundation/cvarscript.h).

// Opens the main menu (the console toggle's way in; the same as "menu_main").
void Menu_Main_f();

// The scripted menus start on their own (MenuScript_Startup, client/menuscript.h).

// Screens of the menu system.
enum MenuScreen {
    MENU_NONE = 0, MENU_MAIN = 1, MENU_SINGLEPLAYER = 2, MENU_LOAD = 3, MENU_SAVE = 4,
    MENU_MULTIPLAYER = 5, MENU_SETUP = 6, MENU_NETWORK = 7, MENU_OPTIONS = 8, MENU_CONTROLS = 9,
    MENU_KEYS = 10, MENU_SOUND = 11, MENU_VIDEO = 12, MENU_MISC = 13, MENU_CLASS = 14,
    MENU_EDITOR = 15, MENU_HELP = 16, MENU_QUIT = 17, MENU_SERIAL = 18, MENU_MODEM = 19,
    MENU_LAN = 20, MENU_GAMEOPTIONS = 21, MENU_SEARCH = 22, MENU_SERVERLIST = 23,
};
constexpr int MENU_SCREEN_COUNT = 24;
extern MenuScreen menu_screen;
// A connect started from the LAN or server-list screen: the screen to reopen when it fails,
// whether to, and the reason shown there (at most 31 characters).
constexpr int MENU_RETURN_REASON_SIZE = 32;
extern MenuScreen menu_return_screen;
extern int menu_return_on_error;
extern char menu_return_reason[MENU_RETURN_REASON_SIZE];

// The key layer's way into the menus: every key pressed while keys go to the menus, and the
// toggle (command "togglemenu", also ESCAPE in the game).
void Menu_HandleKey(int key);
void Menu_Toggle_f();

// The extra-maps list filled once by Menu_ScanExtraMaps: map names without their extension.
constexpr int MENU_MAX_EXTRA_MAPS = 127;
constexpr int MENU_EXTRA_MAP_NAME = 32;  // at most 31 characters kept
extern char menu_extra_maps[MENU_MAX_EXTRA_MAPS][MENU_EXTRA_MAP_NAME];
extern int menu_extra_map_count;

// The open menu screen, from the screen update.
void Menu_DrawCurrent();

// --- Shared state of the screens.
// Set by every opening and most ENTER presses: the next frame's draw plays "misc/menu2.wav".
extern int menu_enter_sound;
// Set by a screen drawn over another (the quit box) so the one under it skips the backdrop.
extern int menu_nested_draw;

// --- Drawing on the menu column: every x is offset by (screen width - 320) / 2.
struct PicRecord;
void Menu_DrawGlyph(int x, int y, int character);
// Alternate glyph half, with colour markup.
void Menu_DrawText(int x, int y, const char* text);
void Menu_DrawTextPlain(int x, int y, const char* text);
void Menu_DrawPicture(int x, int y, PicRecord* pic);
void Menu_DrawTranslatedPicture(int x, int y, PicRecord* pic);
// The player-colour table: identity except 16..31 (shirt row) and 96..111 (pants row).
extern uint8_t menu_translation[256];
void Menu_BuildTranslation(int top, int bottom);
void Menu_DrawTextBox(int x, int y, int width, int lines);
void Menu_DrawSlider(int x, int y, float fraction);
void Menu_DrawOnOff(int x, int y, int flag);
// The blinking item cursor glyph and the text cursor glyph of an edited field.
int Menu_BlinkGlyph(int base);
// A cached picture centred on the column at y; the plaque down the left side.
void Menu_DrawCentred(const char* path, int y);
void Menu_DrawPlaque();

// --- Helpers shared by the screens of every menu module.
// Keys to the menus, the screen current, the enter sound for the next frame.
void Menu_Open(MenuScreen screen);
// Keys back to the game, no screen.
void Menu_Close();
// value wrapped into 0..count-1 (0 for an empty range).
int Menu_Wrap(int value, int count);
// UPARROW and DOWNARROW move the cursor over count items with wrap and the cursor sound;
// returns 1 when the key was one of them.
int Menu_MoveCursor(int key, int* cursor, int count);
// The same for lists where LEFTARROW also steps back and RIGHTARROW forward.
int Menu_MoveCursorWithSides(int key, int* cursor, int count);

// --- Openings.
void Menu_OpenMain_f();
void Menu_OpenSingleplayer_f();
void Menu_OpenMultiplayer_f();
void Menu_OpenSetup_f();
void Menu_OpenHelp_f();
void Menu_OpenNetwork();
void Menu_OpenLanConfig();
void Menu_OpenGameOptions();
void Menu_OpenSearch();
void Menu_OpenServerList();

// --- Screen state (cursors and edited texts persist while the program runs).
extern int menu_main_cursor;       // 0..4
extern int menu_sp_cursor;         // 0..2
extern int menu_help_page;         // 0..5
extern int menu_mp_cursor;         // 0..2
extern int menu_setup_cursor;      // 0..4
constexpr int MENU_SETUP_TEXT = 16;  // 15 characters
extern char menu_setup_hostname[MENU_SETUP_TEXT];
extern char menu_setup_name[MENU_SETUP_TEXT];
extern int menu_setup_shirt, menu_setup_pants;
extern int menu_net_cursor;        // 0..3
extern int menu_lan_cursor;        // -1 unset, 0..2
extern int menu_lan_port;
extern char menu_lan_port_text[6];    // 5 digits
extern char menu_lan_join_text[22];   // 21 characters
extern int menu_gameopt_cursor;    // 0..8
extern int menu_max_players;
extern int menu_episode, menu_level;
extern int menu_note_shown;        // the "More than 4 players" note
extern double menu_note_time;
extern int menu_serverlist_cursor;
extern int menu_serverlist_sorted;
extern int menu_search_complete;
extern double menu_search_complete_time;
extern int menu_quit_message;      // 0..7
extern MenuScreen menu_quit_previous;
extern int menu_quit_was_up;

// --- Single-player level tables.
struct MenuLevel {
    const char* map;
    const char* description;
};
struct MenuEpisode {
    const char* description;
    int first_level;
    int level_count;
};
// The table of the running game (base game, vexmoor or skarn mode).
const MenuLevel* Menu_Levels(int* count);
const MenuEpisode* Menu_Episodes(int* count);
// The episode count the game options step over (base game: one more, "Extra Maps").
int Menu_EpisodeChoices();
// The map name of the chosen episode and level ("" when there is none).
const char* Menu_ChosenMap();
void Menu_GameOptionsChange(int direction);
