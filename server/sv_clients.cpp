// The host's side of the server's client slots: prints into a client's reliable message,
// dropping a client, shutting the local server down, and clearing the memory of a level.
#include "common/local_client.h"
#include "common/model_table.h"
#include "server/server.h"

#include "common/protocol.h"
#include "foundation/console.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/msg.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "net/net.h"
#include "server/progs/progs.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Frag count of a slot whose client has left.
static constexpr int HOST_NO_FRAGS = -999999;
// How long the shutdown of the local server tries to deliver reliable messages, and the
// limit handed to the final broadcast.
static constexpr double HOST_FLUSH_SECONDS = 3.0;
static constexpr int HOST_SENDTOALL_SECONDS = 5;

// ---------------------------------------------------------------------------------------------
// Prints to clients.

// A print of `command` to the current client, or to every client in the game, the text cut
// to the host's print buffer.
static void SendPrint(int command, bool everyone, const char* fmt, va_list args)
{
    char text[HOST_PRINT_BUFFER];
    vsnprintf(text, sizeof text, fmt, args);
    if (!everyone) {
        if (host_client)
            Proto_WriteStringMessage(&host_client->message, command, text);
        return;
    }
    for (int i = 0; i < server_persistent.max_clients && server_persistent.slots; i++) {
        ClientSlot* client = &server_persistent.slots[i];
        if (client->active && client->spawned)
            Proto_WriteStringMessage(&client->message, command, text);
    }
}

void Host_TellClient(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    SendPrint(svc_print, false, fmt, args);
    va_end(args);
}

void Host_StuffClient(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    SendPrint(svc_stufftext, false, fmt, args);
    va_end(args);
}

void Host_TellAllClients(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    SendPrint(svc_print, true, fmt, args);
    va_end(args);
}

// ---------------------------------------------------------------------------------------------
// Dropping clients and stopping the local server.

void Host_RemoveClient(int crash)
{
    ClientSlot* client = host_client;
    if (!client)
        return;
    if (!crash) {
        if (NET_ReliableReady(client->connection)) {
            Proto_WriteDisconnect(&client->message);
            NET_SendMessage(client->connection, &client->message);
        }
        if (server_state.active && client->player_edict && client->spawned && pr_global_struct) {
            const int32_t saved_self = pr_global_struct->self;
            pr_global_struct->self = EDICT_TO_PROG(client->player_edict);
            PR_ExecuteProgram(pr_global_struct->ClientDisconnect);
            pr_global_struct->self = saved_self;
        }
        SysWin_StdoutPrintf("Client %s removed\n", client->name);
    }

    NET_CloseConnection(client->connection);
    client->connection = nullptr;
    client->active = 0;
    client->name[0] = 0;
    client->old_frags = HOST_NO_FRAGS;
    net_activeconnections--;

    const int dropped = static_cast<int>(client - server_persistent.slots);
    for (int i = 0; i < server_persistent.max_clients; i++) {
        ClientSlot* other = &server_persistent.slots[i];
        if (!other->active)
            continue;
        Proto_WriteUpdateName(&other->message, dropped, "");
        Proto_WriteUpdateFrags(&other->message, dropped, 0);
        Proto_WriteUpdateColors(&other->message, dropped, 0);
    }
}

// Sends what the clients' reliable messages still hold, for up to HOST_FLUSH_SECONDS.
static void FlushReliableMessages()
{
    const double start = SysWin_ClockSeconds();
    int pending;
    do {
        pending = 0;
        for (int i = 0; i < server_persistent.max_clients; i++) {
            ClientSlot* client = &server_persistent.slots[i];
            if (!client->active || !client->message.cursize)
                continue;
            if (NET_ReliableReady(client->connection)) {
                // In pieces the net layer can carry; what is left keeps the pass going.
                if (SV_SendReliablePiece(client) == -1)
                    SZ_Reset(&client->message);
                else if (client->message.cursize)
                    pending++;
            } else {
                NET_GetMessage(client->connection);
                pending++;
            }
        }
    } while (pending && SysWin_ClockSeconds() - start <= HOST_FLUSH_SECONDS);
}

void Host_ShutdownServer(int crash)
{
    if (!server_state.active)
        return;
    server_state.active = 0;
    LocalClient_CloseConnection();

    if (server_persistent.slots) {
        FlushReliableMessages();

        uint8_t data[4];
        MessageBuffer message = {0, 0, data, sizeof data, 0};
        Proto_WriteDisconnect(&message);
        const int unsent = NET_SendToAll(&message, HOST_SENDTOALL_SECONDS);
        if (unsent)
            Console_Printf("Host_ShutdownServer: NET_SendToAll failed for %u clients\n",
                           static_cast<unsigned>(unsent));

        for (int i = 0; i < server_persistent.max_clients; i++) {
            host_client = &server_persistent.slots[i];
            if (host_client->active)
                Host_RemoveClient(crash);
        }
        memset(server_persistent.slots, 0, sizeof(ClientSlot) * server_persistent.slot_limit);
    }
    memset(&server_state, 0, sizeof server_state);
}

void Host_ClearLevelMemory()
{
    Console_DevPrintf("Clearing memory\n");
    Mod_InvalidateAll();
    if (host_hunk_mark)
        Hunk_FreeToLowMark(host_hunk_mark);
    LocalClient_ClearLevel();
    memset(&server_state, 0, sizeof server_state);
}

