// Shared set-up of the client tests: memory, the command and cvar tables, the console ring
// (where a test reads back the recoverable error a message caused), the client's reliable
// buffer, and an incoming message the test fills with the protocol codec's writers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "common/protocol.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host_error.h"
#include "foundation/msg.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "tests/core_fixture.h"
#include "net/net.h"

namespace client_test {

constexpr int TEST_MEMORY = 32 * 1024 * 1024;

inline uint8_t reliable_storage[CLIENT_RELIABLE_SIZE];
inline uint8_t incoming_storage[NET_MAXMESSAGE];
inline uint8_t outgoing_storage[NET_MAXMESSAGE];

// Starts the foundation once per process and gives the client a clean level each time.
inline void StartClient()
{
    static bool started = false;
    if (!started) {
        started = true;
        CoreSetup setup;
        setup.memory = TEST_MEMORY;
        Core_Start(setup);
        Cvar_RegisterVariable(&cl_name);
        Cvar_RegisterVariable(&cl_color);
    }
    client_conn.state = CONN_CONNECTED;
    client_conn.signon = 0;
    client_conn.playback = 0;
    client_conn.connection = nullptr;
    client_conn.message = {0, 0, reliable_storage, CLIENT_RELIABLE_SIZE, 0};
    memset(&cl, 0, sizeof cl);
    memset(client_entities, 0, sizeof client_entities);
    memset(light_styles, 0, sizeof light_styles);
    memset(dynamic_lights, 0, sizeof dynamic_lights);
    net_inmessage = {0, 0, incoming_storage, NET_MAXMESSAGE, 0};
}

// A level with maxclients players, as a server-info message would leave it.
inline void SetPlayers(int maxclients)
{
    static PlayerScore scores[PLAYER_MAX_SLOTS];
    memset(scores, 0, sizeof scores);
    cl.maxclients = maxclients;
    cl.scores = scores;
}

// A buffer to write a server message into; Deliver copies it into the incoming message.
struct Message {
    MessageBuffer buf = {0, 0, outgoing_storage, NET_MAXMESSAGE, 0};
    Message() { memset(outgoing_storage, 0, sizeof outgoing_storage); }
    std::vector<uint8_t> bytes() const { return {buf.data, buf.data + buf.cursize}; }
};

inline void Deliver(const std::vector<uint8_t>& bytes)
{
    memcpy(incoming_storage, bytes.data(), bytes.size());
    net_inmessage.data = incoming_storage;
    net_inmessage.maxsize = NET_MAXMESSAGE;
    net_inmessage.cursize = static_cast<int>(bytes.size());
}

// The text of the last "Host_Error: " row in the console, trailing blanks removed; empty when
// there is none.
inline std::string LastHostError()
{
    std::string found;
    for (int row = 0; row < console_lines; row++) {
        std::string text(console_text + size_t(row) * console_linewidth, size_t(console_linewidth));
        if (text.rfind("Host_Error: ", 0) == 0) {
            text.erase(text.find_last_not_of(' ') + 1);
            found = text.substr(12);
        }
    }
    return found;
}

// Parses the incoming message; the recoverable error's text, or "" when it parsed cleanly.
inline std::string ParseAndCatch()
{
    Core_ClearConsole();
    try {
        CL_ParseServerMessage();
    } catch (const HostAbort&) {
        std::string text = LastHostError();
        return text.empty() ? "(no text)" : text;
    }
    return "";
}

}  // namespace client_test
