// Entity text of a map: the bytes replace the start map's entity lump and a dedicated server
// starts that level. A malformed lump may end the level, never the server's process.
#include "tests/fuzz/server_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_Init(FUZZ_SERVER | FUZZ_DEDICATED);
    Fuzz_Reset();
    const std::vector<uint8_t> map = Fuzz_MapWithEntities(data, size);
    Fuzz_WriteGameFile("maps/fuzzent.bsp", map.data(), map.size());
    Fuzz_Run([] { SpawnServer("fuzzent"); });
    Fuzz_EndLevel();
    return 0;
}
