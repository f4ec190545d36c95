// Model scripts ("scripts/models.txt"): the bytes are the script read at start-up, then applied
// to a model record by the names a script may carry.
#include "render/gl_model.h"
#include "render/gl_rscript.h"
#include "tests/fuzz/harness.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_Init(0);
    Fuzz_Reset();
    Fuzz_WriteGameFile("scripts/models.txt", data, size);
    Fuzz_Run([] {
        RScript_ClearAll();
        RScript_LoadModelScripts();
        for (const char* name : {"progs/player.mdl", "progs/flame.mdl", "progs/fuzz.mdl", "fuzz"}) {
            ModelRecord record = {};
            snprintf(record.name, sizeof record.name, "%s", name);
            RScript_ApplyModelScript(name, &record);
        }
    });
    return 0;
}
