// Client messages parsed by the server (SV_ReadClientMessage): the first byte says whether the
// client is signed on, the rest is a stream of messages (a 16-bit length each), each sent
// reliably over the loopback and read in a server frame.
#include "tests/fuzz/client_common.h"
#include "tests/fuzz/loopback_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Fuzz_KeepModels(true);
    if (!Fuzz_LoopReady(data[0] & 1))
        return 0;
    Fuzz_EachMessage(data + 1, size - 1, [](const uint8_t* message, size_t length) {
        Fuzz_LoopSend(message, length);
        Fuzz_ServerFrame();
        return server_state.active && server_persistent.slots[0].active;
    });
    return 0;
}
