// Brush-map loader: turns a map file of version 29 or 30 into the world's model record and
// one record per submodel ("*1", "*2", ...): planes, nodes, leafs, surfaces with their
// texture mappings and light samples, textures handed to the texture manager, compressed
// visibility, the entity text and four collision hulls.
// A map comes from outside (a server names it, a user downloads it), so every offset, count
// and index in it is checked against what is really there before it is used, and trees that
// loop are refused. A bad map ends the level load with a recoverable error naming the map
// and the field; it never reads or writes outside the file or the tables built from it.
// Depends on: the byte reader, the model table, memory (hunk), the file system (".lit" side
// files), the WAD3 libraries, the texture manager, the sky, the scripts, the client's world
// keys (through the renderer's call-up table), the debug allocator, the console, the host (errors).
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/crc.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/mss.h"
#include "foundation/wad.h"
#include "foundation/zone.h"
#include "render/gl_mdl.h"
#include "render/gl_model.h"
#include "render/gl_rscript.h"
#include "render/gl_sky.h"
#include "render/gl_texman.h"
#include "render/render_cvars.h"
#include "render/render_hooks.h"
#include "render/render_state.h"

namespace {

// Version 30 differs from 29 in its texture loading, in its light lump, which already holds three
// bytes per sample, and in the boxes of its clip hulls. The remaining lumps are read alike for
// both.
constexpr int BSPVERSION_K1 = 29;
constexpr int BSPVERSION_HL = 30;
constexpr int HEADER_LUMPS = 15;
// The version word, then an offset and a length of four bytes each per lump: 4 + 15 * 8 = 124
// bytes.
constexpr int HEADER_BYTES = 4 + HEADER_LUMPS * 8;

// The values are positions in the file's lump directory, so they are fixed by the format.
// ReadHeader fills mod_lumps in this order and lump_names runs parallel to it.
enum {
    LUMP_ENTITIES = 0,
    LUMP_PLANES = 1,
    LUMP_TEXTURES = 2,
    LUMP_VERTEXES = 3,
    LUMP_VISIBILITY = 4,
    LUMP_NODES = 5,
    LUMP_TEXINFO = 6,
    LUMP_FACES = 7,
    LUMP_LIGHTING = 8,
    LUMP_CLIPNODES = 9,
    LUMP_LEAFS = 10,
    LUMP_MARKSURFACES = 11,
    LUMP_EDGES = 12,
    LUMP_SURFEDGES = 13,
    LUMP_MODELS = 14,
};

const char* const lump_names[HEADER_LUMPS] = {
    "entities", "planes",   "textures", "vertexes",      "visibility", "nodes",    "texinfo", "faces",
    "lighting", "clipnodes", "leafs",   "marksurfaces", "edges",      "surfedges", "models",
};

// On-disk record sizes.
constexpr int DISK_PLANE = 20;
// These sizes are the sums of the fields the parsers read, not the sizes of the records in memory.
// A node, for example, is a 4-byte plane number, two 2-byte children, six 2-byte bounds and two
// 2-byte face fields: 24 bytes. A parser that reads a different number of bytes per record drifts
// out of step with its lump.
constexpr int DISK_VERTEX = 12;
constexpr int DISK_NODE = 24;
constexpr int DISK_TEXINFO = 40;
constexpr int DISK_FACE = 20;
constexpr int DISK_CLIPNODE = 8;
constexpr int DISK_LEAF = 28;
constexpr int DISK_MARKSURFACE = 2;
constexpr int DISK_EDGE = 4;
constexpr int DISK_SURFEDGE = 4;
constexpr int DISK_MODEL = 64;

// Faces whose texture mapping lacks TEX_SPECIAL may span at most this many texels.
constexpr int MAX_SURFACE_EXTENT = 4095;
// Light samples cover 16 x 16 texels.
constexpr int LIGHT_SAMPLE_SHIFT = 4;
// Frames of one animation chain.
constexpr int MAX_ANIM_FRAMES = 10;

// The map being loaded: each lump as a checked range of its file image, and the version flag.
ByteReader mod_lumps[HEADER_LUMPS];
// Set by Mod_LoadBrushModel before the first parser runs. Mod_ParseFaces needs it to know whether
// light offsets must be multiplied by three.
int mod_version30;

// Never returns, and the parsers count on that: after a failed check they go straight on to use
// the value without a return of their own. Messages longer than 511 characters are cut. The format
// attribute lets the compiler check the arguments against the format.
[[noreturn]] __attribute__((format(printf, 1, 2))) void BadMap(const char* fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Host_Error("Mod_LoadBrushModel: %s: %s", mod_loadmodel->name, text);
}

// Takes a 64-bit count so that the byte size is worked out in 64 bits. The memory belongs to the
// hunk under the map's load name and is not freed piece by piece; no constructors run on it.
template <typename T>
T* HunkArray(int64_t count)
{
    return static_cast<T*>(Hunk_AllocName(count * int64_t(sizeof(T)), mod_loadname));
}

// Returns a copy, so each caller starts at the lump's first byte and reading does not move the
// entry in mod_lumps.
ByteReader LumpReader(int lump)
{
    return mod_lumps[lump];
}

// The number of records in a lump of fixed-size records.
int LumpCount(int lump, int record_size)
{
    // A remainder means the lump is not made of whole records: 50 bytes of 20-byte faces would
    // leave 10 over. Because the count comes from the size, the parsers' loops read exactly to the
    // lump's end and need not test the reader after each record.
    if (mod_lumps[lump].size % record_size)
        Host_Error("MOD_LoadBmodel: funny lump size in %s", mod_loadmodel->name);
    return int(mod_lumps[lump].size / record_size);
}

// Only the letters A to Z are lowered; the rest of the name is kept as it is.
void LowerName(char* name)
{
    for (; *name; name++) {
        if (*name >= 'A' && *name <= 'Z')
            *name = char(*name - 'A' + 'a');
    }
}

// Case-sensitive, so it relies on texture names having gone through LowerName. A name shorter than
// the prefix does not match, as the comparison stops at its terminating zero.
int Prefix(const char* name, const char* prefix)
{
    return !strncmp(name, prefix, strlen(prefix));
}

// ---------------------------------------------------------------------------------------------
// Entities, vertexes, edges, surface edges.

void Mod_ParseEntities()
{
    ModelRecord* m = mod_loadmodel;
    ByteReader r = LumpReader(LUMP_ENTITIES);
    if (!r.size) {
        // Null stands for a map without entity text, and Mod_LoadBrushModel hands this pointer to
        // the worldspawn_keys hook as it is.
        m->entities = nullptr;
        return;
    }
    // The text is parsed as a zero-terminated string, and the lump need not end in a zero.
    m->entities = HunkArray<char>(r.size + 1);
    memcpy(m->entities, r.take(r.size), size_t(r.size));
    m->entities[r.size] = 0;
}

// Must run before Mod_ParseEdges, which checks its vertex numbers against numvertexes.
void Mod_ParseVertexes()
{
    ModelRecord* m = mod_loadmodel;
    int count = LumpCount(LUMP_VERTEXES, DISK_VERTEX);
    ByteReader r = LumpReader(LUMP_VERTEXES);
    m->vertexes = HunkArray<Vector3>(count);
    m->numvertexes = count;
    for (int i = 0; i < count; i++) {
        m->vertexes[i].x = r.f32();
        m->vertexes[i].y = r.f32();
        m->vertexes[i].z = r.f32();
    }
}

void Mod_ParseEdges()
{
    ModelRecord* m = mod_loadmodel;
    int count = LumpCount(LUMP_EDGES, DISK_EDGE);
    ByteReader r = LumpReader(LUMP_EDGES);
    m->edges = HunkArray<BrushEdge>(count);
    m->numedges = count;
    for (int i = 0; i < count; i++) {
        for (int j = 0; j < 2; j++) {
            uint16_t v = r.u16();
            // Checked once here so that Mod_FaceExtents can follow edges to vertexes without
            // testing again.
            if (v >= m->numvertexes)
                BadMap("edge %i has a bad vertex number %i", i, v);
            m->edges[i].v[j] = v;
        }
    }
}

// The sign of an entry is kept because it gives the direction: a value of zero or above starts at
// v[0] of that edge, a negative one at v[1] of the edge with the sign removed. Edge 0 can
// therefore only be used forwards.
void Mod_ParseSurfedges()
{
    ModelRecord* m = mod_loadmodel;
    int count = LumpCount(LUMP_SURFEDGES, DISK_SURFEDGE);
    ByteReader r = LumpReader(LUMP_SURFEDGES);
    m->surfedges = HunkArray<int>(count);
    m->numsurfedges = count;
    for (int i = 0; i < count; i++) {
        int32_t e = r.i32();
        // Widened before the sign is turned, since the negative of the lowest 32-bit value does
        // not fit in 32 bits. Here -2147483648 becomes 2147483648 and is refused as too large.
        int64_t index = e < 0 ? -int64_t(e) : e;
        if (index >= m->numedges)
            BadMap("surface edge %i has a bad edge number %i", i, e);
        m->surfedges[i] = e;
    }
}

// ---------------------------------------------------------------------------------------------
// Textures.

struct MipTex {
    // Lower-cased and zero-terminated by ReadMipTex.
    char name[BRUSH_TEXTURE_NAME];
    int width, height;
    // This pointer and pixels refer to the map's file image and own nothing. Whoever needs to
    // change the pixels must copy them first, as UploadK1Pixels does.
    const uint8_t* base;   // the mip texture's first byte
    int64_t length;        // bytes from base to the end of the lump
    const uint8_t* pixels; // level 0, null when the map holds none
};

// Reads and checks the mip texture at offset within the texture lump.
void ReadMipTex(const ByteReader& lump, int slot, int32_t offset, MipTex* out)
{
    // The mip texture runs on to the end of the lump: its levels lie at offsets from its start.
    const ByteReader mip = lump.sub(offset, lump.size - offset);
    // Once the whole header is known to be there, the reads of the name, the size and the four
    // offsets below need no check of their own.
    if (mip.bad || !mip.has(MIPTEX_HEADER_BYTES))
        BadMap("texture %i lies outside the texture lump", slot);
    ByteReader r = mip;
    const uint8_t* name = r.take(BRUSH_TEXTURE_NAME);
    memcpy(out->name, name, BRUSH_TEXTURE_NAME);
    // The name on disk may fill its field without a terminating zero; in that case its last
    // character is given up.
    out->name[BRUSH_TEXTURE_NAME - 1] = 0;
    // Lowering the name once here lets the later prefix tests, the script lookup and the image
    // lookups work on one spelling, so "SKY1" is recognised as a sky.
    LowerName(out->name);
    uint32_t width = r.u32();
    uint32_t height = r.u32();
    uint32_t offsets[4];
    for (uint32_t& o : offsets)
        o = r.u32();

    // Compared as unsigned numbers before the narrowing to int, so a size with its top bit set
    // counts as huge and is refused rather than turning negative.
    if (width == 0 || height == 0 || width > uint32_t(WAD_MAX_IMAGE_SIDE) || height > uint32_t(WAD_MAX_IMAGE_SIDE))
        BadMap("texture %s has a bad size %u x %u", out->name, width, height);
    // The low four bits must be clear: 48 passes, while 24 leaves 8 and ends the load.
    if ((width & 15) || (height & 15))
        Host_Error("Texture %s is not 16 aligned", out->name);
    out->width = int(width);
    out->height = int(height);
    out->base = mip.data;
    out->length = mip.size;
    out->pixels = nullptr;
    // An offset of zero means the map only names the texture. The pixels pointer then stays null,
    // and the loaders take that as the sign to look elsewhere.
    if (offsets[0]) {
        // The width is widened first so that the product is formed in 64 bits before it is
        // compared with what is left of the lump.
        const ByteReader level0 = mip.sub(offsets[0], int64_t(width) * height);
        if (level0.bad)
            BadMap("texture %s: its pixels lie outside the texture lump", out->name);
        out->pixels = level0.data;
    }
}

BrushTexture* NewTexture(const MipTex& mip)
{
    BrushTexture* tx = HunkArray<BrushTexture>(1);
    memcpy(tx->name, mip.name, sizeof tx->name);
    tx->width = mip.width;
    tx->height = mip.height;
    tx->rscript = RScript_FindTexture(mip.name);
    // -1 means there is no fullbright mask. UploadK1Pixels puts a texture number here when the
    // picture has fullbright pixels.
    tx->fullbright_texturenum = -1;
    return tx;
}

int UploadRGBA(const char* name, int width, int height, const uint8_t* pixels, int alpha)
{
    // The name is copied into a buffer of the identifier's fixed size, which cuts a longer name
    // instead of overrunning.
    char identifier[GL_TEXTURE_IDENT_SIZE];
    snprintf(identifier, sizeof identifier, "%s", name);
    return GL_LoadTexture(identifier, width, height, pixels, 1, alpha, 4);
}

// Looks at the fourth byte of each RGBA pixel and stops at the first one below the limit. With the
// limit of 255 used by the loaders, a single texel that is not fully opaque makes the whole
// texture transparent.
int AnyAlphaBelow(const uint8_t* rgba, int64_t pixels, int limit)
{
    for (int64_t i = 0; i < pixels; i++) {
        if (rgba[i * 4 + 3] < limit)
            return 1;
    }
    return 0;
}

// Sets at most one of the three flags; a name that is just "sky" with some other ending sets none.
// It is called only after the picture was split as a sky.
void SetSkyKind(BrushTexture* tx)
{
    if (Prefix(tx->name, "skyrain"))
        tx->sky_rain = 1;
    else if (Prefix(tx->name, "skylight"))
        tx->sky_light = 1;
    else if (Prefix(tx->name, "skysnow"))
        tx->sky_snow = 1;
}

// The last resort when no picture can be found. The record takes over the size of the placeholder,
// so that size and uploaded picture agree.
void UseNoTexture(BrushTexture* tx)
{
    if (!r_notexture_mip) {
        // Without even the placeholder nothing is uploaded, but the size is still set to values
        // other than zero.
        tx->width = tx->height = 16;
        return;
    }
    tx->width = r_notexture_mip->width;
    tx->height = r_notexture_mip->height;
    // offsets[0] counts bytes from the start of the placeholder's own record, hence the cast to a
    // byte pointer before adding it.
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(r_notexture_mip) + r_notexture_mip->offsets[0];
    tx->gl_texturenum = Mod_UploadPaletted("notexture", tx->width, tx->height, pixels, 1, 0);
}

// The effect colour comes from three digits after the eight-character effect prefix; any
// other character there leaves the colour unset rather than giving values outside 0..225.
void SetEffectColour(BrushTexture* tx)
{
    if (!(tx->water_fx || tx->lava_fx || tx->tele_fx || tx->no_draw))
        return;
    // All three characters are tested before any colour is written, so the colour is set whole or
    // not at all. A short name has its terminating zero at or before index 8 and leaves the
    // function there or earlier, before anything past the digits is read.
    for (int i = 8; i < 11; i++) {
        if (tx->name[i] < '0' || tx->name[i] > '9')
            return;
    }
    // A digit gives 25 steps each: "*lava_fx963" becomes 225, 150, 75.
    for (int i = 0; i < 3; i++)
        tx->effect_colour[i] = (tx->name[8 + i] - '0') * 25;
}

// Version 29 with the map's own 8-bit pixels.
void UploadK1Pixels(BrushTexture* tx, const MipTex& mip)
{
    // Each of these prefixes is eight characters long, which is why SetEffectColour finds its
    // digits from index 8 on.
    if (Prefix(tx->name, "*lava_fx"))
        tx->lava_fx = 1;
    else if (Prefix(tx->name, "*tele_fx"))
        tx->tele_fx = 1;
    else if (Prefix(tx->name, "*waterfx"))
        tx->water_fx = 1;
    else if (Prefix(tx->name, "*no_draw"))
        tx->no_draw = 1;

    int64_t count = int64_t(mip.width) * mip.height;
    // A working copy, because the pixels are altered below and the file image is read-only.
    uint8_t* pixels = static_cast<uint8_t*>(MSS_MALLOC(size_t(count), "gl_model"));
    if (!pixels) {
        // Running out of memory costs this one texture its picture, not the whole level load.
        UseNoTexture(tx);
        return;
    }
    memcpy(pixels, mip.pixels, size_t(count));
    // A known damaged texture of the base game: its first row is replaced by its last.
    if (!strcmp(tx->name, "shot1sid") && mip.width == 32 && mip.height == 32 &&
        CRC16_OfBlock(pixels, int(count)) == 0xFF71)
        memcpy(pixels, pixels + 31 * 32, 32);

    // Must be asked before the loop below overwrites the ordinary pixels. Names beginning with
    // "nofb" opt out of the mask altogether.
    int fullbrights = Prefix(tx->name, "nofb") ? 0 : Mod_HasFullbrights(pixels, int(count));
    tx->gl_texturenum = Mod_UploadPaletted(tx->name, mip.width, mip.height, pixels, 1, 0);
    if (fullbrights) {
        // The same buffer is turned into the mask, which is possible only because the plain
        // picture has already been uploaded. Every pixel below the fullbright range becomes 255,
        // so only pixels inside that range keep an index of their own.
        for (int64_t i = 0; i < count; i++) {
            if (pixels[i] < MOD_FIRST_FULLBRIGHT)
                pixels[i] = 255;
        }
        char mask_name[GL_TEXTURE_IDENT_SIZE];
        // The prefix gives the mask a name different from that of the plain picture, so the two
        // are separate textures to the texture manager.
        snprintf(mask_name, sizeof mask_name, "fbrm_%s", tx->name);
        tx->fullbright_texturenum = Mod_UploadPaletted(mask_name, mip.width, mip.height, pixels, 1, 1);
    }
    MSS_FREE(pixels, "gl_model");
}

// Tries the sources in a fixed order: an external image, the map's own sky picture, the map's own
// ordinary pixels, the placeholder. The first that fits is used.
void LoadTextureK1(BrushTexture* tx, const MipTex& mip)
{
    if (debug_textures_open.value)
        Console_Printf("Loading %s for K1\n", COM_TempFormat("%s/%s", gl_themefolder.text, tx->name));
    int sky = Prefix(tx->name, "sky");
    uint8_t* image = loadimage(tx->name, 0);
    if (image) {
        // loadimage reports the size through globals, which are copied here before any other call
        // can change them.
        int width = img_width, height = img_height;
        // Only a picture of exactly 256 x 128 is split into a sky. An external sky image of
        // another size is uploaded like a wall texture and gets no sky kind.
        if (sky && width == 256 && height == 128) {
            tx->width = width;
            tx->height = height;
            R_SplitSkyTexture(image, 4);
            SetSkyKind(tx);
        } else {
            // Here the record keeps the map's width and height even when the external image is
            // larger, unlike the sky branch above.
            tx->transparent = AnyAlphaBelow(image, int64_t(width) * height, 255);
            tx->gl_texturenum = UploadRGBA(tx->name, width, height, image, tx->transparent);
        }
        MSS_FREE(image, "gl_model");
    } else if (sky && mip.width == 256 && mip.height == 128 && mip.pixels) {
        // The second argument follows the pixel format: 1 for the map's 8-bit pixels, 4 for the
        // RGBA image above.
        R_SplitSkyTexture(mip.pixels, 1);
        SetSkyKind(tx);
    } else if (mip.pixels) {
        UploadK1Pixels(tx, mip);
    } else {
        UseNoTexture(tx);
    }
    // Has to come after UploadK1Pixels, which sets the effect flags this call tests.
    SetEffectColour(tx);
    // Textures whose names begin with "snow" are drawn without a fullbright mask, even if one has
    // just been uploaded for them.
    if (Prefix(tx->name, "snow"))
        tx->fullbright_texturenum = -1;
}

// Tries an external image, then the pixels in the map, then the WAD3 libraries, and falls back to
// the placeholder. Each image buffer is freed as soon as it has been uploaded.
void LoadTextureHL(BrushTexture* tx, const MipTex& mip)
{
    if (debug_textures_open.value)
        Console_Printf("%s\n", COM_TempFormat("%s/%s", gl_themefolder.text, tx->name));
    uint8_t* image = loadimage(tx->name, 0);
    if (image) {
        tx->transparent = AnyAlphaBelow(image, int64_t(img_width) * img_height, 255);
        tx->gl_texturenum = UploadRGBA(tx->name, img_width, img_height, image, tx->transparent);
        MSS_FREE(image, "gl_model");
        return;
    }
    // A leading brace marks a texture with see-through parts. The flag applies to the map's and
    // the libraries' pictures; an external image has already returned above with its own alpha
    // deciding.
    if (tx->name[0] == '{')
        tx->transparent = 1;
    if (mip.pixels) {
        // W_MipToRGBA gets its length as a 32-bit number, while the lump reader counts in 64 bits,
        // so the length is capped rather than wrapped.
        int64_t length = mip.length > INT32_MAX ? INT32_MAX : mip.length;
        image = W_MipToRGBA(mip.base, int32_t(length));
        // A failed conversion is not an error: control falls through to the WAD3 libraries below.
        if (image) {
            tx->gl_texturenum = UploadRGBA(tx->name, mip.width, mip.height, image, tx->transparent);
            MSS_FREE(image, "gl_model");
            return;
        }
    }
    image = W_GetTexture(tx->name);
    if (image) {
        // The picture now comes from a library, so its size replaces the one the map gave.
        tx->width = img_width;
        tx->height = img_height;
        tx->gl_texturenum = UploadRGBA(tx->name, img_width, img_height, image, tx->transparent);
        MSS_FREE(image, "gl_model");
        return;
    }
    UseNoTexture(tx);
}

// Frame number of an animated texture's second character: 0..9 main chain, 10..19 the
// alternate chain (letters A to J, either case).
int AnimFrame(const BrushTexture* tx)
{
    // The first character is the "+" that marks an animated texture. "+3lamp" gives 3 and "+clamp"
    // gives 10 + 2 = 12; any other second character ends the load.
    int c = tx->name[1];
    if (c >= 'a' && c <= 'z')
        c -= 'a' - 'A';
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'J')
        return MAX_ANIM_FRAMES + c - 'A';
    Host_Error("Bad animating texture %s", tx->name);
}

