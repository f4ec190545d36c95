// What the model targets share: the bytes, their magic forced to the reader's own, are a model
// file loaded through the model table, and a cached model is fetched back as the drawing does.
#pragma once

#include "render/gl_model.h"
#include "tests/fuzz/harness.h"

#include <cstring>
#include <string>
#include <vector>

inline void Fuzz_LoadModel(const char* name, const char* magic, const uint8_t* data, size_t size)
{
    Fuzz_Init(0);
    Fuzz_Reset();
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 4)
        memcpy(bytes.data(), magic, 4);
    Fuzz_WriteGameFile(name, bytes.data(), bytes.size());
    Fuzz_Run([name] {
        ModelRecord* model = Mod_FindOrLoad(name, 0);
        if (model && Mod_KeepsDataInCache(model))
            Mod_Extradata(model);
    });
}
