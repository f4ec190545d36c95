// 2-D pictures and text drawing: cached and WAD pictures, the character set and colour text,
// the centre message, the modal question, the console background, fills and the 2-D
// projection. The text routines share one walk (Draw_LayoutColorString, SCR_LayoutCenterText)
// that hands each glyph to a sink; drawing is one sink, a test's list is another.
#include "render/draw.h"

#include "client/client_state.h"
#include "common/local_client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/mss.h"
#include "foundation/sys.h"
#include "foundation/wad.h"
#include "foundation/zone.h"
#include "platform/signals.h"
#include "render/gl_crosshair.h"
#include "render/gl_rscript.h"
#include "render/gl_screen.h"
#include "render/gl_sky.h"
#include "render/gl_texman.h"
#include "render/image_loaders.h"
#include "render/png_loader.h"
#include "render/render_cvars.h"
#include "render/vid.h"
#include "sound/sound.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstring>

// The first menu_numcachepics entries are in use. CachePic hands out pointers into this array, so
// an entry has to stay in its slot for as long as a caller may hold its picture.
CachedPic menu_pictable[MAX_CACHED_PICS];
int menu_numcachepics = 0;

int draw_charset_texture = 0;
// A texture number reserved at start-up with no image. Draw_TranslatedPic uploads a fresh 64x64
// image into it on every call.
int draw_translate_texture = 0;
int draw_shiny_texture = 0;
int draw_mapshot_name_texture = 0;
int draw_mapshot_picture_texture = 0;

// Seconds left to show the message, counted down with host_delta, while draw_center_start is a
// moment on the cl.time clock that the fade and the typing effect measure from.
float draw_centertime_left = 0;
char draw_center_text[CENTER_TEXT_SIZE];
double draw_center_start = 0;
int draw_center_lines = 0;

int draw_modal_active = 0;
// Called over and over while SCR_AskYesNo waits. A replacement has to end up setting
// key_last_pressed to an answer, or the wait ends only on a termination request.
void (*draw_modal_pump)() = VID_PumpMessages;

static ConsoleVar pr_checkextension = {"pr_checkextension", "1"};
static ConsoleVar scr_centertime = {"scr_centertime", "2"};
// Characters per second for text that types itself out.
static ConsoleVar scr_printspeed = {"scr_printspeed", "8"};

// WAD pictures by lump name (see draw.h: the lump is never written over).
struct WadPicEntry {
    char name[WAD_NAME_BYTES];
    PicRecord pic;
};
// Entries are only appended here, not moved or removed, so the pointers Draw_LoadWadPic returns
// (draw_disc and draw_backtile among them) stay good.
static WadPicEntry draw_wadpics[MAX_WAD_PICS];
static int draw_numwadpics = 0;

// The kept pixels of "gfx/menuplyr.lmp" and the size they came with.
static uint8_t menuplyr_pixels[MENUPLYR_MAX_PIXELS];
// How many entries of menuplyr_pixels are valid. It is 0 until the lump has been loaded, and a
// translated picture built before then is entirely clear.
static int menuplyr_pixel_count = 0;

// Its width and height are the screen's, not the image's, once LoadConsoleBackground has run.
static PicRecord draw_conback;
// Null until Draw_Startup has loaded the WAD pictures, which is why the drawing functions test it
// and draw_backtile first.
static PicRecord* draw_disc = nullptr;
static PicRecord* draw_backtile = nullptr;

static char draw_modal_text[CENTER_TEXT_SIZE];

static constexpr float NINTH = 0.1111111f;
static constexpr int MODAL_LINE_CHARS = 40;

// ---------------------------------------------------------------------------------------------
// OpenGL helpers (nothing happens without a context).

static void SetTextureMode(int modulate)
{
    if (vid_gl_context)
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, modulate ? GL_MODULATE : GL_REPLACE);
}

// Under the projection of GL_Enter2D y grows downwards, so (x0, y0) with (s0, t0) is the top left
// corner. It binds and opens its own glBegin, so it must not be called inside a run of glyphs.
static void TexturedQuad(int texnum, float x0, float y0, float x1, float y1, float s0, float t0,
                         float s1, float t1)
{
    if (!vid_gl_context)
        return;
    GL_Bind(texnum);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(x0, y0);
    glTexCoord2f(s1, t0);
    glVertex2f(x1, y0);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y1);
    glTexCoord2f(s0, t1);
    glVertex2f(x0, y1);
    glEnd();
}

// The glyph's quad inside a run already begun with glBegin(GL_QUADS).
static void GlyphVertices(int x, int y, int character, int width, int height)
{
    constexpr float cell = 1.0f / 16;
    const int c = character & 255;
    // The character set is a 16 by 16 grid: the low four bits pick the column and the high four
    // the row. 'A' is 65, so column 1 and row 4, giving s = 0.0625 and t = 0.25.
    const float s = float(c & 15) * cell, t = float(c >> 4) * cell;
    glTexCoord2f(s, t);
    glVertex2f(float(x), float(y));
    glTexCoord2f(s + cell, t);
    glVertex2f(float(x + width), float(y));
    glTexCoord2f(s + cell, t + cell);
    glVertex2f(float(x + width), float(y + height));
    glTexCoord2f(s, t + cell);
    glVertex2f(float(x), float(y + height));
}

