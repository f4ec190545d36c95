// 2-D pictures and text drawing: everything flat on the screen. Pictures come from the
// graphics WAD file or from ".lmp" files (each replaceable by an external true-colour image);
// text is the 8 x 8 character set with its colour markup ("&f" + red, green, blue digits in
// ninths + two unused characters, "&r" back to white); the centre message with its layout
// codes, the modal yes/no question, the console background, the loading disc, the map-shot
// loading screen and a few fills. Coordinates are the 2-D screen of `vid_info`, origin
// top-left, y down. Every OpenGL call is skipped while there is no context (dedicated server,
// tests), so the layout of text can be followed without one.
// Depends on: the texture manager, the video driver (screen size, palette, context flag), the
// WAD2 library, the file system, memory (temporary hunk), cvars and commands, the console,
// the client state with the key layer's last key (centre text and the modal question), sound
// (cleared while the question waits), texture scripts, crosshair and sky-box scripts, the sky.
#pragma once

#include <cstdint>

#include "render/pic_record.h"
#include "render/render_cvars.h"

struct ConsoleVar;
// gl_max_size and gl_particle_limiter are registered here and declared in render/render_cvars.h.

// The cached-picture table: entries are never removed.
constexpr int MAX_CACHED_PICS = 128;
constexpr int CACHED_PIC_PATH_SIZE = 256;
struct CachedPic {
    char path[CACHED_PIC_PATH_SIZE];
    PicRecord pic;
};
extern CachedPic menu_pictable[MAX_CACHED_PICS];
extern int menu_numcachepics;

// Pictures of the graphics WAD file get a record of their own, looked up by lump name (the
// lump itself is never written to, so a tiny picture cannot be overrun). The status bar alone
// loads 158 of them with both expansions.
constexpr int MAX_WAD_PICS = 512;

// Pixels kept of "gfx/menuplyr.lmp" for the player preview.
constexpr int MENUPLYR_MAX_PIXELS = 4096;
// The character set: 16 x 16 cells of a 128 x 128 picture.
constexpr int CHARSET_SIDE = 128;
// Centre text: at most this many bytes with the terminating zero.
constexpr int CENTER_TEXT_SIZE = 1024;

// The loading disc, drawn by the file loader before each read.
void Draw_ShowDisc();
// Start-up of the 2-D drawing (cvars, scripts, commands, character set, pictures).
void Draw_Startup();

// The cached picture of a path; a missing or broken file or a full table is fatal.
PicRecord* Draw_CachePic(const char* path);
// The same, but a picture that cannot be made gives a console message and null (for paths
// that come from a server).
PicRecord* Draw_CachePicChecked(const char* path);
// A picture of the graphics WAD file (the same record every time for one name).
PicRecord* Draw_LoadWadPic(const char* name);

void Draw_Picture(int x, int y, PicRecord* pic);
// The picture tinted (1, 1, 1, alpha); opaque white again afterwards.
void Draw_TranslucentPic(int x, int y, PicRecord* pic, float alpha);
// The player preview ("gfx/menuplyr.lmp") in the colours of a 256-byte translation table.
void Draw_TranslatedPic(int x, int y, PicRecord* pic, const uint8_t* translation);
// The 64 x 64 RGBA image Draw_TranslatedPic uploads (rgba holds 64 * 64 words).
void Draw_BuildTranslatedImage(const PicRecord* pic, const uint8_t* translation, uint32_t* rgba);
// Console background down to that line, with the version line.
void Draw_ConsoleBackdrop(int lines);
// The backtile texture over the rectangle, repeated every 64 pixels.
void Draw_TileRect(int x, int y, int width, int height);
// Untextured rectangle in a palette colour.
void Draw_FillRect(int x, int y, int width, int height, int colour);
// Single coloured points in screen pixels, between a begin and an end (the automap's cells).
void Draw_BeginPoints();
void Draw_Point(float x, float y, float red, float green, float blue);
void Draw_EndPoints();
void Draw_DimScreen();
void Draw_MapShotScreen();
// The level start's map-shot pictures "gfx/mapshots/%s" and "gfx/mapshots/%sname", with the
// blank ones in their place when missing.
void Draw_LoadMapShots(const char* map_name);
// The 2-D projection over the window.
void GL_Enter2D();

// Registers the centre-text cvars and loads the character set.
void Draw_LoadCharset();
// One 8 x 8 character (codes 128 and above come from the alternate half of the set).
void Draw_Glyph(int x, int y, int character);
void Draw_GlyphSized(int x, int y, int character, int width, int height);
// The colour glyphs are drawn in next (each 0..1); white is 1, 1, 1, 1.
void Draw_SetColour(float red, float green, float blue, float alpha);
// 1: glyph textures are modulated by the colour (coloured text); 0: back to replace mode.
void Draw_SetModulate(int modulate);

// Text with colour markup; max_chars 0 draws all of it.
void Draw_ColorString(int x, int y, const char* text, int max_chars);
// The same with the alternate glyphs.
void Draw_ColorStringAlt(int x, int y, const char* text, int max_chars);
// The same with glyphs 8 x max(size / 5, 1) pixels wide and high.
void Draw_ColorStringScaled(int x, int y, const char* text, int max_chars, int size);

// One glyph as the text routines place it: where, which, the side of its square, its colour.
struct DrawGlyphPlacement {
    int x, y;
    int character;
    int size;
    float red, green, blue, alpha;
};
typedef void (*DrawGlyphSink)(void* context, const DrawGlyphPlacement& glyph);
// The walk behind the colour-text routines: hands every glyph drawn (never a space) to the
// sink. alternate sets bit 7 of every character; glyph_size is the cell's side.
void Draw_LayoutColorString(int x, int y, const char* text, int max_chars, int glyph_size,
                            int alternate, DrawGlyphSink sink, void* context);

// Centre message.
void SCR_ShowCenterText(const char* text);
void SCR_CheckCenterText();
void SCR_DrawCenterText();
// The walk behind SCR_DrawCenterText: every glyph with its position and fade alpha.
void SCR_LayoutCenterText(DrawGlyphSink sink, void* context);
// Seconds the centre text stays up (the loading plaque clears it).
extern float draw_centertime_left;
// The current centre text and the client time it started.
extern char draw_center_text[CENTER_TEXT_SIZE];
extern double draw_center_start;
extern int draw_center_lines;

// Modal question: draw_modal_active is set for the one screen refresh that shows it.
void SCR_DrawModalText();
int SCR_AskYesNo(const char* text);
extern int draw_modal_active;
// The window-event pump the question waits on (tests put their own key source here).
extern void (*draw_modal_pump)();

// A crosshair of the crosshair script (index = the `crosshair` value - 1) at the screen centre.
void Draw_CrosshairImage(int index);

// Texture numbers of start-up, kept for the other 2-D users.
extern int draw_charset_texture;
extern int draw_translate_texture;
extern int draw_shiny_texture;
extern int draw_mapshot_name_texture;
extern int draw_mapshot_picture_texture;
