// Third-generation models (YVP3), with the sample ".skin" files beside them.
#include "tests/fuzz/model_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool skins = false;
    if (!skins) {
        skins = true;
        Fuzz_Init(0);
        Fuzz_WriteGameFile("progs/fuzz_default.skin", "body,progs/skin.tga\nhead,progs/head.pcx\n");
        Fuzz_WriteGameFile("progs/fuzz_red.skin", "body,progs/red.tga\n");
    }
    Fuzz_LoadModel("progs/fuzz.md3", "YVP3", data, size);
    return 0;
}