void Draw_SetColour(float red, float green, float blue, float alpha)
{
    if (vid_gl_context)
        glColor4f(red, green, blue, alpha);
}

// With modulate off, the state GL_Enter2D sets, the texture replaces the current colour, so a tint
// or alpha given to Draw_SetColour shows on a picture only after this has been turned on.
void Draw_SetModulate(int modulate) { SetTextureMode(modulate); }

// ---------------------------------------------------------------------------------------------
// Pictures.

static int HeaderOf(const uint8_t* data, int length, WadPicHeader* header)
{
    // A raw picture lump has 8 bytes of header before its pixels, which is why the callers read
    // from data + 8. A file that failed to load arrives as null and is refused here too.
    return data && length >= 8 && W_ReadPicHeader(data, length, header);
}

// The decoder of a file in one of the image formats the texture manager reads, by the
// extension of its path; null for any other path.
using ImageDecoder = uint8_t* (*)(const uint8_t* data, int length, const char* path);
static ImageDecoder ImageDecoderFor(const char* path)
{
    const char* dot = strrchr(path, '.');
    const char* slash = strrchr(path, '/');
    // A dot before the last slash belongs to a directory: "a.b/pic" has no extension and so is
    // loaded as a lump.
    if (!dot || (slash && slash > dot))
        return nullptr;
    static const struct {
        const char* extension;
        ImageDecoder decode;
    } decoders[] = {{".tga", Image_DecodeTGAOrRefuse}, {".pcx", Image_DecodePCX}, {".png", Image_DecodePNG},
                    {".jpg", Image_DecodeJPG}, {".jpeg", Image_DecodeJPG}};
    for (const auto& d : decoders)
        if (!COM_CompareNoCase(dot, d.extension))
            return d.decode;
    return nullptr;
}

static PicRecord* RefusePic(const char* path, int fatal)
{
    if (fatal)
        SysWin_FatalError("Draw_CachePic: failed to load '%s'", path);
    Console_Printf("Draw_CachePic: failed to load '%s'\n", path);
    return nullptr;
}

// A picture stored as an image file (".tga", ".pcx", ".png", ".jpg"): that file's image is the
// picture, in its own size; there is no lump behind it. A file that is no such image is
// refused with a message (a broken TGA does not abort the game here, as a texture would).
static int LoadImagePic(const char* path, ImageDecoder decode, PicRecord* pic)
{
    const uint8_t* data = COM_LoadToTemp(path);
    if (!data)
        return 0;
    uint8_t* pixels = decode(data, com_filesize, path);
    // The decoder leaves the size in globals, so it is copied at once, before another image load
    // can change it.
    const int width = img_width, height = img_height;
    if (!pixels || width <= 0 || height <= 0) {
        // The decoded pixels belong to this function. An image of zero size still has a block to
        // free, and the normal path frees it after the upload.
        if (pixels)
            MSS_FREE(pixels, "draw");
        return 0;
    }
    int alpha = 0;
    // The search stops at the first texel whose alpha byte is below 255, so only a fully opaque
    // image is uploaded without alpha. The 64-bit product keeps a large width times height from
    // overflowing.
    for (int64_t i = 0; i < int64_t(width) * height && !alpha; i++)
        alpha = pixels[i * 4 + 3] < 255;
    char identifier[GL_TEXTURE_IDENT_SIZE];
    snprintf(identifier, sizeof identifier, "%s", path);
    // The last argument is the bytes per pixel: 4 for decoded RGBA here, 1 for the palette indices
    // of a lump.
    const int texnum = GL_LoadTexture(identifier, width, height, pixels, 0, alpha, 4);
    MSS_FREE(pixels, "draw");
    *pic = PicRecord{width, height, texnum, 0, 0, 1, 1, 0};
    return 1;
}

// A picture stored as a raw picture lump (".lmp"), which an external image may replace.
static int LoadLumpPic(const char* path, PicRecord* pic)
{
    const uint8_t* data = COM_LoadToTemp(path);
    WadPicHeader header;
    if (!HeaderOf(data, com_filesize, &header))
        return 0;
    const uint8_t* pixels = data + 8;
    const int pixel_count = header.width * header.height;
    // The raw indices of this one picture are kept because Draw_BuildTranslatedImage recolours
    // them later, after the loaded file is gone. They are taken before an external image is looked
    // for, so the recoloured preview comes from the lump even when the plain picture was replaced.
    if (!strcmp(path, "gfx/menuplyr.lmp")) {
        menuplyr_pixel_count = pixel_count < MENUPLYR_MAX_PIXELS ? pixel_count : MENUPLYR_MAX_PIXELS;
        memcpy(menuplyr_pixels, pixels, size_t(menuplyr_pixel_count));
    }
    *pic = PicRecord{header.width, header.height, 0, 0, 0, 1, 1, 0};
    pic->texnum = GL_LoadExternalTexture(path, 0, 0);
    if (pic->texnum) {
        // Only pictures under "pics/" take the size of their replacement. Any other keeps the
        // lump's size, so a sharper image of 640x400 for a 320x200 lump still fills 320x200 on the
        // screen and the layout does not shift.
        if (!strncmp(path, "pics/", 5) && img_width > 0 && img_height > 0) {
            pic->width = img_width;
            pic->height = img_height;
        }
    } else {
        char identifier[GL_TEXTURE_IDENT_SIZE];
        snprintf(identifier, sizeof identifier, "%s", path);
        pic->texnum = GL_LoadTexture(identifier, header.width, header.height, pixels, 0, 1, 1);
    }
    return 1;
}

