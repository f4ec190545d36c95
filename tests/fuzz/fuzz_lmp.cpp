// Raw picture lumps (".lmp"): the bytes are a picture the menus and the status bar cache by
// name. The checked form is the one whose failure is a message; the menus' own fixed pictures
// use the fatal form, counted here as the reader refusing the file.
#include "render/draw.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = false;
    if (!once) {
        once = true;
        Fuzz_Init(0);
        Fuzz_AllowFatal("Draw_CachePic: failed to load");
    }
    Fuzz_Reset();
    menu_numcachepics = 0;
    Fuzz_WriteGameFile("gfx/fuzz.lmp", data, size);
    Fuzz_WriteGameFile("gfx/menuplyr.lmp", data, size);
    Fuzz_Run([] { Draw_CachePicChecked("gfx/fuzz.lmp"); });
    Fuzz_Run([] { Draw_CachePic("gfx/menuplyr.lmp"); });
    return 0;
}