// Joins the first count entries into a ring. The array must have no gaps: "+0lamp" and "+2lamp"
// without "+1lamp" make a count of 3 with entry 1 empty, which ends the load. The parameter named
// first only supplies the name for that message, and a count of zero does nothing.
void LinkChain(BrushTexture** frames, int count, BrushTexture* first, BrushTexture* other)
{
    for (int j = 0; j < count; j++) {
        BrushTexture* tx = frames[j];
        if (!tx)
            Host_Error("Missing frame %i of %s", j, first->name);
        // Each frame gets two time steps. In a chain of three the total is 6, frame 1 runs from 2
        // up to 4, and the frame after number 2 is number 0 again.
        tx->anim_total = count * 2;
        tx->anim_min = j * 2;
        tx->anim_max = j * 2 + 2;
        tx->anim_next = frames[(j + 1) % count];
        if (other)
            tx->alternate_anims = other;
    }
}

// Gathers a whole sequence when it meets the first of its textures and links it in one go.
// Textures belong together when their names agree from the third character on, so "+0lamp",
// "+1lamp" and "+alamp" form one sequence.
void Mod_BuildAnimations()
{
    ModelRecord* m = mod_loadmodel;
    for (int i = 0; i < m->numtextures; i++) {
        BrushTexture* tx = m->textures[i];
        // A set anim_next shows that the texture was linked along with an earlier one. This also
        // holds for a single frame, whose next frame is itself.
        if (!tx || tx->name[0] != '+' || tx->anim_next)
            continue;
        BrushTexture* anims[MAX_ANIM_FRAMES] = {};
        BrushTexture* altanims[MAX_ANIM_FRAMES] = {};
        int max = 0, altmax = 0;
        // Starting at i is enough: had a member of this sequence stood earlier in the table, the
        // sequence would have been gathered from there.
        for (int j = i; j < m->numtextures; j++) {
            BrushTexture* tx2 = m->textures[j];
            if (!tx2 || tx2->name[0] != '+' || strcmp(tx2->name + 2, tx->name + 2))
                continue;
            int frame = AnimFrame(tx2);
            if (frame < MAX_ANIM_FRAMES) {
                anims[frame] = tx2;
                // max is the highest frame number plus one, not the number of textures found,
                // which is how LinkChain can notice a missing frame.
                if (frame + 1 > max)
                    max = frame + 1;
            } else {
                frame -= MAX_ANIM_FRAMES;
                altanims[frame] = tx2;
                if (frame + 1 > altmax)
                    altmax = frame + 1;
            }
        }
        // Every frame of one chain points to the first frame of the other, so a switch between
        // them always starts at frame 0. When the other chain is empty the pointer is not set.
        LinkChain(anims, max, tx, altmax ? altanims[0] : nullptr);
        LinkChain(altanims, altmax, tx, max ? anims[0] : nullptr);
    }
}

