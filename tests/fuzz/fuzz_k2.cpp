// Second-generation models (YVP2).
#include "tests/fuzz/model_common.h"

// Hands each input to the shared model loader under one fixed name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_LoadModel("progs/fuzz.md2", "YVP2", data, size);
    return 0;
}
