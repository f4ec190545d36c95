// 2-D pictures and text drawing (placeholder header: holds only what other modules need so far).
#pragma once

// The loading disc, drawn by the file loader before each read.
void Draw_ShowDisc();

// Start-up of the 2-D drawing.
void Draw_Startup();

// Console background down to that line, with the version line.
void Draw_ConsoleBackdrop(int lines);
// One 8 x 8 character (codes 128 and above come from the alternate half of the set).
void Draw_Glyph(int x, int y, int character);
// The colour glyphs are drawn in next (each 0..1); white is 1, 1, 1, 1.
void Draw_SetColour(float red, float green, float blue, float alpha);
// 1: glyph textures are modulated by the colour (coloured text); 0: back to replace mode.
void Draw_SetModulate(int modulate);

// A cached 2-D picture (records owned by the 2-D drawing).
struct PicRecord;
// The cached picture of a path.
PicRecord* Draw_CachePic(const char* path);
