// Datagram headers and reassembly: a peer connects properly, then the bytes are a stream of
// packets (a 16-bit length each) arriving at its connection's socket, read in dedicated-server
// frames: headers, sequence numbers, acknowledgements, fragments of reliable messages and
// unreliable datagrams, and the client messages they carry.
#include "tests/fuzz/client_common.h"
#include "tests/fuzz/net_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!Fuzz_NetLevel())
        return 0;
    FuzzPeer peer;
    peer.address = Fuzz_Address(7, 27005);
    peer.Connect();
    Fuzz_NetFrame();
    peer.Receive(false);
    Fuzz_EachMessage(data, size, [&peer](const uint8_t* packet, size_t length) {
        Fuzz_QueueToPeerSocket(peer.address, packet, length);
        Fuzz_NetFrame();
        Fuzz_TakeSent(peer.address);
        return true;
    });
    Fuzz_DropSilentPeers();
    return 0;
}
