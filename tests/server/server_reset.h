// What the server fixtures share: emptying the level and the client slots between tests, a
// loopback test client, and reading back what the console logged since a mark.
#pragma once

#include "foundation/filesys.h"
#include "foundation/msg.h"
#include "net/net.h"
#include "server/server.h"
#include "tests/support.h"

#include <cstring>
#include <string>

// Closes the test client's connection and every slot's, and zeroes the level.
inline void Test_ResetServer(ksocket** client_socket)
{
    if (*client_socket) {
        NET_CloseConnection(*client_socket);
        *client_socket = nullptr;
    }
    for (int i = 0; i < server_persistent.slot_limit; i++) {
        ClientSlot* slot = &server_persistent.slots[i];
        if (slot->active)
            NET_CloseConnection(slot->connection);
        memset(slot, 0, sizeof *slot);
    }
    net_activeconnections = 0;
    memset(&server_state, 0, sizeof server_state);
    host_client = nullptr;
    host_player = nullptr;
}

// The console log lies in the game folder, the last one added to the search path.
inline std::string Test_ServerLogPath()
{
    return std::string(com_game_path) + "/kconsole.log";
}

// Connects a loopback client and attaches it to the first free slot.
inline ksocket* Test_ConnectLoopbackClient()
{
    ksocket* socket = NET_OpenConnection("local");
    if (socket)
        Host_CheckForNewClients();
    return socket;
}

// The next message the test client has, as bytes; empty when none. kind gets the net result.
inline std::string Test_ClientReceive(ksocket* socket, int* kind)
{
    const int result = NET_GetMessage(socket);
    if (kind)
        *kind = result;
    if (result <= 0)
        return "";
    return std::string(reinterpret_cast<const char*>(net_inmessage.data), size_t(net_inmessage.cursize));
}
