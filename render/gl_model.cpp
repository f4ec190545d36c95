// The renderer's side of the model table: the loader picked by the file's magic, the path of
// a model's file, the built-in placeholder image, the 8-bit texture uploads and the loaders'
// hunk guard.
// Depends on: the model table, memory (hunk), cvars, the console, the format loaders, the
// texture manager.
#include "render/gl_model.h"

#include <cstdio>
#include <cstring>

#include "foundation/bytereader.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host_error.h"
#include "foundation/mss.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "render/gl_md3.h"
#include "render/gl_mdl.h"
#include "render/gl_sprite.h"
#include "render/gl_texman.h"
#include "render/render_cvars.h"

ConsoleVar gl_subdivide_size = {"gl_subdivide_size", "128", CVAR_FLAG_ARCHIVE};

namespace {

// The built-in placeholder model image: version 6, one 8 x 8 skin, three vertices, one
// triangle, one frame. Built at start-up.
constexpr int PLACEHOLDER_BYTES = ALIAS_HEADER_BYTES + (4 + 64) + 3 * 12 + 16 + (4 + 4 + 4 + 16 + 3 * 4);
uint8_t mod_placeholder[PLACEHOLDER_BYTES];

constexpr uint32_t Magic(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}
constexpr uint32_t MAGIC_YVPO = Magic('Y', 'V', 'P', 'O');
constexpr uint32_t MAGIC_YVP2 = Magic('Y', 'V', 'P', '2');
constexpr uint32_t MAGIC_YVP3 = Magic('Y', 'V', 'P', '3');
constexpr uint32_t MAGIC_YVSP = Magic('Y', 'V', 'S', 'P');

struct PlaceholderWriter {
    uint8_t* out;
    int pos = 0;
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            out[pos++] = uint8_t(v >> (8 * i));
    }
    void f32(float v)
    {
        uint32_t bits;
        memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void u8(uint8_t v) { out[pos++] = v; }
};

void Mod_BuildPlaceholder()
{
    PlaceholderWriter w{mod_placeholder};
    w.u32(MAGIC_YVPO);
    w.u32(ALIAS_VERSION);
    for (int i = 0; i < 3; i++)
        w.f32(1.0f);  // scale
    for (int i = 0; i < 3; i++)
        w.f32(0.0f);  // scale origin
    w.f32(1.0f);      // bounding radius
    for (int i = 0; i < 3; i++)
        w.f32(0.0f);  // eye position
    w.u32(1);         // skins
    w.u32(8);         // skin width
    w.u32(8);         // skin height
    w.u32(3);         // vertices
    w.u32(1);         // triangles
    w.u32(1);         // frames
    w.u32(0);         // sync type
    w.u32(0);         // flags
    w.f32(1.0f);      // size
    w.u32(ALIAS_SKIN_SINGLE);
    for (int i = 0; i < 64; i++)
        w.u8(0);
    const int st[3][2] = {{0, 0}, {7, 0}, {0, 7}};
    for (const auto& v : st) {
        w.u32(0);
        w.u32(uint32_t(v[0]));
        w.u32(uint32_t(v[1]));
    }
    w.u32(1);
    for (int i = 0; i < 3; i++)
        w.u32(uint32_t(i));
    w.u32(ALIAS_SINGLE);
    w.u32(0);           // bounding minimum
    w.u32(0x00010101);  // bounding maximum
    for (int i = 0; i < ALIAS_FRAME_NAME; i++)
        w.u8(0);
    const uint8_t verts[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (const auto& v : verts) {
        w.u8(v[0]);
        w.u8(v[1]);
        w.u8(v[2]);
        w.u8(0);
    }
}

}  // namespace

void Mod_Startup()
{
    Cvar_RegisterVariable(&gl_subdivide_size);
    ModelTable_Startup();
    Mod_BuildPlaceholder();
}

void Mod_BuildPath(const ModelRecord* model, char* path, int path_size)
{
    if (model->name[0] == '*') {
        const char* folder = gl_decalfolder.text;
        if (!folder[0])
            folder = "mapmodel";
        snprintf(path, size_t(path_size), "%s/%s", folder, model->name + 1);
    } else {
        snprintf(path, size_t(path_size), "%s", model->name);
    }
}

void Mod_LoadFormat(ModelRecord* model, const uint8_t* data, int length)
{
    if (!strncmp(model->name, "pics/", 5)) {
        Mod_LoadPicModel(model, data, length);
        return;
    }
    uint32_t magic = 0;
    if (length >= 4)
        magic = ByteReader(data, length).u32();
    switch (magic) {
    case MAGIC_YVPO:
        Mod_LoadAliasModel(model, data, length);
        break;
    case MAGIC_YVP2:
        Mod_LoadK2AliasModel(model, data, length);
        break;
    case MAGIC_YVP3:
        Mod_LoadK3Model(model, data, length);
        break;
    case MAGIC_YVSP:
        Mod_LoadSpriteModel(model, data, length);
        break;
    default:
        Mod_LoadBrushModel(model, data, length);
        break;
    }
}

const uint8_t* Mod_Placeholder(int* length)
{
    *length = PLACEHOLDER_BYTES;
    return mod_placeholder;
}

int Mod_HasFullbrights(const uint8_t* pixels, int length)
{
    for (int i = 0; i < length; i++) {
        if (pixels[i] >= MOD_FIRST_FULLBRIGHT)
            return 1;
    }
    return 0;
}

int Mod_UploadPaletted(const char* name, int width, int height, const uint8_t* pixels, int mipmap,
                       int alpha)
{
    if (width <= 0 || height <= 0 || int64_t(width) * height > MOD_MAX_PALETTED_PIXELS) {
        Console_Printf("%s is too large for an 8-bit texture (%i x %i)\n", name, width, height);
        return 0;
    }
    char identifier[GL_TEXTURE_IDENT_SIZE];
    snprintf(identifier, sizeof identifier, "%s", name);
    return GL_LoadTexture(identifier, width, height, pixels, mipmap, alpha, 1);
}

ModelHunk::ModelHunk() : mark(Hunk_GetLowMark()) {}

ModelHunk::~ModelHunk()
{
    // An error's clean-up may have freed the level's hunk below the mark already.
    if (!kept && Hunk_GetLowMark() >= mark)
        Hunk_FreeToLowMark(mark);
}
