// The model table (see model_table.h): the fixed table of model records, the loading steps
// around a format's loader, the point-to-leaf walk and the visibility rows of brush models.
// Names come from servers as well as from the engine itself, so a full table or an
// over-long name is a recoverable error, never the end of the process.
// Depends on: memory (cache), the file system, the debug allocator, the console, the host
// (errors).
#include "common/model_table.h"

#include <cstdio>
#include <cstring>

#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/filesys.h"
#include "foundation/host_error.h"
#include "foundation/mss.h"
#include "foundation/sys.h"

ModelRecord mod_table[MAX_MOD_KNOWN];
int mod_numknown = 0;
ModelRecord* mod_loadmodel = nullptr;
char mod_loadname[32];
ModelFormats model_formats;

namespace {

// The row every leaf sees from leaf 0, and the row each decompression overwrites.
uint8_t mod_novis[MOD_VIS_ROW_BYTES];
uint8_t mod_decompressed[MOD_VIS_ROW_BYTES];

// Handed out for an empty name: a brush model without data, rebuilt blank at every lookup.
ModelRecord mod_blank;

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

}  // namespace

void ModelTable_Startup()
{
    memset(mod_novis, 0xff, MOD_VIS_ROW_VISIBLE);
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

    // Without the renderer's formats no file can be read: the model is missing.
    if (!model_formats.build_path || !model_formats.placeholder || !model_formats.load) {
        if (crash)
            SysWin_FatalError("Mod_NumForName: %s not found", model->name);
        return nullptr;
    }
    char path[MAX_OSPATH];
    model_formats.build_path(model, path, sizeof path);

    ModelFile file;
    if (!strncmp(model->name, "progs/fx_", 9)) {
        file.data = model_formats.placeholder(&file.length);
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
    model_formats.load(model, file.data, file.length);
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

void Mod_ListCache_f()
{
    Console_Printf("Cached models:\n");
    for (int i = 0; i < mod_numknown; i++)
        Console_Printf("%8p : %s\n", mod_table[i].cache.data, mod_table[i].name);
}