static PicRecord* CachePic(const char* path, int fatal)
{
    // A repeated path gets the same record back, so a change made through one pointer is seen by
    // everyone who asked for that path. The comparison is case-sensitive.
    for (int i = 0; i < menu_numcachepics; i++) {
        if (!strcmp(menu_pictable[i].path, path))
            return &menu_pictable[i].pic;
    }
    if (strlen(path) >= sizeof menu_pictable[0].path) {
        // A longer path could only be kept cut short, and would then match another.
        if (fatal)
            SysWin_FatalError("Draw_CachePic: failed to load '%s'", path);
        Console_Printf("Draw_CachePic: path too long\n");
        return nullptr;
    }
    if (menu_numcachepics >= MAX_CACHED_PICS) {
        if (fatal)
            SysWin_FatalError("menu_numcachepics == MAX_CACHED_PICS");
        Console_Printf("Draw_CachePic: no room for '%s'\n", path);
        return nullptr;
    }

    // Pictures come as raw lumps or, like the other pictures the engine names by file (map
    // shots, sky faces, the cursor of the mouse HUD), as images of the texture manager's formats.
    PicRecord pic;
    const ImageDecoder decode = ImageDecoderFor(path);
    // The picture is loaded into a local record first. A slot is taken only after success, so a
    // failed path leaves no entry behind and is tried again on the next call.
    const int loaded = decode ? LoadImagePic(path, decode, &pic) : LoadLumpPic(path, &pic);
    if (!loaded)
        return RefusePic(path, fatal);
    CachedPic* entry = &menu_pictable[menu_numcachepics++];
    snprintf(entry->path, sizeof entry->path, "%s", path);
    entry->pic = pic;
    return &entry->pic;
}

PicRecord* Draw_CachePic(const char* path) { return CachePic(path, 1); }
// Returns null on failure, which Draw_Picture accepts, but a caller that reads the size must test
// it.
PicRecord* Draw_CachePicChecked(const char* path) { return CachePic(path, 0); }

PicRecord* Draw_LoadWadPic(const char* name)
{
    char canon[WAD_NAME_BYTES];
    W_CanonName(name, canon);
    for (int i = 0; i < draw_numwadpics; i++) {
        // The comparison covers the full field and does not stop at a terminator, so both names
        // have to be in the form W_CanonName writes.
        if (!memcmp(draw_wadpics[i].name, canon, WAD_NAME_BYTES))
            return &draw_wadpics[i].pic;
    }
    // Tested after the search, so pictures already loaded can still be fetched when the table is
    // full.
    if (draw_numwadpics >= MAX_WAD_PICS)
        SysWin_FatalError("Draw_LoadWadPic: too many pictures");
    const WadLumpInfo* info = W_GetLumpinfo(name);
    const uint8_t* data = W_LumpData(name);
    WadPicHeader header;
    if (!HeaderOf(data, info->size, &header))
        SysWin_FatalError("Draw_LoadWadPic: %s is not a picture", name);

    WadPicEntry* entry = &draw_wadpics[draw_numwadpics++];
    memcpy(entry->name, canon, WAD_NAME_BYTES);
    PicRecord* pic = &entry->pic;
    *pic = PicRecord{header.width, header.height, 0, 0, 0, 1, 1, 0};
    // The search path is probed for both extensions first, and the external loader is called only
    // when one exists. For "disc" that means "gfx/wad/disc.tga" and then "gfx/wad/disc.pcx"; the
    // loader itself is given "gfx/wad/disc".
    char path[64];
    snprintf(path, sizeof path, "gfx/wad/%s.tga", name);
    int external = COM_IsOnSearchPath(path);
    snprintf(path, sizeof path, "gfx/wad/%s.pcx", name);
    external = external || COM_IsOnSearchPath(path);
    if (external) {
        snprintf(path, sizeof path, "gfx/wad/%s", name);
        pic->texnum = GL_LoadExternalTexture(path, 0, 0);
    }
    // Covers both cases: no external file, and an external file that gave no texture.
    if (!pic->texnum) {
        char identifier[GL_TEXTURE_IDENT_SIZE];
        snprintf(identifier, sizeof identifier, "%s", name);
        pic->texnum = GL_LoadTexture(identifier, header.width, header.height, data + 8, 0, 1, 1);
    }
    return pic;
}

void Draw_Picture(int x, int y, PicRecord* pic)
{
    if (!pic)
        return;
    // The size on the screen comes from the record and not from the texture, which is how a
    // replacement image is stretched into the original's place.
    TexturedQuad(pic->texnum, float(x), float(y), float(x + pic->width), float(y + pic->height),
                 pic->s0, pic->t0, pic->s1, pic->t1);
}

