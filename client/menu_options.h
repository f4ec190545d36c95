// Options menus: the options list and its five screens (controls, key bindings, sound, video
// and effects, misc). Each list screen is a column of labelled rows with an on/off mark, a
// slider or a key name beside each label; the keys move a cursor and change console variables
// at once. The key-bindings screen grabs the next key pressed and binds it to the row's action.
// Depends on: the menu core (drawing on the column, openings, cursor keys), cvars, the key
// layer (bindings, key names), the command buffer, sound (menu sounds), 2-D drawing (tints),
// the client and server state (the aiming layout both ends must agree on).
#pragma once

// Openers (commands "menu_options", "menu_controls", "menu_keys", "menu_sound",
// "menu_video", "menu_misc").
void Menu_OpenOptions_f();
void Menu_OpenControls_f();
void Menu_OpenKeys_f();
void Menu_OpenSound_f();
void Menu_OpenVideo_f();
void Menu_OpenMisc_f();

// Draw and key routines (the screen table calls them).
void Menu_OptionsDraw();
void Menu_OptionsKey(int key);
void Menu_ControlsDraw();
void Menu_ControlsKey(int key);
void Menu_KeysDraw();
void Menu_KeysKey(int key);
void Menu_SoundDraw();
void Menu_SoundKey(int key);
void Menu_VideoDraw();
void Menu_VideoKey(int key);
void Menu_MiscDraw();
void Menu_MiscKey(int key);

// Row changers of the list screens: the row under the screen's cursor changes by direction
// (-1 or +1). Every change plays "misc/menu3.wav" and writes its cvars at once.
void Menu_ControlsAdjust(int direction);
void Menu_SoundAdjust(int direction);
void Menu_VideoAdjust(int direction);
void Menu_MiscAdjust(int direction);

// Rows of each screen; the cursors persist while the program runs.
constexpr int MENU_OPTIONS_ROWS = 4;
constexpr int MENU_CONTROLS_ROWS = 6;
constexpr int MENU_KEYS_ROWS = 25;
constexpr int MENU_SOUND_ROWS = 2;
constexpr int MENU_VIDEO_ROWS = 29;
constexpr int MENU_MISC_ROWS = 9;
extern int menu_options_cursor;
extern int menu_controls_cursor;
extern int menu_keys_cursor;
extern int menu_sound_cursor;
extern int menu_video_cursor;
extern int menu_misc_cursor;
// Set while the keys screen waits for the key to bind; the next key press clears it.
extern int menu_keys_grabbing;

// The actions of the key-bindings screen: the command a key is bound to and the text shown.
struct MenuKeyAction {
    const char* command;
    const char* description;
};
extern const MenuKeyAction menu_key_actions[MENU_KEYS_ROWS];

// The first two keys (in key order) whose binding begins with command; -1 where none.
void Menu_FindKeysForCommand(const char* command, int* first, int* second);
// Every key whose binding begins with command gets the empty binding.
void Menu_UnbindCommand(const char* command);