// The lump begins with a count and a table of offsets, one per slot. Slots keep their numbers even
// when unused, because the texture mappings refer to textures by slot.
void Mod_ParseTextures(int hl)
{
    ModelRecord* m = mod_loadmodel;
    ByteReader r = LumpReader(LUMP_TEXTURES);
    // Null tells Mod_ParseTexMappings that the map has no textures, and it then uses the
    // placeholder for all mappings.
    m->textures = nullptr;
    m->numtextures = 0;
    if (!r.size)
        return;
    int32_t count = r.i32();
    // The count is held against the bytes that remain, at four per offset, before anything is
    // allocated for it.
    if (r.bad || !r.holds(count, 4))
        BadMap("the texture lump holds a bad texture count %i", count);
    m->textures = HunkArray<BrushTexture*>(count);
    m->numtextures = count;
    // A second reader, left at the start of the lump: the offsets count from there, while r moves
    // along the table.
    const ByteReader lump = LumpReader(LUMP_TEXTURES);
    for (int i = 0; i < count; i++) {
        int32_t offset = r.i32();
        // -1 marks an unused slot. Mod_BuildAnimations and Mod_ParseTexMappings both test for a
        // null entry.
        if (offset == -1)
            continue;
        MipTex mip;
        ReadMipTex(lump, i, offset, &mip);
        BrushTexture* tx = NewTexture(mip);
        m->textures[i] = tx;
        if (hl)
            LoadTextureHL(tx, mip);
        else
            LoadTextureK1(tx, mip);
    }
    // Only after the loop, since the frames of one animation may stand anywhere in the table.
    Mod_BuildAnimations();
}