void Draw_TranslucentPic(int x, int y, PicRecord* pic, float alpha)
{
    Draw_SetColour(1, 1, 1, alpha);
    Draw_Picture(x, y, pic);
    // The OpenGL colour stays set until changed, so it goes back to opaque white for whatever is
    // drawn next.
    Draw_SetColour(1, 1, 1, 1);
}

// Only the size is taken from pic; the pixels come from menuplyr_pixels. The result is right only
// for the record of "gfx/menuplyr.lmp" with the lump's own width and height.
void Draw_BuildTranslatedImage(const PicRecord* pic, const uint8_t* translation, uint32_t* rgba)
{
    for (int i = 0; i < 64; i++) {
        // Nearest sampling from 64 steps to the picture's rows. With a height of 56, i = 32 reads
        // row 28 and i = 63 reads row 55, the last one, so the index stays inside the picture.
        const int row = (i * pic->height) >> 6;
        for (int j = 0; j < 64; j++) {
            const int column = (j * pic->width) >> 6;
            const int at = row * pic->width + column;
            // Only the first pixels of a large preview are kept: the rest stays clear.
            const int index = at < menuplyr_pixel_count ? menuplyr_pixels[at] : GL_TRANSPARENT_INDEX;
            // Transparency is decided on the original index, before the translation, so a
            // recolouring cannot open or close holes. The value 0 has zero alpha.
            rgba[i * 64 + j] = index == GL_TRANSPARENT_INDEX ? 0 : palette_rgba[translation[index]];
        }
    }
}

void Draw_TranslatedPic(int x, int y, PicRecord* pic, const uint8_t* translation)
{
    if (!pic || !translation || !vid_gl_context)
        return;
    // 16 KB, kept static to stay off the stack. One buffer and one texture serve every
    // translation, so the image is built and uploaded again on each call.
    static uint32_t image[64 * 64];
    Draw_BuildTranslatedImage(pic, translation, image);
    GL_Bind(draw_translate_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
    // Only level 0 is uploaded. OpenGL's default minifying filter wants mipmaps, and without this
    // line the texture would count as incomplete and not be applied.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    TexturedQuad(draw_translate_texture, float(x), float(y), float(x + pic->width),
                 float(y + pic->height), 0, 0, 1, 1);
}

void Draw_ConsoleBackdrop(int lines)
{
    // The picture is as tall as the screen and slides down with the console: at a height of 480
    // with 240 lines open, y is -240 and its lower half shows.
    const int y = lines - vid_info.height;
    const float alpha = con_alpha.value;
    // An alpha of 0 does not hide the console; it selects the scripted texture passes instead of
    // the plain picture.
    if (alpha != 0)
        Draw_TranslucentPic(0, y, &draw_conback, alpha);
    else
        RScript_DrawTexturePasses(0, y, &draw_conback);
    char version[64];
    snprintf(version, sizeof version, "HuxK %s", __DATE__ " " __TIME__);
    const int length = int(strlen(version));
    // Right-aligned with a margin of 8. The text is 25 characters long, so on a width of 640 it
    // starts at 432 and its last glyph at 624, the furthest position Draw_LayoutColorString still
    // keeps on the same row.
    Draw_ColorString(vid_info.width - 8 * length - 8, lines - 16, version, 0);
}

void Draw_TileRect(int x, int y, int width, int height)
{
    if (!draw_backtile)
        return;
    // Texture coordinates come from the screen position, one repeat per 64 units, so neighbouring
    // rectangles join without a seam. An x of 96 gives s = 1.5.
    TexturedQuad(draw_backtile->texnum, float(x), float(y), float(x + width), float(y + height),
                 float(x) / 64, float(y) / 64, float(x + width) / 64, float(y + height) / 64);
}

// Opens a glBegin run that Draw_EndPoints must close. Between the two only Draw_Point belongs:
// binding a texture or drawing a picture inside the run is an OpenGL error.
void Draw_BeginPoints()
{
    if (!vid_gl_context)
        return;
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_POINTS);
}

void Draw_Point(float x, float y, float red, float green, float blue)
{
    if (!vid_gl_context)
        return;
    glColor3f(red, green, blue);
    glVertex2f(x, y);
}

