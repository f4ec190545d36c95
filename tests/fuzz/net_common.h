// What the datagram targets share: a dedicated server running the sample start map over the
// in-memory transport, datagram packets built as a peer builds them, a peer record that
// follows one fake address's sequence numbers, and the checks that end every input: once the
// peers fall silent the server drops them all and frees their sockets, and a well-behaved
// client then still connects and signs on.
#pragma once

#include "common/protocol.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/msg.h"
#include "host/engine.h"
#include "net/net_dgrm.h"
#include "server/server.h"
#include "tests/fuzz/harness.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline void Fuzz_PutBig(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

inline uint32_t Fuzz_GetBig(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A data packet: header (flags and length), sequence, payload.
inline std::vector<uint8_t> Fuzz_DataPacket(uint32_t flags, uint32_t sequence, const uint8_t* payload, size_t size)
{
    std::vector<uint8_t> out;
    Fuzz_PutBig(out, flags | uint32_t((DGRAM_HEADER_SIZE + size) & DGF_LENGTH_MASK));
    Fuzz_PutBig(out, sequence);
    out.insert(out.end(), payload, payload + size);
    return out;
}

// A connection request as a client sends it.
inline std::vector<uint8_t> Fuzz_ConnectRequest()
{
    std::vector<uint8_t> out = {0, 0, 0, 0, uint8_t(CTL_REQ_CONNECT)};
    for (const char* c = NET_GAME_NAME; *c; c++)
        out.push_back(uint8_t(*c));
    out.push_back(0);
    out.push_back(uint8_t(NET_CONTROL_VERSION));
    const uint32_t word = DGF_CONTROL | uint32_t(out.size());
    for (int i = 0; i < 4; i++)
        out[size_t(i)] = uint8_t(word >> (24 - 8 * i));
    return out;
}

// One fake peer: what it has sent and what it has been sent.
struct FuzzPeer {
    NetAddress address = {};
    uint32_t send_sequence = 0;
    uint32_t unreliable_sequence = 0;
    uint32_t receive_sequence = 0;  // next reliable fragment expected from the server
    bool accepted = false;
    std::vector<uint8_t> partial{};
    std::vector<std::vector<uint8_t>> messages{};  // complete reliable messages from the server

    void Connect() { Fuzz_QueueControl(address, Fuzz_ConnectRequest().data(), Fuzz_ConnectRequest().size()); }
    void SendReliable(const uint8_t* payload, size_t size)
    {
        const std::vector<uint8_t> p = Fuzz_DataPacket(DGF_RELIABLE | DGF_END, send_sequence++, payload, size);
        Fuzz_QueueToPeerSocket(address, p.data(), p.size());
    }
    void SendUnreliable(const uint8_t* payload, size_t size)
    {
        const std::vector<uint8_t> p = Fuzz_DataPacket(DGF_UNRELIABLE, unreliable_sequence++, payload, size);
        Fuzz_QueueToPeerSocket(address, p.data(), p.size());
    }
    void SendCommand(const char* text)
    {
        std::string bytes(1, char(clc_command));
        bytes += text;
        bytes.push_back(0);
        SendReliable(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // Reads what the server sent this peer: accepts, reliable fragments (acknowledged, put
    // together), acknowledgements of its own (ignored: this peer never resends).
    void Receive(bool acknowledge = true)
    {
        for (const std::vector<uint8_t>& packet : Fuzz_TakeSent(address)) {
            if (packet.size() < 5)
                continue;
            const uint32_t word = Fuzz_GetBig(packet.data());
            if (word & DGF_CONTROL) {
                if (packet[4] == CTL_REP_ACCEPT)
                    accepted = true;
                continue;
            }
            if (packet.size() < size_t(DGRAM_HEADER_SIZE) || !(word & DGF_RELIABLE))
                continue;
            const uint32_t sequence = Fuzz_GetBig(packet.data() + 4);
            if (acknowledge) {
                const std::vector<uint8_t> ack = Fuzz_DataPacket(DGF_ACK, sequence, nullptr, 0);
                Fuzz_QueueToPeerSocket(address, ack.data(), ack.size());
            }
            if (sequence != receive_sequence)
                continue;
            receive_sequence++;
            partial.insert(partial.end(), packet.begin() + DGRAM_HEADER_SIZE, packet.end());
            if (word & DGF_END) {
                messages.push_back(partial);
                partial.clear();
            }
        }
    }
};

inline void Fuzz_NetInit()
{
    Fuzz_Init(FUZZ_SERVER | FUZZ_NETWORK | FUZZ_DEDICATED);
    Fuzz_KeepModels(true);
    host_delta = 0.05;
}

inline bool Fuzz_NetLevel()
{
    Fuzz_NetInit();
    return Fuzz_EnsureLevel();
}

// One dedicated-server frame as the host runs it.
inline void Fuzz_NetFrame()
{
    Fuzz_Run([] { Host_RunServerFrame(); });
    host_clock += 0.05;
}

[[noreturn]] inline void Fuzz_Finding(const char* what)
{
    fprintf(stderr, "\n==fuzz== %s\n", what);
    fflush(stderr);
    abort();
}

// Every peer falls silent: with no wait allowed, the next frame drops them all, and then no
// slot, connection or socket may be left taken.
inline void Fuzz_DropSilentPeers()
{
    const std::string saved = net_messagetimeout.text;
    Cvar_Set("net_messagetimeout", "0");
    Fuzz_ResetTransport();
    for (int i = 0; i < 2; i++)
        Fuzz_NetFrame();
    Cvar_Set("net_messagetimeout", saved.c_str());
    if (!server_state.active)
        Fuzz_Finding("the dedicated server's level ended");
    for (int i = 0; i < server_persistent.max_clients; i++)
        if (server_persistent.slots[i].active)
            Fuzz_Finding("a slot is still taken by a peer that went away");
    if (net_activeconnections != 0 || net_socketsinuse)
        Fuzz_Finding("a connection is still counted or in use after every peer went away");
    if (Fuzz_OpenSockets() != 1)
        Fuzz_Finding("a socket of a peer that went away is still open");
    Fuzz_ResetTransport();
}

// A client that does everything right connects, signs on and gets entity updates.
inline void Fuzz_WellBehavedClient()
{
    FuzzPeer peer;
    peer.address = Fuzz_Address(250, 27001);
    peer.Connect();
    Fuzz_NetFrame();
    peer.Receive();
    if (!peer.accepted)
        Fuzz_Finding("a well-behaved client's connect was not accepted");
    const char* commands[] = {"prespawn", "spawn", "begin"};
    size_t next = 0, seen = 0;
    for (int frame = 0; frame < 200 && !server_persistent.slots[0].spawned; frame++) {
        const size_t before = seen;
        seen = peer.messages.size();
        // The level information is stage 1; the later stages come as a svc_signonnum.
        for (size_t m = before; m < seen && next < 3; m++) {
            const std::vector<uint8_t>& message = peer.messages[m];
            if (m == 0) {
                peer.SendCommand(commands[next++]);
                continue;
            }
            for (size_t i = 0; i + 1 < message.size(); i++) {
                if (message[i] == svc_signonnum && message[i + 1] == next + 1) {
                    peer.SendCommand(commands[next++]);
                    break;
                }
            }
        }
        Fuzz_NetFrame();
        peer.Receive();
    }
    if (!server_persistent.slots[0].spawned)
        Fuzz_Finding("a well-behaved client did not get through the sign-on");
}
