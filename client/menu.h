// Menu system (placeholder header: holds only what other modules need so far).
#pragma once

void Menu_Startup();
void Menu_ScanExtraMaps();
// The quit confirmation screen.
void Menu_OpenQuit_f();

// The 11-byte slider text of value on a scale of maximum (static storage).
const char* Menu_SliderString(float maximum, float value);

// Opens the main menu.
void Menu_Main_f();

// Scripted menus: their cvars and commands.
void MenuScript_Startup();

// Screens of the menu system.
enum MenuScreen {
    MENU_NONE = 0, MENU_MAIN = 1, MENU_SINGLEPLAYER = 2, MENU_LOAD = 3, MENU_SAVE = 4,
    MENU_MULTIPLAYER = 5, MENU_SETUP = 6, MENU_NETWORK = 7, MENU_OPTIONS = 8, MENU_CONTROLS = 9,
    MENU_KEYS = 10, MENU_SOUND = 11, MENU_VIDEO = 12, MENU_MISC = 13, MENU_CLASS = 14,
    MENU_EDITOR = 15, MENU_HELP = 16, MENU_QUIT = 17, MENU_SERIAL = 18, MENU_MODEM = 19,
    MENU_LAN = 20, MENU_GAMEOPTIONS = 21, MENU_SEARCH = 22, MENU_SERVERLIST = 23,
};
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

// A picture on the centred 320-pixel menu column (x offset by (screen width - 320) / 2).
struct PicRecord;
void Menu_DrawPicture(int x, int y, PicRecord* pic);
