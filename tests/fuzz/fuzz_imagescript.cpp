// Crosshair and animated sky-box scripts ("scripts/crosshair.txt", "scripts/skybox.txt"), one
// reader for both: the first byte picks which file the rest of the bytes are, and the parsed
// entries are then used as the drawing uses them.
#include "render/gl_crosshair.h"
#include "render/render.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Fuzz_Init(0);
    Fuzz_Reset();
    const bool sky = data[0] & 1;
    Fuzz_RemoveGameFile("scripts/crosshair.txt");
    Fuzz_RemoveGameFile("scripts/skybox.txt");
    Fuzz_WriteGameFile(sky ? "scripts/skybox.txt" : "scripts/crosshair.txt", data + 1, size - 1);
    Fuzz_Run([sky] {
        if (sky) {
            R_LoadRskyboxScript();
            for (int i = 0; i < 8; i++)
                R_StepRskybox();
        } else {
            R_LoadCrosshairScript();
            for (int i = 0; i < 4; i++) {
                int x = 0, y = 0;
                float w = 0, h = 0;
                R_CrosshairQuad(i, &x, &y, &w, &h);
            }
        }
    });
    return 0;
}
