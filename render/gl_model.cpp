// Model table: the fixed table of model records, the loader dispatch by file magic, the
// point-to-leaf walk and the visibility rows of brush models.
// Names come from servers as well as from the engine itself, so a full table or an
// over-long name is a recoverable error, never the end of the process.
// Depends on: memory (hunk, cache), the file system, the debug allocator, cvars, the
// console, the host (errors), the format loaders.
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
#include "render/gl_md3.h"
#include "render/gl_mdl.h"
#include "render/gl_rmisc.h"
#include "render/gl_sprite.h"
#include "render/gl_texman.h"

ModelRecord mod_table[MAX_MOD_KNOWN];
int mod_numknown = 0;
ModelRecord* mod_loadmodel = nullptr;
char mod_loadname[32];
ConsoleVar gl_subdivide_size = {"gl_subdivide_size", "128", CVAR_FLAG_ARCHIVE};

namespace {

// The row every leaf sees from leaf 0, and the row each decompression overwrites.
uint8_t mod_novis[MOD_VIS_ROW_BYTES];
uint8_t mod_decompressed[MOD_VIS_ROW_BYTES];

// Handed out for an empty name: a brush model without data, rebuilt blank at every lookup.
ModelRecord mod_blank;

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

// The file image of a model, held in a buffer of its own: the loaders reach the file system
// again (side files, external images, texture libraries), which may reuse the temporary hunk
// block a plain temporary load would have used. Released on every way out, errors included.
struct ModelFile {
    uint8_t* owned = nullptr;
    const uint8_t* data = nullptr;
    int length = 0;

    ~ModelFile()
    {
        if (owned)
            MSS_FREE(owned, "gl_model");
    }

    bool Load(const char* path)
    {
        int handle = -1;
        int size = COM_OpenHandle(path, &handle);
        if (size < 0)
            return false;
        COM_CloseHandle(handle);
        owned = static_cast<uint8_t*>(MSS_MALLOC(size_t(size) + 1, "gl_model"));
        if (!owned)
            return false;
        data = COM_LoadToBuffer(path, owned, size + 1);
        if (!data)
            return false;
        length = com_filesize;
        return true;
    }
};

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

void Mod_Dispatch(ModelRecord* model, const uint8_t* data, int length)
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

}  // namespace

void Mod_Startup()
{
    Cvar_RegisterVariable(&gl_subdivide_size);
    memset(mod_novis, 0xff, MOD_VIS_ROW_VISIBLE);
    Mod_BuildPlaceholder();
}

ModelRecord* Mod_FindEntry(const char* name)
{
    if (!name || !name[0]) {
        memset(&mod_blank, 0, sizeof mod_blank);
        return &mod_blank;
    }
    if (strnlen(name, MAX_MOD_NAME) >= size_t(MAX_MOD_NAME))
        Host_Error("Mod_FindEntry: model name too long (%.32s...)", name);

    for (int i = 0; i < mod_numknown; i++) {
        if (!strcmp(mod_table[i].name, name))
            return &mod_table[i];
    }
    if (mod_numknown >= MAX_MOD_KNOWN)
        Host_Error("mod_numknown == MAX_MOD_KNOWN");

    ModelRecord* model = &mod_table[mod_numknown++];
    snprintf(model->name, sizeof model->name, "%s", name);
    model->needload = 1;
    return model;
}

ModelRecord* Mod_FindOrLoad(const char* name, int crash)
{
    return Mod_NumForName(Mod_FindEntry(name), crash);
}

int Mod_KeepsDataInCache(const ModelRecord* model)
{
    return model->type == ModelAlias || model->type == ModelTagged;
}

