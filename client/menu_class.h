// Class selection (command "menu_misc2"): one picture per class of the running game, chosen
// with the arrows; ENTER sends the class's impulse (33 for the first, 40 for the eighth).
// Which classes the eight pictures stand for is the game program's business.
// Depends on: the menu core (drawing, openings, cursor keys), 2-D drawing (cached pictures),
// the command buffer, sound (menu sounds).
#pragma once

constexpr int MENU_CLASS_COUNT = 8;
// The impulse of class 0; class k sends this + k.
constexpr int MENU_CLASS_FIRST_IMPULSE = 33;
// The class under the cursor (0..7).
extern int menu_class_cursor;
// The picture path of class k (0..7).
extern const char* const menu_class_pictures[MENU_CLASS_COUNT];

void Menu_OpenMisc2_f();
void Menu_ClassDraw();
void Menu_ClassKey(int key);
// LEFTARROW and RIGHTARROW: only the change sound.
void Menu_ClassAdjust(int direction);
