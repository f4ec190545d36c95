// Texture scripts ("scripts/textures.txt"): the bytes are the script read at start-up, then
// every script it defined is looked up and stepped as the world drawing does.
#include "render/gl_rscript.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_Init(0);
    Fuzz_Reset();
    Fuzz_WriteGameFile("scripts/textures.txt", data, size);
    Fuzz_Run([] {
        RScript_ClearAll();
        RScript_LoadTextureScripts();
        for (const char* name : {"water", "wall", "sky", "lava", "+0button", "fuzz"}) {
            const int index = RScript_FindTexture(name);
            if (index > 0) {
                RScript_AnimFrame(index);
                RScript_TransformS(0.5f, index);
                RScript_TransformT(0.5f, index);
            }
        }
    });
    return 0;
}