void Mod_ParseTexturesK1() { Mod_ParseTextures(0); }
void Mod_ParseTexturesHL() { Mod_ParseTextures(1); }

// ---------------------------------------------------------------------------------------------
// Lighting.

// The ".lit" side file: "KLIT", version 1, then 3 bytes per sample of the light lump. Returns
// 1 when its colours were taken.
int Mod_LoadLitFile(int lump_length)
{
    ModelRecord* m = mod_loadmodel;
    char base[MAX_OSPATH];
    COM_CopyWithoutExtension(m->name, base, sizeof base);
    char path[MAX_OSPATH];
    // A path that does not fit is given up, as a cut one could name a different file.
    if (snprintf(path, sizeof path, "%s.lit", base) >= int(sizeof path))
        return 0;
    if (!COM_IsOnSearchPath(path))
        return 0;

    // Taken before the file is loaded, so that a refused file can be dropped from the hunk at the
    // end. An accepted file must stay, because lightdata points into it.
    int mark = Hunk_GetLowMark();
    uint8_t* data = COM_LoadToHunk(path);
    if (!data)
        return 0;
    ByteReader r(data, com_filesize);
    const uint8_t* magic = r.take(4);
    int32_t version = r.i32();
    // The reader's flag is tested first, so the four magic bytes are compared only when the file
    // was long enough to hold them.
    if (r.bad || memcmp(magic, "KLIT", 4)) {
        Console_Printf("Corrupt .lit file (old version?), ignoring\n");
    } else if (version != 1) {
        Console_Printf("Unknown .lit file version (%d)\n", version);
    } else if (r.left() < 3 * int64_t(lump_length)) {
        // Faces index the side file by the map's own sample offsets: a short file would
        // send them past its end.
        Console_Printf("%s is shorter than the map's light data, ignoring\n", path);
    } else {
        Console_DevPrintf("%s loaded", path);
        // Skips the four magic bytes and the four-byte version.
        m->lightdata = data + 8;
        m->lightdata_size = int(r.left());
        return 1;
    }
    Hunk_FreeToLowMark(mark);
    return 0;
}

// Leaves three bytes per sample in lightdata whichever source is used, so the rest of the loader
// handles one layout. A side file is preferred over the map's own light and is tried even when the
// lump is empty.
void Mod_ParseLightingK1()
{
    ModelRecord* m = mod_loadmodel;
    ByteReader r = LumpReader(LUMP_LIGHTING);
    m->lightdata = nullptr;
    m->lightdata_size = 0;
    if (Mod_LoadLitFile(int(r.size)))
        return;
    if (!r.size)
        return;
    m->lightdata = HunkArray<uint8_t>(r.size * 3);
    m->lightdata_size = int(r.size * 3);
    const uint8_t* in = r.take(r.size);
    for (int64_t i = 0; i < r.size; i++) {
        // The single brightness is repeated for red, green and blue: sample 5 lands in bytes 15,
        // 16 and 17. This is why Mod_ParseFaces multiplies version 29 light offsets by three.
        m->lightdata[i * 3] = m->lightdata[i * 3 + 1] = m->lightdata[i * 3 + 2] = in[i];
    }
}

// The lump is taken over byte for byte, as it already holds three bytes per sample. It is copied
// to the hunk so that the surfaces do not point into the file image.
void Mod_ParseLightingHL()
{
    ModelRecord* m = mod_loadmodel;
    ByteReader r = LumpReader(LUMP_LIGHTING);
    m->lightdata = nullptr;
    m->lightdata_size = 0;
    if (!r.size)
        return;
    char name[64];
    snprintf(name, sizeof name, "%s lightmaps", mod_loadname);
    m->lightdata = static_cast<uint8_t*>(Hunk_AllocName(r.size, name));
    m->lightdata_size = int(r.size);
    memcpy(m->lightdata, r.take(r.size), size_t(r.size));
}

// ---------------------------------------------------------------------------------------------
// Planes, texture mappings, faces.

void Mod_ParsePlanes()
{
    ModelRecord* m = mod_loadmodel;
    int count = LumpCount(LUMP_PLANES, DISK_PLANE);
    ByteReader r = LumpReader(LUMP_PLANES);
    m->planes = HunkArray<BrushPlane>(count);
    m->numplanes = count;
    for (int i = 0; i < count; i++) {
        BrushPlane* p = &m->planes[i];
        int bits = 0;
        for (int j = 0; j < 3; j++) {
            p->normal[j] = r.f32();
            // signbits gets one bit per negative component, x being the lowest: a normal of (-0.6,
            // 0, 0.8) gives 1 and (0, -1, 0) gives 2.
            if (p->normal[j] < 0)
                bits |= 1 << j;
        }
        p->dist = r.f32();
        p->type = uint8_t(r.i32());
        p->signbits = uint8_t(bits);
    }
}

