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

// A 2-D picture: its size, texture number and texture coordinates.
struct PicRecord {
    int width;
    int height;
    int texnum;
    float s0, t0, s1, t1;
};
// A picture of the graphics WAD file (looked up once; keep the record).
PicRecord* Draw_LoadWadPic(const char* name);
void Draw_Picture(int x, int y, PicRecord* pic);
// The backtile texture over the rectangle.
void Draw_TileRect(int x, int y, int width, int height);
// Text with colour markup; max_chars 0 draws all of it.
void Draw_ColorString(int x, int y, const char* text, int max_chars);
void Draw_DimScreen();
void Draw_MapShotScreen();
// The 2-D projection over the window.
void GL_Enter2D();
// Centre text step per frame, and the modal question's text; draw_modal_active is set while the
// modal question is on screen.
void SCR_CheckCenterText();
void SCR_DrawModalText();
extern int draw_modal_active;
// A crosshair of the crosshair script (index = the `crosshair` value - 1) at the screen centre.
void Draw_CrosshairImage(int index);
// Seconds the centre text stays up (the loading plaque clears it).
extern float draw_centertime_left;
