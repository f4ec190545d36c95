// Brush maps of both versions: the bytes are a map file loaded through the model table (the
// path the server's level start and the client's precache take), then the leaf walk and the
// visibility rows the world queries use.
#include "render/gl_model.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_Init(0);
    Fuzz_Reset();
    Fuzz_WriteGameFile("maps/fuzz.bsp", data, size);
    Fuzz_Run([] {
        ModelRecord* model = Mod_FindOrLoad("maps/fuzz.bsp", 0);
        if (!model || model->type != ModelBrush || !model->nodes)
            return;
        const Vector3 points[] = {{0, 0, 0}, {64, -32, 24}, {-1000, 1000, 4000}};
        for (const Vector3& p : points) {
            BrushLeaf* leaf = Mod_PointInLeaf(p, model);
            Mod_LeafVisibility(leaf, model);
        }
    });
    return 0;
}
