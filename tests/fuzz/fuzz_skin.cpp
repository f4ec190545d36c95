// ".skin" side files of third-generation models: the bytes are a skin file found beside a
// valid model while it loads, and the same text split into lines as the loader does.
#include "render/gl_md3.h"
#include "tests/fuzz/model_common.h"
#include "tests/fuzz/seed_models.h"

#include <string>

namespace {
void CountLine(const char* surface, const char* path, void* context)
{
    *static_cast<size_t*>(context) += strlen(surface) + strlen(path);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> model = Seed_MakeK3({"body", "head"});
    Fuzz_Init(0);
    size_t total = 0;
    Mod_ParseSkinText(reinterpret_cast<const char*>(data), int(size), CountLine, &total);
    Fuzz_WriteGameFile("progs/skinned_default.skin", data, size);
    Fuzz_LoadModel("progs/skinned.md3", "YVP3", model.data(), model.size());
    return 0;
}
