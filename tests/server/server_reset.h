// What the server fixtures share: emptying the level and the client slots between tests, and
// reading back what the console logged since a mark.
#pragma once

#include "foundation/filesys.h"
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
