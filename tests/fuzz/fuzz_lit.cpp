// Coloured-light side files: the bytes are the ".lit" file beside a valid map (the sample
// game's start map), read while the map loads.
#include "foundation/filesys.h"
#include "render/gl_model.h"
#include "tests/fuzz/harness.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> map;
    Fuzz_Init(0);
    if (map.empty()) {
        const uint8_t* bytes = COM_LoadToTemp("maps/start.bsp");
        if (!bytes)
            abort();
        map.assign(bytes, bytes + com_filesize);
        Fuzz_WriteGameFile("maps/litmap.bsp", map.data(), map.size());
    }
    Fuzz_Reset();
    Fuzz_WriteGameFile("maps/litmap.lit", data, size);
    Fuzz_Run([] { Mod_FindOrLoad("maps/litmap.bsp", 0); });
    return 0;
}
