// The model table: every model the engine knows (maps and their submodels, alias models,
// sprites, picture models) has one record in a fixed table, found by exact name and loaded on
// demand. Records are only appended and never freed; between levels they are marked for
// reloading. The table also holds the point-to-leaf walk and the visibility-row decompression
// used on brush models. Both ends use it: the server for its models' bounds, hulls and
// visibility, the client and the renderer for drawing.
// The formats themselves are the renderer's (brush maps, alias models, sprites, pictures: their
// textures are uploaded as they load), reached through `model_formats`, which the engine fills
// at start-up (Host_InstallHooks, host/engine.h); without it a model's file loads as a missing
// one.
// Owns: `mod_table`, the lookups, the loading steps around a format's loader, the visibility
// rows, `model_formats`.
// Depends on: memory (cache), the file system, the console, the host (errors).
#pragma once

#include <cstdint>
#include <cstring>

#include "common/brush_model.h"  // the brush records (types only)
#include "foundation/mathlib.h"
#include "foundation/zone.h"

// Entries of the model table.
constexpr int MAX_MOD_KNOWN = 2048;
// Bytes of a model name with its zero; longer names are refused.
constexpr int MAX_MOD_NAME = 256;
// Bytes of the two visibility rows. The all-visible row has its first MOD_VIS_ROW_VISIBLE
// bytes set, so a map may hold at most 8 x MOD_VIS_ROW_VISIBLE leafs.
constexpr int MOD_VIS_ROW_BYTES = 4096;
constexpr int MOD_VIS_ROW_VISIBLE = 4095;
constexpr int MAX_MAP_LEAFS = 8 * MOD_VIS_ROW_VISIBLE;
// Palette indexes from here up are the fullbright colours.
constexpr int MOD_FIRST_FULLBRIGHT = 224;
// Ints of the model-script block a model script copies into a record.
constexpr int MODEL_SCRIPT_FLAGS = 32;

enum ModelType {
    ModelBrush = 0,
    ModelSprite = 1,
    ModelAlias = 2,    // YVPO (generation 1) and YVP2 (generation 2)
    ModelPicture = 3,  // "pics/" names drawn as flat pictures
    ModelTagged = 4,   // YVP3
};

// Model trail flags (file header or model script).
enum ModelTrailFlags {
    EF_ROCKET = 1,
    EF_GRENADE = 2,
    EF_GIB = 4,
    EF_ROTATE = 8,
    EF_TRACER = 16,
    EF_ZOMGIB = 32,
    EF_TRACER2 = 64,
    EF_TRACER3 = 128,
};

struct PicRecord;
struct TerrainRecord;

struct ModelRecord {
    char name[MAX_MOD_NAME];
    int needload;  // 0 loaded, 1 must be (re)loaded before use
    ModelType type;
    int generation;  // alias models: 1 classic, 2 second generation
    int numframes;
    int synctype;
    float glow_radius;
    float glow_colour[3];
    int no_shadow;
    int fullbright;
    int draw_mesh;  // 0 for the "progs/fx_" effect carriers
    int flags;      // ModelTrailFlags
    Vector3 mins, maxs;
    float radius;
    int effect_kind;
    int trail_colour[3];
    int halo_size;
    int fx_placeholder;  // 1: the built-in placeholder image stands in for a "progs/fx_" name
    // What a model script copies in (the script module owns the meaning of each slot).
    int script_flags[MODEL_SCRIPT_FLAGS];
    int script_applied;
    int monster_index;
    PicRecord* picture;
    int map_version30;
    TerrainRecord* terrain;

    // Brush models.
    int firstmodelsurface, nummodelsurfaces;
    int numsubmodels;
    BrushSubmodel* submodels;
    int numplanes;
    BrushPlane* planes;
    int numleafs;  // of a submodel record: its visible-leaf count
    BrushLeaf* leafs;
    int numvertexes;  // -1 marks a map of a refused version
    Vector3* vertexes;
    int numedges;
    BrushEdge* edges;
    int numnodes;
    BrushNode* nodes;
    int numtexinfo;
    BrushTexMapping* texinfo;
    int numsurfaces;
    BrushSurface* surfaces;
    int numsurfedges;
    int* surfedges;
    int numclipnodes;
    HullNode* clipnodes;
    int nummarksurfaces;
    BrushSurface** marksurfaces;
    ClipHull hulls[MAX_MAP_HULLS];
    int numtextures;
    BrushTexture** textures;
    uint8_t* visdata;
    int visdata_size;  // bytes of visdata: no row is read past them
    uint8_t* lightdata;
    int lightdata_size;
    char* entities;

    // Alias and YVP3 models: their data in the cache; sprites: their data on the hunk.
    CacheHandle cache;
};

extern ModelRecord mod_table[MAX_MOD_KNOWN];
extern int mod_numknown;
// The model being loaded and its base name (the name of every hunk block its loader takes).
extern ModelRecord* mod_loadmodel;
extern char mod_loadname[32];

// The renderer's side of loading (render/gl_model.h).
struct ModelFormats {
    // The path a model's file is read from.
    void (*build_path)(const ModelRecord* model, char* path, int path_size);
    // The built-in image standing in for the "progs/fx_" names, and its length.
    const uint8_t* (*placeholder)(int* length);
    // Parses a file image into the record by its format; length is the file's size.
    void (*load)(ModelRecord* model, const uint8_t* data, int length);
};
extern ModelFormats model_formats;

// Fills the all-visible row (Mod_Startup calls it).
void ModelTable_Startup();
// The entry of that name, or a new one appended with needload 1. An empty name gives a blank
// record outside the table. A full table or a name of MAX_MOD_NAME characters or more is a
// recoverable error (the names come from servers).
ModelRecord* Mod_FindEntry(const char* name);
// Mod_FindEntry, then Mod_NumForName.
ModelRecord* Mod_FindOrLoad(const char* name, int crash);
// Loads the model's data when it is not present. A missing file is fatal with crash set and
// gives null otherwise.
ModelRecord* Mod_NumForName(ModelRecord* model, int crash);
// The cached data of an alias or YVP3 model, reloaded when the cache dropped it.
void* Mod_Extradata(ModelRecord* model);
// Finds or creates the entry; for a loaded model kept in the cache, marks its data used.
void Mod_TouchByName(const char* name);
// Marks every entry whose data is not kept in the cache as needing a reload.
void Mod_InvalidateAll();
// 1 for model types whose data lives in the cache (it survives a hunk reset and is reloaded
// from the file when evicted): alias models and YVP3 models.
int Mod_KeepsDataInCache(const ModelRecord* model);

// The leaf of the model's own tree that holds the point.
BrushLeaf* Mod_PointInLeaf(const Vector3& point, ModelRecord* model);
// The decompressed visibility row of a leaf (all visible for leaf 0); valid until the next
// call.
const uint8_t* Mod_LeafVisibility(const BrushLeaf* leaf, const ModelRecord* model);
// Decompresses one row (null: all visible). Never reads past the model's visibility data nor
// writes past the row.
const uint8_t* Mod_ExpandVisRow(const uint8_t* in, const ModelRecord* model);
// The "mcache" command.
void Mod_ListCache_f();
