// PNG images.
#include "render/png_loader.h"
#include "tests/fuzz/image_common.h"

// Drives LoadPNGImage through the shared image helper; returning 0 lets libFuzzer keep the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_LoadImage("textures/fuzz.png", LoadPNGImage, data, size);
    return 0;
}
