// Status bar: the 2-D overlay at the foot of the screen (armour, face, health, ammunition,
// weapons, items, frag boxes), the score panel, the deathmatch rankings, the end-of-level
// screen and the finale picture. It reads only the client level state `cl` and draws through
// the 2-D drawing calls; the calls go through `sbar_draw_calls` so a test can record them.
// Two expansion modes (`com_vexmoor_mode`, `com_skarn_mode`) change pictures and layout.
// Depends on: 2-D drawing (pictures, glyphs, fills, text), the client state, the screen layer
// (status-bar height, console height), the command and cvar tables, the menu picture call.
#pragma once

#include "foundation/host.h"  // MAX_SCOREBOARD

struct PicRecord;

void StatusBar_Startup();

// The status bar, the intermission and the finale screens, from the screen update.
void StatusBar_Draw();
void StatusBar_DrawIntermission();
void StatusBar_DrawFinale();

// "+showscores" / "-showscores".
void StatusBar_ShowScoresPress_f();
void StatusBar_ShowScoresRelease_f();

// Drawing in status-bar coordinates: (x, y) lands at (x + xofs, y + screen height - 24), where
// xofs centres the 320-pixel bar, or is 0 in deathmatch.
void StatusBar_DrawPicture(int x, int y, PicRecord* pic);
void StatusBar_DrawPictureAlpha(int x, int y, PicRecord* pic, float alpha);
void StatusBar_DrawGlyph(int x, int y, int character);
void StatusBar_DrawText(int x, int y, const char* text);

// Decimal text of value ("-" first for negatives) into out (out_size bytes, at least 12 for
// every int); returns its length.
int StatusBar_FormatInt(int value, char* out, int out_size);
// Big-digit number, right-aligned in a field of `digits` 24-pixel cells (only the last digits
// when it is longer); colour 0 the normal digits, 1 the warning digits.
void StatusBar_DrawNumber(int x, int y, int value, int digits, int colour);
// The same at absolute screen coordinates, opaque.
void StatusBar_DrawIntermissionNumber(int x, int y, int value, int digits, int colour);

// Rebuilds the sorted slot list: slots in use, most frags first, equal frags in slot order.
void StatusBar_SortFrags();
// The middle shade of the 16-colour palette row starting at base.
int StatusBar_ColourRowIndex(int base);

void StatusBar_DrawScores();
void StatusBar_DrawSoloScores();
void StatusBar_DrawInventory();
void StatusBar_DrawFrags();
void StatusBar_DrawFace();
void StatusBar_DrawRanking();
void StatusBar_DrawMiniRanking();

// Module state.
extern int sbar_showscores;
extern int sbar_sorted_slots[MAX_SCOREBOARD];
extern int sbar_sorted_count;

// The 2-D calls the status bar makes. They start out as the 2-D drawing module's own; a test
// swaps in recorders. A null picture is never passed on.
struct StatusBarDrawCalls {
    PicRecord* (*load_wad_pic)(const char* name);
    PicRecord* (*cache_pic)(const char* path);
    void (*picture)(int x, int y, PicRecord* pic);
    void (*translucent_picture)(int x, int y, PicRecord* pic, float alpha);
    void (*menu_picture)(int x, int y, PicRecord* pic);  // on the centred 320-pixel menu column
    void (*glyph)(int x, int y, int character);
    void (*color_string)(int x, int y, const char* text, int max_chars);
    void (*fill_rect)(int x, int y, int width, int height, int palette_index);
};
extern StatusBarDrawCalls sbar_draw_calls;
// The calls as they are at start: the 2-D drawing module's.
extern const StatusBarDrawCalls sbar_default_draw_calls;
