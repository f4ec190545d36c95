// What the client targets share: a client that believes it is connected (no server, no
// connection: the messages come from the input), reset to a fresh level before each input.
#pragma once

#include "client/client.h"
#include "foundation/host.h"
#include "tests/fuzz/harness.h"

#include <cstdint>
#include <cstring>

inline void Fuzz_FreshClient()
{
    Fuzz_Init(FUZZ_CLIENT);
    Fuzz_Reset();
    Fuzz_Run([] { CL_ResetLevelState(); });
    client_conn.state = CONN_CONNECTED;
    client_conn.signon = 0;
    client_conn.playback = 0;
    client_conn.connection = nullptr;
    client_conn.demo_loop_index = -1;
    host_delta = 0.05;
}

// Splits input into messages, each a little-endian 16-bit length and that many bytes (the
// last one cut at the end of the input), and hands each to visit until it returns false.
template <class Visit>
void Fuzz_EachMessage(const uint8_t* data, size_t size, Visit&& visit)
{
    size_t at = 0;
    while (at + 2 <= size) {
        size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (length > size - at)
            length = size - at;
        if (!visit(data + at, length))
            return;
        at += length;
    }
}
