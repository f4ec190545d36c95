// Texture and model scripts: two text files that let content authors attach effects to
// textures and models by name without touching maps or models. "scripts/textures.txt" gives
// each texture a chain of drawing stages (replacement texture, animation, scrolling,
// turbulence, blending) and surface extras (grass models, detail texture); "scripts/models.txt"
// gives each model effect flags, a corona, fullbright and shadow settings and entity effect
// values. Both tables are filled once at start-up and never cleared.
// Depends on: the file system (search path), the console, the texture manager, the model
// table, the host clocks, OpenGL (the scripted 2-D picture).
#pragma once

#include "common/model_table.h"

// Records of each table; record 0 is never filled and index 0 means "no script".
constexpr int MAX_RSCRIPTS = 512;
constexpr int MAX_MSCRIPTS = 512;
constexpr int RSCRIPT_NAME_SIZE = 56;
constexpr int RSCRIPT_ANIM_FRAMES = 20;
constexpr int RSCRIPT_STAGE_NAME_SIZE = 60;

struct TextureScript {
    char name[RSCRIPT_NAME_SIZE];
    char map_name[RSCRIPT_NAME_SIZE];
    int map_texnum;
    float texscale;
    int flag_map, flag_turb, flag_scroll, flag_turbvert, flag_anim, flag_grass, flag_grass2;
    char grass_name[255];
    char grass2_name[256];
    float grass_threshold, grass2_threshold;
    ModelRecord* grass_model;
    ModelRecord* grass2_model;
    int flag_detail;
    char detail_name[260];
    int detail_texnum;
    float detail_scale;
    int flag_smokefire;
    int smokefire_a;
    float smokefire_b;
    int flag_water;
    int flag_nodraw, flag_fullbrights, flag_istele, flag_issky, flag_lavawater, flag_fsnow,
        flag_frain, flag_flight, flag_ftele;
    float turb_a, turb_b;
    float turbvert_value;
    float scroll_s, scroll_t;
    float alpha;
    int blend;
    int envmap;
    float animtime;
    int anim_count;  // as the file gave it; at most RSCRIPT_ANIM_FRAMES names are stored
    char anim_names[RSCRIPT_ANIM_FRAMES][RSCRIPT_NAME_SIZE];
    int anim_texnums[RSCRIPT_ANIM_FRAMES];
    int anim_frame;
    double anim_next;
    int next_stage;
    char next_name[RSCRIPT_STAGE_NAME_SIZE];
};

// The slots of ModelRecord::script_flags a model script fills. The first three are the
// model's entity effect values (the client hands them to its entity effects); the rest are
// one flag per effect kind a script can select, then two flags no effect tests.
enum ModelScriptSlot {
    MSLOT_EFFECTS = 0,
    MSLOT_EFFECTS2 = 1,
    MSLOT_EFFECTNUM = 2,
    MSLOT_FIRST_KIND = 3,
    MSLOT_GRASS2 = 29,
    MSLOT_FLIES = 30,
};
// The slot whose flag selects that effect kind, -1 for a kind no script selects.
int RScript_KindSlot(int kind);

struct ModelScript {
    char name[RSCRIPT_NAME_SIZE];
    char name2[RSCRIPT_NAME_SIZE];  // the name when the file left it empty
    ModelRecord* model;             // the model it was last applied to
    int corona;
    int corona_radius;
    int kind_flags[MODEL_SCRIPT_FLAGS];  // indexed by ModelScriptSlot, kinds only
    int glow;
    float glow_red, glow_green, glow_blue;
    int glow_radius;
    float effect_values[3];
    int flags;
    int effects_given;
    int fullbright;
    int noshadow;
    char rscript_name[RSCRIPT_NAME_SIZE];
    int rscript;
};

extern TextureScript rscripts[MAX_RSCRIPTS];
extern ModelScript mscripts[MAX_MSCRIPTS];

// Read "scripts/textures.txt" and "scripts/models.txt" (the 2-D start-up calls both).
void RScript_LoadTextureScripts();
void RScript_LoadModelScripts();
// The same readers over text already in memory (the loaders above hand them the file).
void RScript_ParseTextureScripts(const char* text, int length);
void RScript_ParseModelScripts(const char* text, int length);
// Empties both tables.
void RScript_ClearAll();

// The texture script of that name (case-blind), 0 when none; loads its textures and its
// stage chain each time.
int RScript_FindTexture(const char* name);
// Copies the model script of that name into the model; its record index, 0 when none.
int RScript_ApplyModelScript(const char* name, ModelRecord* model);
// The texture number of the script's current animation frame.
int RScript_AnimFrame(int index);
// A texture coordinate through the script's scroll, turbulence and scale (unchanged for 0 or
// an index outside the table).
float RScript_TransformS(float coordinate, int index);
float RScript_TransformT(float coordinate, int index);
// The turbulence divisor a stage divides by: a script's 0 (or what is not a finite number)
// counts as 1.
float RScript_TurbDivisor(float divisor);

struct PicRecord;
// Draws a 2-D picture through the stages of the texture script it carries.
void RScript_DrawTexturePasses(int x, int y, PicRecord* picture);
