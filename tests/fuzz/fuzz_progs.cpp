// Game programs: the bytes are "progs.dat" (found before the sample game's), loaded by a level
// start on the sample start map, which then runs the program's spawn functions for the map's
// entities: a short, bounded run of the loaded program (the interpreter stops a runaway loop).
#include "foundation/cvar.h"
#include "server/server.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_Init(FUZZ_SERVER);
    Fuzz_Reset();
    Fuzz_WriteGameFile("game.dat", data, size);
    Fuzz_Run([] { SpawnServer("start"); });
    Fuzz_Run([] { Host_ShutdownServer(0); });
    return 0;
}
