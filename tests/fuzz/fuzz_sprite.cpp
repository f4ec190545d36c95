// Sprites (YVSP).
#include "tests/fuzz/model_common.h"

// Hands the whole input, unaltered, to the shared model loader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_LoadModel("progs/fuzz.spr", "YVSP", data, size);
    return 0;
}
