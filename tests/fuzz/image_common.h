// What the image targets share: the bytes are an image file found along the search path and
// handed to its decoder as the texture manager does (an open stream and its length); the
// pixels come back from the debug allocator and go back to it.
#pragma once

#include "foundation/filesys.h"
#include "foundation/mss.h"
#include "tests/fuzz/harness.h"

#include <cstdio>
#include <string>

using FuzzImageLoader = uint8_t* (*)(FILE* file, int length, const char* path);

inline void Fuzz_LoadImage(const char* name, FuzzImageLoader loader, const uint8_t* data, size_t size)
{
    Fuzz_Init(0);
    Fuzz_Reset();
    Fuzz_WriteGameFile(name, data, size);
    Fuzz_Run([&] {
        FILE* stream = nullptr;
        const int length = COM_OpenStream(name, &stream);
        if (!stream)
            return;
        if (uint8_t* pixels = loader(stream, length, name))
            MSS_FREE(pixels, "fuzz");
    });
}
