// Server messages parsed by the client: the bytes are a stream of messages (see
// Fuzz_EachMessage), each put in the incoming buffer and parsed by CL_ParseServerMessage, with
// the entity relink of a client frame after each, until one ends the game.
#include "client/cl_tent.h"
#include "foundation/host.h"
#include "foundation/msg.h"
#include "net/net.h"
#include "tests/fuzz/client_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_FreshClient();
    Fuzz_EachMessage(data, size, [](const uint8_t* message, size_t length) {
        if (length > size_t(net_inmessage.maxsize))
            length = size_t(net_inmessage.maxsize);
        SZ_Reset(&net_inmessage);
        SZ_PutBytes(&net_inmessage, message, int(length));
        return Fuzz_Run([] {
            cl.oldtime = cl.time;
            cl.time += host_delta;
            CL_ParseServerMessage();
            CL_LinkFrameEntities();
            CL_RefreshTempEntities();
        }) && client_conn.state == CONN_CONNECTED;
    });
    return 0;
}
