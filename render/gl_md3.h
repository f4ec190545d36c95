// Second- and third-generation models (placeholder header: holds only what other modules
// need so far).
#pragma once

#include <cstdint>

struct ModelRecord;

// YVP2 and YVP3 loaders (length: the file's size).
void Mod_LoadK2AliasModel(ModelRecord* model, const uint8_t* buffer, int length);
void Mod_LoadK3Model(ModelRecord* model, const uint8_t* buffer, int length);
