// The scripted-menu editor (command "emenus"): the title, the background picture and the
// nine items of the scripted menu as 20 editable rows over its cvars, shown over the scripted
// menu itself, plus "Continue Game" and a row that saves the menu as "new.menu.txt" in the
// game directory, a menu file the "menu" command can load again.
// Depends on: the menu core (drawing, openings), the scripted menu's cvars, cvars, the file
// system (the game directory, replacing a file whole), the console, 2-D drawing (tints),
// sound (menu sounds).
#pragma once

#include <string>

// Rows 0..19 edit cvars; row 20 is "Continue Game", row 21 saves and continues.
constexpr int MENU_EDITOR_ROWS = 22;
constexpr int MENU_EDITOR_CVAR_ROWS = 20;
// The edit text holds a copied value of up to this many bytes with its zero; typing extends
// it only while it is shorter than MENU_EDITOR_TYPED_MAX.
constexpr int MENU_EDITOR_TEXT_SIZE = 8192;
constexpr int MENU_EDITOR_TYPED_MAX = 40;
// The file the last row writes, below the game directory.
constexpr const char* MENU_EDITOR_FILE = "new.menu.txt";

extern int menu_editor_row;
extern int menu_editor_editing;
// The cvar ENTER last chose on a row (null after every cursor move): BACKSPACE writes to it.
extern const char* menu_editor_selected;
extern char menu_editor_text[MENU_EDITOR_TEXT_SIZE];

void Menu_OpenEditor_f();
void Menu_EditorDraw();
void Menu_EditorKey(int key);
// Writes "new.menu.txt"; 1 when written, 0 when it could not be (a console message says so).
int Menu_EditorSave();
// The text of the menu file the editor writes, from the scripted menu's cvars now.
std::string Menu_EditorFileText();
// The cvar a row edits: row 0 `menu_0`, row 1 `menu_image`, row 2k menu_k and row 2k + 1
// xmenu_k for k = 1..9; null for the last two rows.
const char* Menu_EditorRowCvar(int row);

// A text box drawn in a colour (modulated), then white and the replace mode again.
void Menu_DrawTintedTextBox(int x, int y, int width, int lines, float red, float green, float blue);