void Mod_ParseTexMappings()
{
    ModelRecord* m = mod_loadmodel;
    int count = LumpCount(LUMP_TEXINFO, DISK_TEXINFO);
    ByteReader r = LumpReader(LUMP_TEXINFO);
    m->texinfo = HunkArray<BrushTexMapping>(count);
    m->numtexinfo = count;
    for (int i = 0; i < count; i++) {
        BrushTexMapping* t = &m->texinfo[i];
        // Two rows of four: the first three numbers of a row are the axis, the fourth is the shift
        // along it. Number 5, for example, goes to vecs[1][1].
        for (int j = 0; j < 8; j++)
            t->vecs[j / 4][j % 4] = r.f32();
        int32_t miptex = r.i32();
        t->flags = r.i32();

        float len1 = std::sqrt(t->vecs[0][0] * t->vecs[0][0] + t->vecs[0][1] * t->vecs[0][1] + t->vecs[0][2] * t->vecs[0][2]);
        float len2 = std::sqrt(t->vecs[1][0] * t->vecs[1][0] + t->vecs[1][1] * t->vecs[1][1] + t->vecs[1][2] * t->vecs[1][2]);
        // The mean length of the two axes tells how many texels fall on one world unit. Lengths of
        // 0.5 and 0.25 average 0.375, which gives 3; an unscaled texture has length 1 and gives 1.
        float len = (len1 + len2) / 2;
        t->mipadjust = len < 0.32f ? 4 : len < 0.49f ? 3 : len < 0.99f ? 2 : 1;

        if (!m->textures) {
            t->texture = r_notexture_mip;
            // Clearing the flags also removes TEX_SPECIAL, so faces with the placeholder are held
            // to MAX_SURFACE_EXTENT.
            t->flags = 0;
            continue;
        }
        if (miptex < 0 || miptex >= m->numtextures)
            Host_Error("miptex >= loadmodel->numtextures");
        t->texture = m->textures[miptex];
        // The number was in range but the slot is unused; this is treated like a map without
        // textures. The placeholder may itself be null, so users of the texture must test it.
        if (!t->texture) {
            t->texture = r_notexture_mip;
            t->flags = 0;
        }
    }
}

// Projects the face's corners on the two texture axes and rounds the range outwards to whole light
// samples. Needs the vertexes, edges and surface edges, whose numbers were checked when they were
// parsed, and an edge range that Mod_ParseFaces has already checked.
void Mod_FaceExtents(BrushSurface* s)
{
    ModelRecord* m = mod_loadmodel;
    float mins[2] = {99999, 99999};
    float maxs[2] = {-99999, -99999};
    const BrushTexMapping* tex = s->texinfo;
    for (int i = 0; i < s->numedges; i++) {
        int e = m->surfedges[s->firstedge + i];
        // Either way the corner taken is the one where the walk along this edge starts, so each
        // corner of the face is visited once.
        const Vector3& v = e >= 0 ? m->vertexes[m->edges[e].v[0]] : m->vertexes[m->edges[-e].v[1]];
        for (int j = 0; j < 2; j++) {
            float value = v.x * tex->vecs[j][0] + v.y * tex->vecs[j][1] + v.z * tex->vecs[j][2] + tex->vecs[j][3];
            if (value < mins[j])
                mins[j] = value;
            if (value > maxs[j])
                maxs[j] = value;
        }
    }
    for (int j = 0; j < 2; j++) {
        // Values from 5 to 70.5 give bmin 0 and bmax 5, hence a start of 0 and an extent of 80.
        // Floor and ceil matter for negative values: -10 must round down to -16, where cutting off
        // the fraction would give 0.
        int64_t bmin = Math_FloatToInt(std::floor(double(mins[j]) / 16));
        int64_t bmax = Math_FloatToInt(std::ceil(double(maxs[j]) / 16));
        int64_t texmin = bmin * 16;
        int64_t extent = (bmax - bmin) * 16;
        // Beyond what the record's shorts hold the face is as bad as an over-long one.
        if (texmin < INT16_MIN || texmin > INT16_MAX || extent < 0 || extent > INT16_MAX)
            Host_Error("Bad surface extents");
        s->texturemins[j] = int16_t(texmin);
        s->extents[j] = int16_t(extent);
        // Extents are multiples of 16, so the largest that passes here is 4080. Faces with
        // TEX_SPECIAL are bound only by the range of a short.
        if (!(tex->flags & TEX_SPECIAL) && extent > MAX_SURFACE_EXTENT)
            Host_Error("Bad surface extents");
    }
}

// Every luxel of every style of a lit face must lie inside the light data.
void CheckFaceSamples(const BrushSurface* s, int face)
{
    const ModelRecord* m = mod_loadmodel;
    // Sky and liquid faces are exempt because they are drawn without a lightmap, so their flags
    // must be set before this is called.
    if (!s->samples || (s->flags & (SURF_DRAWSKY | SURF_DRAWTURB)))
        return;
    // Styles fill the array from the front and 255 ends them: 0, 32, 255, 255 counts as two.
    int styles = 0;
    while (styles < MAXLIGHTMAPS && s->styles[styles] != 255)
        styles++;
    // There is one sample more than there are 16-texel steps, as both ends carry one. Extents of
    // 80 and 48 give 6 * 4 = 24 samples; with two styles and three bytes each that makes 144
    // bytes.
    int64_t smax = (s->extents[0] >> LIGHT_SAMPLE_SHIFT) + 1;
    int64_t tmax = (s->extents[1] >> LIGHT_SAMPLE_SHIFT) + 1;
    int64_t need = smax * tmax * styles * 3;
    if (s->samples - m->lightdata + need > m->lightdata_size)
        BadMap("face %i has light samples beyond the light data", face);
}

// Turns the numbers in each face into pointers, so planes, texture mappings, surface edges and
// light data must already be loaded. The name of the face's texture decides how it will be drawn.
void Mod_ParseFaces()
{
    ModelRecord* m = mod_loadmodel;
    int count = LumpCount(LUMP_FACES, DISK_FACE);
    ByteReader r = LumpReader(LUMP_FACES);
    m->surfaces = HunkArray<BrushSurface>(count);
    m->numsurfaces = count;
    // Comes before the loop because sky and liquid faces are handed to R_SubdivideWarpFace inside
    // it.
    R_BeginWarpFaces();
    for (int i = 0; i < count; i++) {
        BrushSurface* s = &m->surfaces[i];
        uint16_t planenum = r.u16();
        int16_t side = r.i16();
        int32_t firstedge = r.i32();
        uint16_t numedges = r.u16();
        uint16_t texinfo = r.u16();
        for (uint8_t& style : s->styles)
            style = r.u8();
        int32_t lightofs = r.i32();

        if (planenum >= m->numplanes)
            BadMap("face %i has a bad plane number %i", i, planenum);
        if (texinfo >= m->numtexinfo)
            BadMap("face %i has a bad texinfo number %i", i, texinfo);
        // A polygon needs at least three edges. The sum is formed in 64 bits, since a first edge
        // close to the 32-bit limit would otherwise overflow and slip past the comparison.
        if (numedges < 3 || firstedge < 0 || int64_t(firstedge) + numedges > m->numsurfedges)
            BadMap("face %i has a bad edge range %i + %i", i, firstedge, numedges);
        s->plane = &m->planes[planenum];
        s->flags = side ? SURF_PLANEBACK : 0;
        s->firstedge = firstedge;
        s->numedges = numedges;
        s->texinfo = &m->texinfo[texinfo];

        // A liquid face is drawn warped without a lightmap: its extents are replaced below,
        // so only other faces are held to the extent limits.
        const char* name = s->texinfo->texture ? s->texinfo->texture->name : "";
        // Version 29 maps mark liquids with "*" and version 30 maps with "!"; both are accepted in
        // either version.
        int liquid = name[0] == '*' || name[0] == '!';
        if (!liquid)
            Mod_FaceExtents(s);

        s->samples = nullptr;
        // -1 means the face has no light samples. The same result, a null pointer, is used when
        // the map has no light data at all.
        if (lightofs != -1 && m->lightdata) {
            // A version 29 offset counts one-byte samples, which were widened to three: 100
            // becomes 300. A version 30 offset is already in bytes.
            int64_t offset = mod_version30 ? int64_t(lightofs) : 3 * int64_t(lightofs);
            if (lightofs < 0 || offset >= m->lightdata_size)
                BadMap("face %i has a bad light offset %i", i, lightofs);
            s->samples = m->lightdata + offset;
        }

        if (Prefix(name, "sky")) {
            s->flags |= SURF_DRAWSKY | SURF_DRAWTILED;
            R_SubdivideWarpFace(s);
        } else if (Prefix(name, "window02_1")) {
            s->flags |= SURF_MIRROR;
        } else if (Prefix(name, "grx_")) {
            s->flags |= SURF_GRX;
        } else if (liquid) {
            s->flags |= SURF_DRAWTURB | SURF_DRAWTILED;
            for (int j = 0; j < 2; j++) {
                // A fixed range of 16384 texels centred on zero, from -8192 to 8192, in place of
                // measured extents.
                s->extents[j] = 16384;
                s->texturemins[j] = -8192;
            }
            R_SubdivideWarpFace(s);
        }
        // Last, because it depends on the sample pointer, the extents and the flags set above.
        CheckFaceSamples(s, i);
    }
}

