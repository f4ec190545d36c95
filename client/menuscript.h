// Scripted menus: a small menu that lives entirely in console variables (a title, up to nine
// labelled items each with a command text, a selection, a scale and an optional background
// picture) so that scripts, menu files and the game program can build it. It is drawn over
// the game while `menu_mode` is non-zero and never takes the keyboard: "menu_up",
// "menu_down" and "menu_exec" move and run the selection, normally bound to keys. Its drawing
// also draws the automap, first.
// Depends on: cvars and commands (the command buffer), the file system (is the background on
// the search path), 2-D drawing (coloured scaled text, cached pictures), the automap and the
// HUD-picture commands (registered by this start-up), the video context flag.
#pragma once

#include "foundation/cvar.h"

// Item k (1..MENUSCRIPT_MAX_ITEMS) is the pair (menu_k, xmenu_k); slot 0 is the title's.
constexpr int MENUSCRIPT_MAX_ITEMS = 9;
constexpr int MENUSCRIPT_SLOTS = MENUSCRIPT_MAX_ITEMS + 1;
// The title and the labels show at most this many characters.
constexpr int MENUSCRIPT_MAX_CHARS = 100;
// The glyph marking the selected item.
constexpr int MENUSCRIPT_MARKER_GLYPH = 141;

extern ConsoleVar menu_labels[MENUSCRIPT_SLOTS];    // menu_0 .. menu_9
extern ConsoleVar menu_commands[MENUSCRIPT_SLOTS];  // xmenu_0 .. xmenu_9
extern ConsoleVar menu_select;
extern ConsoleVar menu_mode;
extern ConsoleVar menu_items;
extern ConsoleVar menu_scale;
extern ConsoleVar menu_image;

// Registers the cvars and the commands (menu ones, the automap's with its `minimap`, and the HUD
// pictures').
void MenuScript_Startup();

// The label cvar name and the command cvar name of item k for k = 1..9; any other number
// gives the title slot's ("menu_0", "xmenu_0"). The names are static texts.
void MenuScript_ItemCvars(int item, const char** label_cvar, const char** command_cvar);

// Console commands.
void MenuScript_Up_f();
void MenuScript_Down_f();
void MenuScript_Big_f();
void MenuScript_Small_f();
void MenuScript_Exec_f();
void MenuScript_Clear_f();
void MenuScript_AddItem_f();

// Text with colour markup in a colour (positions and size truncated to whole pixels); white
// and replace mode again afterwards.
void MenuScript_DrawText(float x, float y, const char* text, int max_chars, float size, float red,
                         float green, float blue);
// The cached picture of path as one quad from (x, y) to (x + width, y + height) in the colour;
// opaque white again afterwards. A picture that cannot be made is skipped (one message).
void MenuScript_DrawPicture(float x, float y, const char* path, float width, float height,
                            float red, float green, float blue, float alpha);

// Every frame, at the end of the HUD pictures' drawing: the automap, then the menu.
void MenuScript_Draw();

// Where the drawing goes (tests put recorders here).
struct MenuScriptDrawer {
    void (*text)(float x, float y, const char* text, int max_chars, float size, float red,
                 float green, float blue);
    void (*picture)(float x, float y, const char* path, float width, float height, float red,
                    float green, float blue, float alpha);
};
extern MenuScriptDrawer menuscript_drawer;
