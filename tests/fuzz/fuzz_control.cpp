// Connection-control packets: the bytes are a stream of packets (a 16-bit length each), each
// arriving at the dedicated server's accept socket from one of three fake addresses, read by
// the server's new-connection check. Whatever they asked for, once their senders fall silent
// no slot or socket is left taken.
#include "tests/fuzz/client_common.h"
#include "tests/fuzz/net_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!Fuzz_NetLevel())
        return 0;
    int index = 0;
    Fuzz_EachMessage(data, size, [&index](const uint8_t* packet, size_t length) {
        const NetAddress from = Fuzz_Address(1 + index % 3, 27000 + index % 2);
        index++;
        Fuzz_QueueControl(from, packet, length);
        Fuzz_Run([] { Host_CheckForNewClients(); });
        return true;
    });
    Fuzz_DropSilentPeers();
    return 0;
}
