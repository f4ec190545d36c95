// WAD3 texture libraries of version-30 maps: the bytes are a library merged into the texture
// slots, then every texture it names is read back as RGBA.
#include "foundation/mss.h"
#include "foundation/wad.h"
#include "tests/fuzz/harness.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Libraries stay open while their textures are in the slots, found by path: every input
    // gets a path of its own, and its file is removed once read (the open stream keeps it).
    static unsigned serial = 0;
    Fuzz_Init(0);
    Fuzz_Reset();
    const std::string name = "wad3_" + std::to_string(serial++) + ".wad";
    Fuzz_WriteGameFile(name, data, size);
    const std::string path = Fuzz_GameDir() + "/" + name;
    Fuzz_Run([&] {
        W_LoadTextureWadFile(path.c_str(), 1);
        for (int slot = 0; slot < MAX_WAD3_TEXTURES && wad_texture_slots[slot].name[0]; slot++) {
            char texture[WAD_NAME_BYTES + 1] = {};
            memcpy(texture, wad_texture_slots[slot].name, WAD_NAME_BYTES);
            if (uint8_t* rgba = W_GetTexture(texture))
                MSS_FREE(rgba, "fuzz");
        }
    });
    Fuzz_RemoveGameFile(name);
    return 0;
}
