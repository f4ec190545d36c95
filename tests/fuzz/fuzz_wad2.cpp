// WAD2 picture libraries: the bytes are a "gfx.wad" loaded as the start-up does, then every
// lump is looked up by name and each picture read as the 2-D drawing reads it. Every fault of
// this library is fatal by design (it is read once, before any game runs): the harness counts
// those as the reader refusing the file.
#include "foundation/wad.h"
#include "tests/fuzz/harness.h"

#include <cstring>

static uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = false;
    if (!once) {
        once = true;
        Fuzz_Init(0);
        for (const char* fault : {"W_LoadWadFile:", "Wad file ", "W_GetLumpinfo:"})
            Fuzz_AllowFatal(fault);
    }
    Fuzz_Reset();
    Fuzz_WriteGameFile("fuzz.wad", data, size);
    Fuzz_Run([&] {
        W_LoadWadFile("fuzz.wad");
        // The names to look up: those of the input's own directory, read here without trust.
        if (size < 12)
            return;
        const uint32_t count = Le32(data + 4), table = Le32(data + 8);
        for (uint32_t i = 0; i < count && i < 64; i++) {
            const uint64_t at = uint64_t(table) + 32 * uint64_t(i) + 16;
            if (at + WAD_NAME_BYTES > size)
                break;
            char name[WAD_NAME_BYTES + 1] = {};
            memcpy(name, data + at, WAD_NAME_BYTES);
            const WadLumpInfo* info = W_GetLumpinfo(name);
            WadPicHeader header;
            if (info->type == WAD_TYPE_PIC)
                W_ReadPicHeader(W_LumpData(name), info->size, &header);
        }
    });
    return 0;
}
