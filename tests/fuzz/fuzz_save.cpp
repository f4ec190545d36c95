// Save games: the bytes are "fuzz.sav" loaded with the "load" command, which starts the level
// the file names and reads its light styles, globals and entities into it. A server with no
// client of its own loads it (the client's reconnect is the loopback's business).
#include "client/client.h"
#include "foundation/cmd.h"
#include "tests/fuzz/server_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_Init(FUZZ_SERVER);
    Fuzz_Reset();
    client_conn.state = CONN_DEDICATED;
    Fuzz_WriteGameFile("fuzz.sav", data, size);
    Fuzz_Run([] { Cmd_RunLine("load fuzz", CMDORIGIN_LOCAL); });
    Fuzz_EndLevel();
    return 0;
}
