// What the client-message targets share: a running level on the sample start map with one
// client attached through the loopback driver (signed on or not, as the first input byte
// says), frames of the server as the host runs them, and the client's side drained after
// each so its mailbox never fills.
#pragma once

#include "common/protocol.h"
#include "foundation/host.h"
#include "foundation/msg.h"
#include "host/engine.h"
#include "net/net.h"
#include "server/server.h"
#include "tests/fuzz/harness.h"

#include <string>

inline ksocket*& Fuzz_LoopClient()
{
    static ksocket* socket = nullptr;
    return socket;
}

inline void Fuzz_DrainLoopClient()
{
    if (!Fuzz_LoopClient())
        return;
    for (int i = 0; i < 64 && NET_GetMessage(Fuzz_LoopClient()) > 0; i++) {
    }
}

inline void Fuzz_ServerFrame()
{
    Fuzz_Run([] { Host_RunServerFrame(); });
    host_clock += 0.05;
    Fuzz_DrainLoopClient();
}

inline bool Fuzz_LoopSend(const uint8_t* data, size_t size)
{
    if (!Fuzz_LoopClient() || size > size_t(NET_MAXMESSAGE))
        return false;
    MessageBuffer message = {0, 0, const_cast<uint8_t*>(data), int(size), int(size)};
    return NET_SendMessage(Fuzz_LoopClient(), &message) == 1;
}

inline void Fuzz_LoopCommand(const std::string& text)
{
    std::string bytes(1, char(clc_command));
    bytes += text;
    bytes.push_back(0);
    Fuzz_LoopSend(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    Fuzz_ServerFrame();
}

// A level and an attached client, signed on when asked.
inline bool Fuzz_LoopReady(bool signed_on)
{
    Fuzz_Init(FUZZ_SERVER);
    host_delta = 0.05;
    if (!server_state.active || !server_persistent.slots[0].active) {
        if (Fuzz_LoopClient()) {
            NET_CloseConnection(Fuzz_LoopClient());
            Fuzz_LoopClient() = nullptr;
        }
        if (!Fuzz_EnsureLevel())
            return false;
        Fuzz_Run([] {
            Fuzz_LoopClient() = NET_OpenConnection("local");
            Host_CheckForNewClients();
        });
        if (!Fuzz_LoopClient() || !server_persistent.slots[0].active)
            return false;
        Fuzz_ServerFrame();
    }
    if (signed_on && !server_persistent.slots[0].spawned) {
        for (const char* command : {"prespawn", "spawn", "begin"})
            Fuzz_LoopCommand(command);
        for (int i = 0; i < 4; i++)
            Fuzz_ServerFrame();
    }
    return server_persistent.slots[0].active != 0;
}
