// The dedicated server under a stream of datagrams from eight fake addresses: the bytes are
// records of an operation, an address and a payload (connection requests, raw control and data
// packets, well-formed reliable and unreliable messages with the sender's own sequence numbers,
// acknowledgements, server frames, senders that go away). Afterwards every silent sender must
// be dropped with its slot and socket freed, and a well-behaved client must still sign on.
#include "tests/fuzz/net_common.h"

namespace {

enum Op {
    OP_CONTROL,     // raw bytes to the accept socket
    OP_RAW,         // raw bytes to the sender's connection socket
    OP_CONNECT,     // a proper connection request
    OP_RELIABLE,    // the payload as a reliable message with the sender's next sequence
    OP_UNRELIABLE,  // the payload as an unreliable datagram with the sender's next sequence
    OP_RECEIVE,     // the sender reads (and acknowledges) what the server sent it
    OP_FRAMES,      // 1 to 8 server frames
    OP_COMMAND,     // the payload as a string command, reliably
    OP_COUNT
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!Fuzz_NetLevel())
        return 0;
    FuzzPeer peers[8];
    for (int i = 0; i < 8; i++)
        peers[i].address = Fuzz_Address(20 + i, 27100 + i);
    size_t at = 0;
    int frames = 0;
    while (at + 3 <= size && frames < 256) {
        const int op = data[at] % OP_COUNT;
        FuzzPeer& peer = peers[data[at + 1] % 8];
        size_t length = data[at + 2];
        at += 3;
        if (length > size - at)
            length = size - at;
        const uint8_t* payload = data + at;
        at += length;
        switch (op) {
        case OP_CONTROL:
            Fuzz_QueueControl(peer.address, payload, length);
            break;
        case OP_RAW:
            Fuzz_QueueToPeerSocket(peer.address, payload, length);
            break;
        case OP_CONNECT:
            peer = FuzzPeer{peer.address};
            peer.Connect();
            break;
        case OP_RELIABLE:
            peer.SendReliable(payload, length);
            break;
        case OP_UNRELIABLE:
            peer.SendUnreliable(payload, length);
            break;
        case OP_RECEIVE:
            peer.Receive(length == 0 || payload[0] & 1);
            break;
        case OP_FRAMES:
            for (int i = 0; i < 1 + (length ? payload[0] % 8 : 0); i++, frames++)
                Fuzz_NetFrame();
            break;
        case OP_COMMAND:
            peer.SendCommand(std::string(reinterpret_cast<const char*>(payload), length).c_str());
            break;
        }
    }
    Fuzz_NetFrame();
    Fuzz_DropSilentPeers();
    Fuzz_WellBehavedClient();
    Fuzz_DropSilentPeers();
    return 0;
}
