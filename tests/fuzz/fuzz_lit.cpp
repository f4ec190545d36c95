// Coloured-light side files: the bytes are the ".lit" file beside a valid map (the content
// kit's box room, whose own side file is among the seeds), read while the map loads.
#include "render/gl_model.h"
#include "tests/fuzz/harness.h"
#include "tools/kit/mapc.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = false;
    Fuzz_Init(0);
    if (!once) {
        once = true;
        MapCompiled room;
        if (!MapC_Compile(MapC_BoxRoom(29), room))
            abort();
        Fuzz_WriteGameFile("maps/litmap.bsp", room.bsp.data(), room.bsp.size());
    }
    Fuzz_Reset();
    Fuzz_WriteGameFile("maps/litmap.lit", data, size);
    Fuzz_Run([] { Mod_FindOrLoad("maps/litmap.bsp", 0); });
    return 0;
}
