// The renderer's side of the model table (common/model_table.h): the format loaders behind
// `model_formats` (picked by the file's first four bytes; they parse file bytes with the
// foundation byte reader and upload the textures), the built-in placeholder image, the
// 8-bit texture uploads of every loader, and the hunk guard the loaders build on.
// Depends on: the model table, memory (hunk, cache), the file system, cvars, the console, the
// host (errors), the format loaders (brush maps, alias models, sprites), the texture manager.
#pragma once

#include <cstdint>

#include "common/model_table.h"

struct ConsoleVar;

extern ConsoleVar gl_subdivide_size;

// Registers gl_subdivide_size, fills the all-visible row and builds the placeholder image.
void Mod_Startup();
// The three steps of `model_formats` (the engine installs them).
void Mod_BuildPath(const ModelRecord* model, char* path, int path_size);
const uint8_t* Mod_Placeholder(int* length);
void Mod_LoadFormat(ModelRecord* model, const uint8_t* data, int length);
// 1 when any pixel is a fullbright colour.
int Mod_HasFullbrights(const uint8_t* pixels, int length);

// The brush-map loader (versions 29 and 30); length is the file's size.
void Mod_LoadBrushModel(ModelRecord* model, const uint8_t* buffer, int length);

// Every 8-bit texture upload of the model loaders goes through here: images larger than the
// texture manager's conversion buffer are refused with a message (returns 0, no texture).
constexpr int MOD_MAX_PALETTED_PIXELS = 512 * 512;
int Mod_UploadPaletted(const char* name, int width, int height, const uint8_t* pixels, int mipmap,
                       int alpha);

// The hunk a loader builds a model on, from the low mark at its creation: given back however
// the loader ends, so a refused file leaves nothing of itself, unless `kept` is set for a
// model that lives on the hunk.
struct ModelHunk {
    int mark;
    bool kept = false;
    ModelHunk();
    ~ModelHunk();
    ModelHunk(const ModelHunk&) = delete;
    ModelHunk& operator=(const ModelHunk&) = delete;
};

