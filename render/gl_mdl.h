// Classic alias models ("YVPO", version 6): loading into an alias header kept in the cache,
// with skins uploaded as textures, frames as packed poses and the triangles turned into a
// list of strips and fans; and the per-name table of built-in effects every model loader
// applies. Every count and index in the file is checked before it is used.
// Depends on: the model table, memory (hunk, cache), the texture manager, the model scripts,
// the debug allocator, the host (errors). The records live in render/alias_model.h and the
// drawing in render/gl_mdl_draw.h (both included here).
#pragma once

#include <cstdint>

#include "render/alias_model.h"  // the records the loader builds
#include "render/gl_mdl_draw.h"  // the drawing of the records

struct ModelRecord;

// Loads a YVPO model (length: the file's size) into the model's cache data.
void Mod_LoadAliasModel(ModelRecord* model, const uint8_t* buffer, int length);
// Fills a skin's background from its top-left corner.
void Mod_FillSkinBackground(uint8_t* pixels, int width, int height);
// The built-in effect table by model name; applied by every model loader.
void Mod_ApplyBuiltinEffects(ModelRecord* model);
