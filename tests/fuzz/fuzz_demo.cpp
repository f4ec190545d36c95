// Demos: the bytes are "fuzz.dem" played with "timedemo" (one record a frame, no waiting for
// the clock), each frame reading from the demo as a connected client reads from its server.
#include "foundation/cmd.h"
#include "foundation/host.h"
#include "tests/fuzz/client_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_FreshClient();
    client_conn.state = CONN_DISCONNECTED;
    Fuzz_WriteGameFile("fuzz.dem", data, size);
    Fuzz_Run([] {
        Cmd_RunLine("timedemo fuzz", CMDORIGIN_LOCAL);
        for (int frame = 0; frame < 256 && client_conn.playback; frame++) {
            host_frames++;
            CL_ReadFromServer();
        }
    });
    Fuzz_Run([] { CL_CloseConnection(); });
    return 0;
}