ModelRecord* Mod_NumForName(ModelRecord* model, int crash)
{
    model->fx_placeholder = 0;
    if (!model->needload) {
        if (!Mod_KeepsDataInCache(model) || Cache_Lookup(&model->cache))
            return model;
    }

    char path[MAX_OSPATH];
    Mod_BuildPath(model, path, sizeof path);

    ModelFile file;
    if (!strncmp(model->name, "progs/fx_", 9)) {
        file.data = mod_placeholder;
        file.length = PLACEHOLDER_BYTES;
        model->fx_placeholder = 1;
    } else if (!file.Load(path)) {
        if (crash)
            SysWin_FatalError("Mod_NumForName: %s not found", model->name);
        return nullptr;
    }

    mod_loadmodel = model;
    COM_BaseName(model->name, mod_loadname, sizeof mod_loadname);
    // The record counts as loaded only once its loader has finished: a loader stopped by a
    // recoverable error leaves it marked for reloading rather than half filled and trusted.
    model->needload = 1;
    int placeholder = model->fx_placeholder;
    Mod_Dispatch(model, file.data, file.length);
    model->needload = 0;
    model->fx_placeholder = placeholder;
    return model;
}

void* Mod_Extradata(ModelRecord* model)
{
    // Sprites keep their data on the hunk, behind the same field: it is no cache block.
    if (!model->needload && !Mod_KeepsDataInCache(model))
        return model->cache.data;
    void* data = Cache_Lookup(&model->cache);
    if (data)
        return data;
    Mod_NumForName(model, 1);
    if (!model->cache.data)
        SysWin_FatalError("Mod_Extradata: caching failed");
    return model->cache.data;
}

void Mod_TouchByName(const char* name)
{
    ModelRecord* model = Mod_FindEntry(name);
    if (!model->needload && Mod_KeepsDataInCache(model))
        Cache_Lookup(&model->cache);
}

void Mod_InvalidateAll()
{
    for (int i = 0; i < mod_numknown; i++) {
        if (!Mod_KeepsDataInCache(&mod_table[i]))
            mod_table[i].needload = 1;
    }
}

BrushLeaf* Mod_PointInLeaf(const Vector3& point, ModelRecord* model)
{
    if (!model || !model->nodes)
        SysWin_FatalError("Mod_PointInLeaf: bad model");
    // The loader checked every head node and refused cyclic trees, so the walk ends.
    BrushNode* node = &model->nodes[model->hulls[0].firstclipnode];
    while (node->contents == 0) {
        const BrushPlane* plane = node->plane;
        float distance = plane->type < 3 ? point[plane->type] : Math_Dot(point, plane->normal);
        node = node->children[distance < plane->dist ? 1 : 0];
    }
    return reinterpret_cast<BrushLeaf*>(node);
}

const uint8_t* Mod_ExpandVisRow(const uint8_t* in, const ModelRecord* model)
{
    int row = (model->numleafs + 7) / 8;
    if (row < 0)
        row = 0;
    if (row > MOD_VIS_ROW_BYTES)
        row = MOD_VIS_ROW_BYTES;

    if (!in) {
        memset(mod_decompressed, 0xff, size_t(row));
        return mod_decompressed;
    }

    // The compressed row may not run past the visibility data; a row that ends early leaves
    // its remaining leafs unseen.
    const uint8_t* end = in;
    if (model->visdata && in >= model->visdata && in < model->visdata + model->visdata_size)
        end = model->visdata + model->visdata_size;

    int out = 0;
    while (out < row && in < end) {
        uint8_t value = *in++;
        if (value) {
            mod_decompressed[out++] = value;
            continue;
        }
        if (in >= end)
            break;
        int run = *in++;
        if (run > row - out)
            run = row - out;
        memset(mod_decompressed + out, 0, size_t(run));
        out += run;
    }
    if (out < row)
        memset(mod_decompressed + out, 0, size_t(row - out));
    return mod_decompressed;
}

const uint8_t* Mod_LeafVisibility(const BrushLeaf* leaf, const ModelRecord* model)
{
    if (leaf == model->leafs)
        return mod_novis;
    return Mod_ExpandVisRow(leaf->compressed_vis, model);
}

int Mod_HasFullbrights(const uint8_t* pixels, int length)
{
    for (int i = 0; i < length; i++) {
        if (pixels[i] >= MOD_FIRST_FULLBRIGHT)
            return 1;
    }
    return 0;
}

void Mod_ListCache_f()
{
    Console_Printf("Cached models:\n");
    for (int i = 0; i < mod_numknown; i++)
        Console_Printf("%8p : %s\n", mod_table[i].cache.data, mod_table[i].name);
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
