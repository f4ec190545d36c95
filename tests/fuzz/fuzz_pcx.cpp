// PCX images.
#include "render/image_loaders.h"
#include "tests/fuzz/image_common.h"

// Passes the input to the shared image helper, with LoadPCXImage as the loader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_LoadImage("textures/fuzz.pcx", LoadPCXImage, data, size);
    return 0;
}