// ---------------------------------------------------------------------------------------------
// Mark surfaces, visibility, leafs, nodes, clip nodes.

void Mod_ParseMarksurfaces()
{
    ModelRecord* m = mod_loadmodel;
    int count = LumpCount(LUMP_MARKSURFACES, DISK_MARKSURFACE);
    ByteReader r = LumpReader(LUMP_MARKSURFACES);
    m->marksurfaces = HunkArray<BrushSurface*>(count);
    m->nummarksurfaces = count;
    for (int i = 0; i < count; i++) {
        uint16_t j = r.u16();
        if (j >= m->numsurfaces)
            Host_Error("Mod_ParseMarksurfaces: bad surface number");
        // Stored as pointers into the surface table, so Mod_ParseFaces must have run, and the
        // table must not move afterwards.
        m->marksurfaces[i] = &m->surfaces[j];
    }
}

void Mod_ParseVisibility()
{
    ModelRecord* m = mod_loadmodel;
    ByteReader r = LumpReader(LUMP_VISIBILITY);
    // With no visibility the size stays 0, so Mod_ParseLeafs then refuses every leaf offset except
    // -1.
    m->visdata = nullptr;
    m->visdata_size = 0;
    if (!r.size)
        return;
    m->visdata = HunkArray<uint8_t>(r.size);
    m->visdata_size = int(r.size);
    memcpy(m->visdata, r.take(r.size), size_t(r.size));
}

// Reads six 16-bit numbers and moves the caller's reader on by 12 bytes, which is why it takes the
// reader by reference.
void ReadBounds(ByteReader& r, float* minmaxs)
{
    for (int j = 0; j < 6; j++)
        minmaxs[j] = r.i16();
}

void Mod_ParseLeafs()
{
    ModelRecord* m = mod_loadmodel;
    int count = LumpCount(LUMP_LEAFS, DISK_LEAF);
    if (count < 1 || count > MAX_MAP_LEAFS)
        BadMap("bad leaf count %i (1 to %i)", count, MAX_MAP_LEAFS);
    ByteReader r = LumpReader(LUMP_LEAFS);
    m->leafs = HunkArray<BrushLeaf>(count);
    // The full number of leafs, which Mod_ParseNodes and Mod_ParseSubmodels check against.
    // SetupSubmodels later replaces it with each submodel's count of visible leafs.
    m->numleafs = count;
    for (int i = 0; i < count; i++) {
        BrushLeaf* leaf = &m->leafs[i];
        int32_t contents = r.i32();
        int32_t visofs = r.i32();
        ReadBounds(r, leaf->minmaxs);
        uint16_t first = r.u16();
        uint16_t marks = r.u16();
        for (uint8_t& level : leaf->ambient_sound_level)
            level = r.u8();

        // Contents must be negative: hull 0 stores them in its node children, where a value
        // of zero or above would read as a node number.
        if (contents >= 0 || contents < INT16_MIN)
            BadMap("leaf %i has bad contents %i", i, contents);
        // Both numbers are 16-bit, so their sum, at most 131070, fits in an int.
        if (int(first) + marks > m->nummarksurfaces)
            BadMap("leaf %i has a bad mark-surface range %i + %i", i, first, marks);
        leaf->contents = contents;
        leaf->firstmarksurface = m->marksurfaces + first;
        leaf->nummarksurfaces = marks;
        leaf->compressed_vis = nullptr;
        // -1 means the leaf has no visibility data, which is kept as a null pointer.
        if (visofs != -1) {
            if (visofs < 0 || visofs >= m->visdata_size)
                BadMap("leaf %i has a bad visibility offset %i", i, visofs);
            leaf->compressed_vis = m->visdata + visofs;
        }
        leaf->efrags = nullptr;
        // Every face listed by a leaf that is not empty gets the flag, solid leafs included. A
        // face needs to be listed by only one such leaf.
        if (contents != CONTENTS_EMPTY) {
            for (int j = 0; j < marks; j++)
                leaf->firstmarksurface[j]->flags |= SURF_UNDERWATER;
        }
    }
}

// Deepest chain of nodes accepted. Collision traces and drawing walk the trees recursively,
// so a chain longer than any real map's (balanced trees of the largest maps are a few dozen
// deep) would exhaust the stack.
constexpr int MAX_TREE_DEPTH = 2048;

enum TreeCheck { TREE_OK, TREE_LOOP, TREE_TOO_DEEP };

// Refuses a tree in which following children can come back to a node (every walk over it
// would never end) or that is too deep to walk recursively. Children are given by index,
// negative for leafs and contents.
template <typename ChildOf>
TreeCheck CheckTree(int count, ChildOf child_of)
{
    // The three states of a depth-first walk. ON_PATH marks the nodes between the root and the
    // current one; DONE marks nodes whose whole subtree has been walked.
    enum : uint8_t { UNSEEN, ON_PATH, DONE };
    if (count <= 0)
        return TREE_OK;
    std::vector<uint8_t> state(size_t(count), UNSEEN);
    // Kept for every finished node, so a subtree reached from two parents is walked once and still
    // counts in full for both.
    std::vector<int> height(size_t(count), 0);  // nodes on the longest path down, itself included
    std::vector<std::pair<int, int>> stack;     // node, next child to visit
    // Every node is tried as a root, not just node 0, because submodels enter the same array at
    // head nodes of their own.
    for (int root = 0; root < count; root++) {
        if (state[size_t(root)] != UNSEEN)
            continue;
        stack.push_back({root, 0});
        state[size_t(root)] = ON_PATH;
        while (!stack.empty()) {
            auto [node, next] = stack.back();
            // Both children are finished, so their heights are final. A node with only leafs below
            // has height 1; one whose children have heights 1 and 3 has height 4.
            if (next == 2) {
                int below = 0;
                for (int j = 0; j < 2; j++) {
                    int c = child_of(node, j);
                    if (c >= 0 && height[size_t(c)] > below)
                        below = height[size_t(c)];
                }
                height[size_t(node)] = below + 1;
                if (height[size_t(node)] > MAX_TREE_DEPTH)
                    return TREE_TOO_DEEP;
                state[size_t(node)] = DONE;
                stack.pop_back();
                continue;
            }
            // The counter is moved on before the push further down, as growing the vector may move
            // its entries. For the same reason node and next are copies.
            stack.back().second++;
            int c = child_of(node, next);
            // A finished child is no loop, merely a node with more than one parent. child_of must
            // give numbers below count; the callers check that while parsing.
            if (c < 0 || state[size_t(c)] == DONE)
                continue;
            // The child is an ancestor of this node, or the node itself: with 0 leading to 1 and 1
            // back to 0, the walk stops here.
            if (state[size_t(c)] == ON_PATH)
                return TREE_LOOP;
            state[size_t(c)] = ON_PATH;
            stack.push_back({c, 0});
        }
    }
    return TREE_OK;
}