void Draw_EndPoints()
{
    if (!vid_gl_context)
        return;
    glEnd();
    // Puts back the white colour and the texturing that the other 2-D drawing expects.
    glColor3f(1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

void Draw_FillRect(int x, int y, int width, int height, int colour)
{
    if (!vid_gl_context)
        return;
    // The index is wrapped to 0..255 to stay inside the palette's 256 RGB triples. Before a
    // palette is loaded the fill is white.
    const int c = colour & 255;
    float rgb[3] = {1, 1, 1};
    if (host_palette) {
        for (int i = 0; i < 3; i++)
            rgb[i] = float(host_palette[c * 3 + i]) / 255;
    }
    glDisable(GL_TEXTURE_2D);
    // glColor3f sets alpha to 1, so the fill is opaque although blending is on in the 2-D state.
    glColor3f(rgb[0], rgb[1], rgb[2]);
    glBegin(GL_QUADS);
    glVertex2f(float(x), float(y));
    glVertex2f(float(x + width), float(y));
    glVertex2f(float(x + width), float(y + height));
    glVertex2f(float(x), float(y + height));
    glEnd();
    glColor3f(1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

void Draw_DimScreen()
{
    if (!vid_gl_context)
        return;
    // A dim, not a black screen: the quad is mixed with the picture below it.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    // Black at alpha 0.75 leaves a quarter of what was there: a channel of 200 becomes 50.
    glColor4f(0, 0, 0, 0.75f);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(float(vid_info.width), 0);
    glVertex2f(float(vid_info.width), float(vid_info.height));
    glVertex2f(0, float(vid_info.height));
    glEnd();
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

void Draw_ShowDisc()
{
    // Files are read before Draw_Startup has loaded the disc itself, so a missing picture is
    // normal here.
    if (!draw_disc || !vid_gl_context)
        return;
    // The file loader reads at any moment, in the middle of a scene too: the disc is drawn in
    // a 2-D state of its own, and everything that changes for it is put back afterwards.
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    // The attribute stack does not hold the matrices, so both are pushed separately before
    // GL_Enter2D overwrites them.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    GL_Enter2D();
    // Drawn straight to the front buffer, the disc shows at once without a swap, and the
    // half-finished frame in the back buffer is not touched.
    glDrawBuffer(GL_FRONT);
    Draw_Picture(vid_info.width - 24, 0, draw_disc);
    glDrawBuffer(GL_BACK);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Comes after the matrix pops because it also restores the matrix mode the scene was using,
    // which those pops had to change.
    glPopAttrib();
    // glPopAttrib has already restored OpenGL's own binding. GL_Bind was last called with the
    // disc's texture, so it is called again with the earlier one to agree with that.
    GL_Bind(texture);
}

void Draw_MapShotScreen()
{
    if (mapshots.value == 0 || !vid_gl_context)
        return;
    glClear(GL_COLOR_BUFFER_BIT);
    const int half_width = vid_info.width / 2, half_height = vid_info.height / 2;
    // A 256x128 box centred across the screen, above the middle: on 640x480 it runs from (192, 48)
    // to (448, 176).
    TexturedQuad(draw_mapshot_name_texture, float(half_width - 128), float(half_height - 192),
                 float(half_width + 128), float(half_height - 64), 0, 0, 1, 1);
    TexturedQuad(draw_mapshot_picture_texture, 0, 0, float(vid_info.width),
                 float(vid_info.height), 0, 0, 1, 1);
}

void Draw_LoadMapShots(const char* map_name)
{
    char path[MAX_OSPATH];
    snprintf(path, sizeof path, "gfx/mapshots/%s", map_name);
    int picture = GL_LoadExternalTexture(path, 0, 0);
    // The picture and the name fall back to their blank images separately, so a map that has only
    // one of them still shows that one.
    draw_mapshot_picture_texture = picture ? picture : GL_LoadExternalTexture("gfx/mapshots/blankpic", 0, 0);
    snprintf(path, sizeof path, "gfx/mapshots/%sname", map_name);
    int name = GL_LoadExternalTexture(path, 0, 0);
    draw_mapshot_name_texture = name ? name : GL_LoadExternalTexture("gfx/mapshots/blankname", 0, 0);
}

void GL_Enter2D()
{
    if (!vid_gl_context)
        return;
    glViewport(vid_gl_x, vid_gl_y, vid_window_width, vid_window_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The projection spans vid_info units while the viewport spans the window's pixels, so a
    // 640-wide layout in a 1280-pixel window draws each unit two pixels wide. Bottom and top are
    // swapped to put y = 0 at the top.
    glOrtho(0, vid_info.width, vid_info.height, 0, -99999, 99999);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Without a depth test the order of the calls decides what lies on top.
    glDisable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
    // The 2-D state every picture, text and fill counts on, whatever the scene left behind:
    // blending on (the character set and pictures have clear texels, the fills and the dim
    // their alpha), depth writes on, no alpha test, no face culling (a mirror view may leave
    // the back faces culled), texturing on, the texture replacing the colour.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Nothing writes depth while the test is off, but glClear obeys this mask too, and a mask left
    // off would keep the depth buffer from being cleared.
    glDepthMask(GL_TRUE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// ---------------------------------------------------------------------------------------------
// Character set and text.

void Draw_LoadCharset()
{
    // Registered before the early return below, so the variables exist whichever character set is
    // used.
    Cvar_RegisterVariable(&scr_centertime);
    Cvar_RegisterVariable(&scr_printspeed);
    draw_charset_texture = GL_LoadExternalTexture("gfx/wad/conchars", 0, 0);
    if (draw_charset_texture)
        return;
    const WadLumpInfo* info = W_GetLumpinfo("conchars");
    // The copy below always reads a full square of indices, so a shorter lump must be stopped
    // here.
    if (info->size < CHARSET_SIDE * CHARSET_SIDE)
        SysWin_FatalError("Draw_LoadCharset: conchars is %d bytes, not %d", int(info->size),
                          CHARSET_SIDE * CHARSET_SIDE);
    static uint8_t pixels[CHARSET_SIDE * CHARSET_SIDE];
    memcpy(pixels, W_LumpData("conchars"), sizeof pixels);
    // Index 0 is the cells' background: it becomes the transparent index.
    for (uint8_t& p : pixels) {
        if (p == 0)
            p = GL_TRANSPARENT_INDEX;
    }
    char identifier[GL_TEXTURE_IDENT_SIZE] = "charset";
    draw_charset_texture = GL_LoadTexture(identifier, CHARSET_SIDE, CHARSET_SIDE, pixels, 0, 1, 1);
}

// The two size arguments are ignored: the glyph is drawn 8 by 8.
void Draw_GlyphSized(int x, int y, int character, int, int)
{
    Draw_Glyph(x, y, character);
}

void Draw_Glyph(int x, int y, int character)
{
    character &= 255;
    // A glyph is 8 high, so at y = -7 one row is still visible and above that nothing is. Only
    // code 32 counts as blank; 160, the space with its high bit set, is drawn.
    if (character == ' ' || y < -7 || !vid_gl_context)
        return;
    GL_Bind(draw_charset_texture);
    glBegin(GL_QUADS);
    GlyphVertices(x, y, character, 8, 8);
    glEnd();
}

void Draw_LayoutColorString(int x, int y, const char* text, int max_chars, int glyph_size,
                            int alternate, DrawGlyphSink sink, void* context)
{
    if (y < -7 || !text)
        return;
    // Zero means the whole text. The limit counts characters of the string, markup included, not
    // the glyphs drawn.
    int count = max_chars ? max_chars : int(strlen(text));
    float red = 1, green = 1, blue = 1;
    const char* c = text;
    while (*c && count != 0) {
        // An '&' followed by anything but 'f' or 'r' is no markup and is drawn like any other
        // character.
        if (c[0] == '&') {
            if (!c[1])
                return;  // the text ends inside a markup sequence
            if (c[1] == 'f') {
                // The sequence is 7 characters long. Each is checked for the terminator first, so
                // the jump below cannot step past the end of the text.
                for (int i = 2; i <= 6; i++) {
                    if (!c[i])
                        return;
                }
                // One digit per channel in ninths: '0' is 0, '5' about 0.56 and '9' full
                // brightness. The two characters after the three digits are skipped without being
                // used.
                red = float(c[2] - '0') * NINTH;
                green = float(c[3] - '0') * NINTH;
                blue = float(c[4] - '0') * NINTH;
                c += 7;
                count -= 7;
                continue;
            }
            if (c[1] == 'r') {
                red = green = blue = 1;
                if (!c[2] || !c[3])
                    return;
                c += 2;
                count -= 2;
                continue;
            }
        }
        // The cast keeps characters above 127 from turning negative. The alternate set is the
        // lower half of the grid: 'A' goes from 65 to 193, eight rows down.
        const int character = static_cast<unsigned char>(*c) | (alternate ? 0x80 : 0);
        if (*c != ' ')
            sink(context, DrawGlyphPlacement{x, y, character, glyph_size, red, green, blue, 1});
        c++;
        count--;
        x += glyph_size;
        if (x > vid_info.width - 16)
            y += glyph_size;
    }
}

// Drawing sink: one run of quads, the colour set per glyph.
static void GLGlyphSink(void*, const DrawGlyphPlacement& g)
{
    // Colours and vertices are among the few calls allowed inside glBegin, so a sink used for
    // drawing must not bind textures or change modes.
    glColor4f(g.red, g.green, g.blue, g.alpha);
    GlyphVertices(g.x, g.y, g.character, g.size, g.size);
}

static void DrawColorText(int x, int y, const char* text, int max_chars, int size, int alternate)
{
    if (y < -7 || !vid_gl_context)
        return;
    // Modulate lets each glyph's colour tint the texture. The mode and the binding must both be
    // set before glBegin, and replace mode is put back at the end for the pictures that follow.
    SetTextureMode(1);
    GL_Bind(draw_charset_texture);
    glBegin(GL_QUADS);
    Draw_LayoutColorString(x, y, text, max_chars, size, alternate, GLGlyphSink, nullptr);
    glEnd();
    glColor4f(1, 1, 1, 1);
    SetTextureMode(0);
}

void Draw_ColorString(int x, int y, const char* text, int max_chars)
{
    DrawColorText(x, y, text, max_chars, 8, 0);
}

void Draw_ColorStringAlt(int x, int y, const char* text, int max_chars)
{
    DrawColorText(x, y, text, max_chars, 8, 1);
}

void Draw_ColorStringScaled(int x, int y, const char* text, int max_chars, int size)
{
    // Whole steps of 5 pick the scale, never below one: sizes 0 to 9 give 8-unit glyphs, 10 to 14
    // give 16 and 15 gives 24.
    const int step = size / 5;
    DrawColorText(x, y, text, max_chars, 8 * (step > 1 ? step : 1), 0);
}

// ---------------------------------------------------------------------------------------------
// Centre message.

void SCR_ShowCenterText(const char* text)
{
    // Null counts as empty text, which clears the message. A text longer than the buffer is cut.
    snprintf(draw_center_text, sizeof draw_center_text, "%s", text ? text : "");
    draw_centertime_left = scr_centertime.value;
    draw_center_start = cl.time;
    if (print_center_to_console.value != 0)
        Console_Printf("%s\n", draw_center_text);
    // Counts rows, not line breaks, so "a\nb" is 2. SCR_LayoutCenterText chooses the starting
    // height by it.
    draw_center_lines = 1;
    for (const char* c = draw_center_text; *c; c++) {
        if (*c == '\n')
            draw_center_lines++;
    }
}

void SCR_CheckCenterText()
{
    // Takes off one frame's time per call, so it should run once a frame. The subtraction comes
    // before the test of key_dest, so the message also runs out behind an open menu or console.
    draw_centertime_left -= float(host_delta);
    // During an intermission the text stays up after its time has passed.
    if (draw_centertime_left <= 0 && !cl.intermission)
        return;
    if (key_dest != KEYDEST_GAME)
        return;
    SCR_DrawCenterText();
}

// Where character j of a line goes under a layout code.
static void CenterGlyphPosition(char layout, const char* text, int j, int x, int line_y, int* gx,
                                int* gy)
{
    const int width = vid_info.width, height = vid_info.height;
    // Two fifths of the screen below the normal row: on a height of 480, a line at 168 moves to
    // 360.
    const int lower = int(line_y + 0.4f * float(height));
    switch (layout) {
    // The axes are swapped, so characters run down the screen and each further line is a column to
    // the right.
    case 'Y':
        *gx = line_y;
        *gy = x;
        break;
    case 'D':
        *gx = 20 + 16 * j;
        *gy = lower;
        break;
    case 'A':
    case 'H':
        *gx = 20 + 8 * j;
        *gy = lower;
        break;
    // The two digits are tenths of the screen. For "/N52" on 640x480 the origin is (320, 96), and
    // since the first drawn character has j = 4 it lands at x = 352.
    case 'N':
        *gx = 8 * j + width * (text[2] - '0') / 10;
        *gy = height * (text[3] - '0') / 10;
        break;
    case 'O': {
        // A screen narrower than 17 glyphs would leave no characters per row.
        int per_row = width / 8 - 16;
        if (per_row < 1)
            per_row = 1;
        *gx = 8 * (j % per_row) + 4;
        *gy = int(0.4f * float(height)) + 12 * (j / per_row);
        break;
    }
    default:
        *gx = x;
        *gy = line_y;
        break;
    }
}

void SCR_LayoutCenterText(DrawGlyphSink sink, void* context)
{
    const char* text = draw_center_text;
    const double elapsed = cl.time - draw_center_start;
    char layout = 0;
    // strchr also finds the terminator, so without the last test a text of just "/" would be taken
    // for a layout code.
    if (text[0] == '/' && strchr("YDAHNOT", text[1]) && text[1])
        layout = text[1];
    // The '/N' layout needs its two digits.
    if (layout == 'N' && (!text[2] || !text[3]))
        layout = 0;

    int remaining = 9999;
    // The typing effect: at 8 characters a second, 2.5 seconds allow a count of 20. Other messages
    // keep the large count above, which stands for no limit.
    if (cl.intermission || layout == 'T')
        remaining = int(scr_printspeed.value * float(elapsed));

    // Up to four lines start at 0.35 of the height; a longer text starts near the top to have
    // room.
    int line_y = draw_center_lines <= 4 ? int(0.35f * float(vid_info.height)) : 48;
    line_y = int(float(line_y) + centeryoffset.value);

    float alpha = 1;
    if (!cl.intermission && centerfade.value != 0) {
        // Fades in over the first second and out over the next: 0.5 at half a second, 1 at one
        // second, 0.5 at 1.5 and 0 from two seconds on.
        alpha = elapsed < 1 ? float(elapsed) : float(2 - elapsed);
        alpha = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
    }

    // The 'O' layout breaks its rows itself and needs the line whole. For the others a line ends
    // at 40 characters and the rest up to the line break is dropped.
    const int max_line = layout == 'O' ? 4090 : 40;
    // Leaves out the code itself: four characters for 'N' with its digits, two for the other
    // layouts.
    const int skip = layout == 'N' ? 4 : layout ? 2 : 0;
    const char* start = text;
    for (;;) {
        int length = 0;
        while (length < max_line && start[length] && start[length] != '\n')
            length++;
        const int x0 = (vid_info.width - 8 * length) / 2;
        for (int j = skip; j < length; j++) {
            int gx, gy;
            CenterGlyphPosition(layout, text, j, x0 + 8 * j, line_y, &gx, &gy);
            const unsigned char c = static_cast<unsigned char>(start[j]);
            if (c != ' ')
                sink(context, DrawGlyphPlacement{gx, gy, c, 8, 1, 1, 1, alpha});
            // Spaces use up the count as well, so the typing keeps an even pace. The test follows
            // the drawing, so a count of 0 still shows one character.
            if (remaining-- == 0)
                return;
        }
        line_y += 8;
        while (*start && *start != '\n')
            start++;
        if (!*start)
            return;
        start++;
    }
}

void SCR_DrawCenterText()
{
    if (!vid_gl_context)
        return;
    // In this mode the texture is drawn without blending or tint, so the fade has no effect and
    // the cells' clear background covers what is behind it.
    const int solid = centerprint_blend.value == 0 || mod_prydon.value != 0;
    if (solid) {
        glDisable(GL_BLEND);
        SetTextureMode(0);
    } else {
        SetTextureMode(1);
    }
    GL_Bind(draw_charset_texture);
    glBegin(GL_QUADS);
    SCR_LayoutCenterText(GLGlyphSink, nullptr);
    glEnd();
    glColor4f(1, 1, 1, 1);
    SetTextureMode(0);
    // Later 2-D drawing relies on the blending that GL_Enter2D turned on.
    if (solid)
        glEnable(GL_BLEND);
}

// ---------------------------------------------------------------------------------------------
// Modal question.

void SCR_DrawModalText()
{
    const char* start = draw_modal_text;
    int y = int(0.35f * float(vid_info.height));
    for (;;) {
        // Each row is copied out because Draw_ColorString needs a terminated string; the extra
        // byte holds the terminator. A row over 40 characters loses its end.
        char line[MODAL_LINE_CHARS + 1];
        int length = 0;
        while (length < MODAL_LINE_CHARS && start[length] && start[length] != '\n') {
            line[length] = start[length];
            length++;
        }
        line[length] = 0;
        Draw_ColorString((vid_info.width - 8 * length) / 2, y, line, 0);
        y += 8;
        while (*start && *start != '\n')
            start++;
        if (!*start)
            return;
        start++;
    }
}

int SCR_AskYesNo(const char* text)
{
    // With no local client nobody can see the question or press a key, so the answer is yes at
    // once.
    if (!LocalClient_Present())
        return 1;
    snprintf(draw_modal_text, sizeof draw_modal_text, "%s", text ? text : "");
    draw_modal_active = 1;
    // Draws one frame with the flag up. The flag is dropped again before the wait, and the
    // question stays visible because no new frame is drawn until an answer comes.
    SCR_RefreshScreen();
    draw_modal_active = 0;
    S_ClearBuffer();
    // Forgets earlier keys, so a 'y' typed before the question cannot answer it.
    key_last_pressed = 0;
    do {
        // Swallow the key that answers: it must not reach its binding or the console.
        key_event_gate = -1;
        draw_modal_pump();
        // A termination signal answers no; the main loop then quits.
        if (Plat_TerminationRequested())
            return 0;
    } while (key_last_pressed != 'y' && key_last_pressed != 'n' && key_last_pressed != 27);
    SCR_RefreshScreen();
    // 'n' and 27, the Escape key, both give 0.
    return key_last_pressed == 'y';
}

// ---------------------------------------------------------------------------------------------
// Start-up.

static void LoadConsoleBackground()
{
    // Memory taken from the high end of the hunk from here on is given back at the end. Only the
    // texture number and the script outlive this function, so data must not be kept.
    const int mark = Hunk_GetHighMark();
    const uint8_t* data = COM_LoadToTemp("gfx/conback.lmp");
    WadPicHeader header;
    if (!HeaderOf(data, com_filesize, &header))
        SysWin_FatalError("Couldn't load gfx/conback.lmp");
    draw_conback = PicRecord{header.width, header.height, 0, 0, 0, 1, 1, 0};
    draw_conback.texnum = GL_LoadExternalTexture("gfx/conback", 0, 0);
    if (!draw_conback.texnum) {
        char identifier[GL_TEXTURE_IDENT_SIZE] = "conback";
        // Uploaded without alpha, unlike the other lumps: the background is an opaque picture.
        draw_conback.texnum = GL_LoadTexture(identifier, header.width, header.height, data + 8, 0, 0, 1);
    }
    draw_conback.script = RScript_FindTexture("conback");
    // The lump's size was needed only for the upload. From here on the record has the screen's
    // size, which stretches the picture over it and which Draw_ConsoleBackdrop counts on.
    draw_conback.width = vid_info.width;
    draw_conback.height = vid_info.height;
    Hunk_FreeToHighMark(mark);
}

void Draw_Startup()
{
    Cvar_RegisterVariable(&gl_max_size);
    Cvar_RegisterVariable(&pr_checkextension);
    Cvar_RegisterVariable(&gl_particle_limiter);
    Console_Printf("Loading Scripts\n");
    RScript_LoadTextureScripts();
    RScript_LoadModelScripts();
    if (vid_gl_context) {
        GLint max_size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
        // The variable is set by its name, so its registration above has to come first. Without a
        // context it keeps its default.
        Cvar_SetNumber("gl_max_size", float(max_size));
    }
    Cmd_AddCommand("gl_texturemode", GL_FilterMode_f);
    Cmd_AddCommand("loadsky", R_LoadskyCommand_f);
    Cmd_AddCommand("resetTextures", GL_ResetTextures_f);

    Draw_LoadCharset();
    R_LoadCrosshairScript();
    R_LoadRskyboxScript();
    LoadConsoleBackground();
    // Only takes the number, so that later textures do not get it; the image comes with the first
    // translated picture.
    draw_translate_texture = gl_next_texnum++;
    draw_disc = Draw_LoadWadPic("disc");
    draw_backtile = Draw_LoadWadPic("backtile");
    // The blank images stand in until Draw_LoadMapShots is called for a map.
    draw_mapshot_picture_texture = GL_LoadExternalTexture("gfx/mapshots/blankpic", 0, 0);
    draw_mapshot_name_texture = GL_LoadExternalTexture("gfx/mapshots/blankname", 0, 0);
    draw_shiny_texture = GL_LoadExternalTexture("textures/shiny", 0, 1);
}