void CheckTreeOrFail(TreeCheck check, const char* what)
{
    if (check == TREE_LOOP)
        BadMap("its %s form a loop", what);
    if (check == TREE_TOO_DEEP)
        BadMap("its %s are nested deeper than %i", what, MAX_TREE_DEPTH);
}

// Call only after CheckTree has accepted the nodes, since a loop would keep the list of pending
// nodes from ever emptying.
void Mod_SetNodeParents(BrushNode* root, BrushNode* parent)
{
    // Iterative: a deep tree must not exhaust the stack.
    std::vector<std::pair<BrushNode*, BrushNode*>> pending = {{root, parent}};
    while (!pending.empty()) {
        auto [node, up] = pending.back();
        pending.pop_back();
        node->parent = up;
        // Negative contents mark a leaf, which gets its parent but has no children to follow.
        // Nodes carry contents 0 for this test.
        if (node->contents < 0)
            continue;
        pending.push_back({node->children[0], node});
        pending.push_back({node->children[1], node});
    }
}

void Mod_ParseNodes()
{
    ModelRecord* m = mod_loadmodel;
    int count = LumpCount(LUMP_NODES, DISK_NODE);
    ByteReader r = LumpReader(LUMP_NODES);
    m->nodes = HunkArray<BrushNode>(count);
    m->numnodes = count;
    // The children as plain numbers for CheckTree, since the nodes themselves hold pointers. Leafs
    // are entered as -1, which ends the walk there.
    std::vector<int> child_index(size_t(count) * 2);
    for (int i = 0; i < count; i++) {
        BrushNode* node = &m->nodes[i];
        int32_t planenum = r.i32();
        int16_t children[2] = {r.i16(), r.i16()};
        ReadBounds(r, node->minmaxs);
        uint16_t firstface = r.u16();
        uint16_t numfaces = r.u16();

        if (planenum < 0 || planenum >= m->numplanes)
            BadMap("node %i has a bad plane number %i", i, planenum);
        if (int(firstface) + numfaces > m->numsurfaces)
            BadMap("node %i has a bad face range %i + %i", i, firstface, numfaces);
        node->contents = 0;
        node->plane = &m->planes[planenum];
        node->firstsurface = firstface;
        node->numsurfaces = numfaces;
        for (int j = 0; j < 2; j++) {
            int c = children[j];
            if (c >= 0) {
                if (c >= count)
                    BadMap("node %i has a bad child node %i", i, c);
                // The address of a node further on may be taken before that node is filled in, as
                // the whole array is already allocated.
                node->children[j] = &m->nodes[c];
                child_index[size_t(i) * 2 + size_t(j)] = c;
            } else {
                // Leafs are stored as -1 minus their number: -1 is leaf 0 and -5 is leaf 4.
                int leaf = -1 - c;
                if (leaf >= m->numleafs)
                    BadMap("node %i has a bad child leaf %i", i, leaf);
                // Leafs and nodes share one pointer type. Code that follows a child must look at
                // contents first, and the leading fields of both records, contents and parent
                // among them, must keep the same layout.
                node->children[j] = reinterpret_cast<BrushNode*>(&m->leafs[leaf]);
                child_index[size_t(i) * 2 + size_t(j)] = -1;
            }
        }
    }
    CheckTreeOrFail(CheckTree(count, [&](int node, int j) { return child_index[size_t(node) * 2 + size_t(j)]; }),
                    "nodes");
    // Sets parents for what can be reached from node 0, whose own parent is null.
    if (count)
        Mod_SetNodeParents(&m->nodes[0], nullptr);
}

// The entry for hull 0 is left empty in both tables, because the point hull is built from the
// drawing nodes instead.
struct HullBox {
    Vector3 mins, maxs, size;
};
const HullBox hull_boxes_k1[MAX_MAP_HULLS] = {
    {},
    {{-16, -16, -24}, {16, 16, 32}, {0, 0, 0}},
    {{-32, -32, -24}, {32, 32, 64}, {0, 0, 0}},
    {{-16, -16, -24}, {16, 16, 32}, {0, 0, 0}},
};
// Each size is maxs minus mins; the first box is 32 wide and 36 + 36 = 72 high. The table for
// version 29 leaves its sizes at zero.
const HullBox hull_boxes_hl[MAX_MAP_HULLS] = {
    {},
    {{-16, -16, -36}, {16, 16, 36}, {32, 32, 72}},
    {{-32, -32, -32}, {32, 32, 32}, {64, 64, 64}},
    {{-16, -16, -18}, {16, 16, 18}, {32, 32, 36}},
};

// The box hulls share one array of clip nodes and differ in their box and their starting node. The
// start of 0 set here is provisional: SetupSubmodels puts in each submodel's own head node.
void ParseClipnodes(const HullBox* boxes)
{
    ModelRecord* m = mod_loadmodel;
    int count = LumpCount(LUMP_CLIPNODES, DISK_CLIPNODE);
    ByteReader r = LumpReader(LUMP_CLIPNODES);
    m->clipnodes = HunkArray<HullNode>(count);
    m->numclipnodes = count;
    for (int h = 1; h < MAX_MAP_HULLS; h++) {
        ClipHull* hull = &m->hulls[h];
        hull->clipnodes = m->clipnodes;
        hull->planes = m->planes;
        hull->firstclipnode = 0;
        hull->lastclipnode = count - 1;
        hull->clip_mins = boxes[h].mins;
        hull->clip_maxs = boxes[h].maxs;
        hull->box_size = boxes[h].size;
    }
    for (int i = 0; i < count; i++) {
        HullNode* node = &m->clipnodes[i];
        node->planenum = r.i32();
        node->children[0] = r.i16();
        node->children[1] = r.i16();
        if (node->planenum < 0 || node->planenum >= m->numplanes)
            BadMap("clip node %i has a bad plane number %i", i, node->planenum);
        for (int j = 0; j < 2; j++) {
            // Only the upper end is tested, because a negative child is not a node number but the
            // contents on that side.
            if (node->children[j] >= count)
                BadMap("clip node %i has a bad child %i", i, node->children[j]);
        }
    }
    CheckTreeOrFail(CheckTree(count, [&](int node, int j) { return int(m->clipnodes[node].children[j]); }),
                    "clip nodes");
}

void Mod_ParseClipnodes() { ParseClipnodes(hull_boxes_k1); }
void Mod_ParseClipnodesHL() { ParseClipnodes(hull_boxes_hl); }

// ---------------------------------------------------------------------------------------------
// Submodels and hull 0.

void Mod_ParseSubmodels()
{
    ModelRecord* m = mod_loadmodel;
    int count = LumpCount(LUMP_MODELS, DISK_MODEL);
    if (count < 1)
        BadMap("it holds no models");
    ByteReader r = LumpReader(LUMP_MODELS);
    m->submodels = HunkArray<BrushSubmodel>(count);
    m->numsubmodels = count;
    for (int i = 0; i < count; i++) {
        BrushSubmodel* out = &m->submodels[i];
        // The box is widened by one unit on each side, so stored bounds of -16 to 16 become -17 to
        // 17.
        for (int j = 0; j < 3; j++)
            out->mins[j] = r.f32() - 1;
        for (int j = 0; j < 3; j++)
            out->maxs[j] = r.f32() + 1;
        for (int j = 0; j < 3; j++)
            out->origin[j] = r.f32();
        // The first head is a number in the drawing nodes, the others are numbers in the clip
        // nodes, so they are checked against different counts below.
        for (int& head : out->headnode)
            head = r.i32();
        out->visleafs = r.i32();
        out->firstface = r.i32();
        out->numfaces = r.i32();

        if (out->headnode[0] < 0 || out->headnode[0] >= m->numnodes)
            BadMap("model %i has a bad head node %i", i, out->headnode[0]);
        // A negative head of a box hull is its contents: the hull is one leaf.
        for (int h = 1; h < MAX_MAP_HULLS; h++) {
            if (out->headnode[h] >= m->numclipnodes || out->headnode[h] < INT16_MIN)
                BadMap("model %i has a bad head clip node %i for hull %i", i, out->headnode[h], h);
        }
        if (out->visleafs < 0 || out->visleafs > m->numleafs)
            BadMap("model %i has a bad visible-leaf count %i", i, out->visleafs);
        if (out->firstface < 0 || out->numfaces < 0 || int64_t(out->firstface) + out->numfaces > m->numsurfaces)
            BadMap("model %i has a bad face range %i + %i", i, out->firstface, out->numfaces);
    }
}

// Copies the drawing nodes into the form of clip nodes, so that hull 0 can be traced like the box
// hulls. Node i keeps number i, which lets a submodel's first head node serve as the hull's start.
void BuildPointHull(int maphack)
{
    ModelRecord* m = mod_loadmodel;
    ClipHull* hull = &m->hulls[0];
    HullNode* out = HunkArray<HullNode>(m->numnodes);
    hull->clipnodes = out;
    hull->firstclipnode = 0;
    hull->lastclipnode = m->numnodes - 1;
    hull->planes = m->planes;
    hull->clip_mins = hull->clip_maxs = hull->box_size = {0, 0, 0};
    for (int i = 0; i < m->numnodes; i++) {
        const BrushNode* node = &m->nodes[i];
        // The pointer difference turns the plane back into its number; hull 0 shares the model's
        // plane table.
        out[i].planenum = int32_t(node->plane - m->planes);
        int sky_above = 0;
        // With the map hack, leaf children of a node whose first face has a sky texture are stored
        // as sky contents. The range test is needed because a node without faces may have a first
        // face equal to the number of surfaces.
        if (maphack && node->firstsurface < m->numsurfaces) {
            const BrushTexture* tx = m->surfaces[node->firstsurface].texinfo->texture;
            sky_above = tx && !strncmp(tx->name, "sky", 3);
        }
        for (int j = 0; j < 2; j++) {
            const BrushNode* child = node->children[j];
            // Both values fit in 16 bits: contents were limited by Mod_ParseLeafs, and child
            // numbers were read from 16-bit fields.
            if (child->contents < 0)
                out[i].children[j] = int16_t(sky_above ? CONTENTS_SKY : child->contents);
            else
                out[i].children[j] = int16_t(child - m->nodes);
        }
    }
}

void Mod_BuildPointHull() { BuildPointHull(0); }
void Mod_BuildPointHullMaphack() { BuildPointHull(1); }

// The distance from the origin to the farthest corner the bounds allow, not half the box's
// diagonal. Bounds of (-17, -17, -25) to (17, 17, 33) give the corner (17, 17, 33) and a radius of
// about 40.8.
float Mod_BoundsRadius(const Vector3& mins, const Vector3& maxs)
{
    Vector3 corner;
    for (int i = 0; i < 3; i++)
        corner[i] = std::fabs(mins[i]) > std::fabs(maxs[i]) ? std::fabs(mins[i]) : std::fabs(maxs[i]);
    return Math_Length(corner);
}

// Reads the lump directory and checks every lump against the file.
void ReadHeader(const uint8_t* buffer, int length)
{
    if (length < HEADER_BYTES)
        BadMap("its header is cut short (%i bytes)", length);
    const ByteReader file(buffer, length);
    ByteReader r = file;
    // Steps over the version, which the caller has already read.
    r.i32();
    for (int i = 0; i < HEADER_LUMPS; i++) {
        const int32_t fileofs = r.i32();
        const int32_t filelen = r.i32();
        // Each lump becomes a reader limited to its own range, so the parsers work within the lump
        // and not on the file as a whole.
        mod_lumps[i] = file.sub(fileofs, filelen);
        if (mod_lumps[i].bad)
            BadMap("the %s lump lies outside the file", lump_names[i]);
    }
}

// Points the records at submodel i and, unless it is the last, makes the next entry.
ModelRecord* SetupSubmodels(ModelRecord* mod)
{
    int count = mod->numsubmodels;
    // Entry i takes the values of submodel i and is then copied whole to the entry "*" plus i + 1,
    // where the next round replaces what differs. With three submodels the map's own record, "*1"
    // and "*2" are filled. All of them share the same tables on the hunk.
    for (int i = 0; i < count; i++) {
        const BrushSubmodel* bm = &mod->submodels[i];
        mod->hulls[0].firstclipnode = bm->headnode[0];
        for (int h = 1; h < MAX_MAP_HULLS; h++) {
            mod->hulls[h].firstclipnode = bm->headnode[h];
            mod->hulls[h].lastclipnode = mod->numclipnodes - 1;
        }
        mod->firstmodelsurface = bm->firstface;
        mod->nummodelsurfaces = bm->numfaces;
        mod->mins = bm->mins;
        mod->maxs = bm->maxs;
        mod->radius = Mod_BoundsRadius(mod->mins, mod->maxs);
        mod->numleafs = bm->visleafs;
        if (i < count - 1) {
            char name[16];
            snprintf(name, sizeof name, "*%i", i + 1);
            ModelRecord* next = Mod_FindEntry(name);
            *next = *mod;
            // Puts the name back, as the copy above has overwritten it with the previous record's
            // name.
            snprintf(next->name, sizeof next->name, "%s", name);
            // The entry is complete and has no file of its own to be loaded from.
            next->needload = 0;
            mod = next;
        }
    }
    return mod;
}

}  // namespace

// The parsers write to mod_loadmodel and allocate under mod_loadname, so the caller must have set
// both for this same model.
void Mod_LoadBrushModel(ModelRecord* model, const uint8_t* buffer, int length)
{
    // A reload starts from a clean record: nothing of the last level's hunk survives.
    char name[MAX_MOD_NAME];
    memcpy(name, model->name, sizeof name);
    int needload = model->needload;
    memset(model, 0, sizeof *model);
    memcpy(model->name, name, sizeof name);
    model->needload = needload;
    model->type = ModelBrush;

    // A file too short for the version reads as version 0.
    int version = ByteReader(buffer, length).i32();
    if (version != BSPVERSION_K1 && version != BSPVERSION_HL) {
        Console_Printf("Mod_LoadBrushModel: %s has wrong version number (%i should be %i (K1) or %i (HL))\n",
                       model->name, version, BSPVERSION_K1, BSPVERSION_HL);
        // A wrong version does not end the level load like other faults. The record is left with a
        // vertex count that no loaded map can have.
        model->numvertexes = -1;
        return;
    }
    mod_version30 = version == BSPVERSION_HL;
    model->map_version30 = mod_version30;
    ReadHeader(buffer, length);

    // The order of the parsers matters, because each checks its numbers against the counts of
    // earlier ones: faces need planes, mappings, edges and light; leafs need mark surfaces and
    // visibility; nodes need leafs; submodels need nodes, clip nodes, leafs and faces.
    Mod_ParseEntities();
    CallUp(render_hooks.worldspawn_keys, model->entities);
    Mod_ParseVertexes();
    Mod_ParseEdges();
    Mod_ParseSurfedges();
    if (mod_version30)
        Mod_ParseTexturesHL();
    else
        Mod_ParseTexturesK1();
    if (mod_version30)
        Mod_ParseLightingHL();
    else
        Mod_ParseLightingK1();
    Mod_ParsePlanes();
    Mod_ParseTexMappings();
    Mod_ParseFaces();
    Mod_ParseMarksurfaces();
    Mod_ParseVisibility();
    Mod_ParseLeafs();
    Mod_ParseNodes();
    if (mod_version30)
        Mod_ParseClipnodesHL();
    else
        Mod_ParseClipnodes();
    Mod_ParseSubmodels();
    // Either form needs the finished nodes, leafs and surfaces, and must be done before
    // SetupSubmodels sets the start of hull 0.
    if (Args_Find("-maphack"))
        Mod_BuildPointHullMaphack();
    else
        Mod_BuildPointHull();

    model->numframes = 2;
    // Effects and script settings are applied before SetupSubmodels, so that the copies made for
    // the submodels carry them too.
    Mod_ApplyBuiltinEffects(model);
    RScript_ApplyModelScript(model->name, model);
    SetupSubmodels(model);
}
