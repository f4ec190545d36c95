// Net layer: the connection pool, the driver table, the connection calls of the client and the
// server, the poll procedures, the LAN search and the net commands and cvars.
#include "net/net.h"

#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "net/net_dgrm.h"
#include "net/net_loop.h"
#include "net/net_udp.h"
#include "server/server_state.h"

#include <cstdio>
#include <cstring>

// Gives the client and the server one set of connection calls and passes each to a driver from
// this table. A driver takes a ksocket from the pool while connecting or accepting; later calls
// find the driver through sock->driver, and NET_CloseConnection returns the object to the pool.
// Loops over the table count with the global net_currentdriver, because code called from them
// reads it. NET_Init must run first: it fills the pool and starts the drivers, and one that
// answers -1 is passed over when connecting, accepting and searching. The LAN search is two poll
// procedures, which advance only while NET_RunPollProcedures is being called.
ConnectionDriver net_connection_drivers[NET_CONNECTION_DRIVERS] = {
    {"Loopback", 0, Loop_Startup, Loop_SetListen, Loop_FindHosts, Loop_Connect, Loop_AcceptPending,
     Loop_ReadMessage, Loop_SendMessage, Loop_SendUnreliable, Loop_ReliableReady, Loop_UnreliableReady,
     Loop_CloseConnection, Loop_Stop, 0},
    {"Datagram", 0, Dgram_Startup, Dgram_SetListen, Dgram_FindHosts, Dgram_Connect, Dgram_AcceptPending,
     Dgram_ReadMessage, Dgram_SendMessage, Dgram_SendUnreliable, Dgram_ReliableReady, Dgram_UnreliableReady,
     Dgram_CloseConnection, Dgram_Stop, 0},
};
int net_numdrivers = NET_CONNECTION_DRIVERS;
// NET_AllocKSocket stamps this index on a new object and the loopback search stamps it on its list
// entry. A loop that runs to its end leaves it equal to net_numdrivers, which is not a valid
// index, so set it before calling code that relies on it.
int net_currentdriver = 0;

ServerListEntry net_serverlist[NET_SERVERLIST_SIZE];
int net_serverlistcount = 0;

// The time in seconds at the last NET_RefreshClock. Timestamps and timeouts compare against this
// cached value, so the message calls refresh it before they enter a driver.
double net_clock = 0.0;
ksocket* net_socketsinuse = nullptr;
// Free objects, linked through the same next field as net_socketsinuse, so an object can be on
// only one of the two lists.
ksocket* net_socketpool = nullptr;
int net_connectioncount = 0;
int net_listening = 0;
// The port in use now, which also completes IPX addresses typed without one. NET_Init copies it
// from net_default_port, and the "port" command sets both.
int net_hostport = NET_DEFAULT_PORT;
int net_default_port = NET_DEFAULT_PORT;

int net_searching = 0;
// Keeps a search from printing. NET_OpenConnection sets it when a host was named, and the end of
// the search clears it.
int net_search_silent = 0;
// Zero leaves the loopback driver out of a search. The end of each search sets it back to 1, so it
// has to be cleared again before the next one.
int net_search_local = 1;
double net_search_start_time = 0.0;
// Index of the first entry in net_serverlist not yet printed, so each poll prints only the servers
// that are new.
int net_search_shown = 0;

uint64_t net_messages_sent = 0;
uint64_t net_messages_received = 0;
uint64_t net_unreliable_sent = 0;
uint64_t net_unreliable_received = 0;

char net_tcpip_address_text[NET_ADDRESS_TEXT_SIZE];
char net_ipx_address_text[NET_ADDRESS_TEXT_SIZE];

ConsoleVar net_messagetimeout = {"net_messagetimeout", "300"};
ConsoleVar hostname = {"hostname", "UNNAMED"};
// Settings of serial and modem links this build has no driver for: kept and saved only.
static ConsoleVar config_com_port = {"_config_com_port", "0x3f8", CVAR_FLAG_ARCHIVE};
static ConsoleVar config_com_irq = {"_config_com_irq", "4", CVAR_FLAG_ARCHIVE};
static ConsoleVar config_com_baud = {"_config_com_baud", "57600", CVAR_FLAG_ARCHIVE};
static ConsoleVar config_com_modem = {"_config_com_modem", "1", CVAR_FLAG_ARCHIVE};
static ConsoleVar config_modem_dialtype = {"_config_modem_dialtype", "T", CVAR_FLAG_ARCHIVE};
static ConsoleVar config_modem_clear = {"_config_modem_clear", "ATZ", CVAR_FLAG_ARCHIVE};
static ConsoleVar config_modem_init = {"_config_modem_init", "", CVAR_FLAG_ARCHIVE};
static ConsoleVar config_modem_hangup = {"_config_modem_hangup", "AT H", CVAR_FLAG_ARCHIVE};

// Ports the "port" command and the port switches accept.
static constexpr int NET_PORT_MIN = 1;
static constexpr int NET_PORT_MAX = 65534;
// The search: requests go out at its start and 0.75 s later, replies are read every 0.1 s,
// and it ends 1.5 s after it began.
static constexpr double SEARCH_RESEND_DELAY = 0.75;
// Compared with the time since the search began. The first send, at about 0 s, is below 0.5 and
// queues another; that one runs at about 0.75 s and queues none, so requests go out twice.
static constexpr double SEARCH_RESEND_BEFORE = 0.5;
static constexpr double SEARCH_POLL_DELAY = 0.1;
static constexpr double SEARCH_LENGTH = 1.5;
// A host text longer than this is cut before a driver sees it.
static constexpr int NET_HOST_TEXT_SIZE = 256;

// Sorted by due_time, earliest first, so NET_RunPollProcedures needs to look only at the head.
static PollProcedure* net_poll_list = nullptr;

double NET_RefreshClock()
{
    net_clock = SysWin_ClockSeconds();
    return net_clock;
}

// ---------------------------------------------------------------------------------------------
// The pool.

ksocket* NET_AllocKSocket()
{
    if (!net_socketpool)
        return nullptr;
    // The current player limit applies on top of the pool's size. Taking an object does not itself
    // change net_connectioncount.
    if (net_connectioncount >= server_persistent.max_clients)
        return nullptr;
    ksocket* sock = net_socketpool;
    net_socketpool = sock->next;
    sock->next = net_socketsinuse;
    net_socketsinuse = sock;

    // Objects are reused, so the state of the previous connection is reset here. A leftover
    // sequence number or buffer length would otherwise be taken for the new peer's.
    sock->disconnected = 0;
    sock->connect_time = net_clock;
    sock->last_message_time = net_clock;
    snprintf(sock->address_text, sizeof sock->address_text, "%s", "UNSET ADDRESS");
    // Every later call on this object goes to the driver with this index, so a driver must
    // allocate while net_currentdriver is its own.
    sock->driver = net_currentdriver;
    sock->socket = 0;
    sock->driver_data = nullptr;
    // Nothing is awaiting an acknowledgement yet, so the first reliable message may go out at
    // once.
    sock->can_send = 1;
    sock->send_next = 0;
    sock->ack_sequence = 0;
    sock->send_sequence = 0;
    sock->unreliable_send_sequence = 0;
    sock->send_length = 0;
    sock->receive_sequence = 0;
    sock->unreliable_receive_sequence = 0;
    sock->receive_length = 0;
    sock->unreliable_receive_time = net_clock;
    sock->peer_heard = 0;
    return sock;
}

// Walks the links rather than the objects, so removing the head needs no special case. An object
// that is not in use is a fatal error. The driver's own state is not touched here, which is why
// NET_CloseConnection calls the driver's close first.
void NET_FreeKSocket(ksocket* sock)
{
    ksocket** link = &net_socketsinuse;
    while (*link && *link != sock)
        link = &(*link)->next;
    if (!*link)
        SysWin_FatalError("NET_FreeKSocket: not active\n");
    *link = sock->next;
    // The next field now leads into the free list, so a loop over the objects in use must read it
    // before freeing one.
    sock->next = net_socketpool;
    net_socketpool = sock;
    sock->disconnected = 1;
}

// ---------------------------------------------------------------------------------------------
// Poll procedures.

void NET_QueuePollProcedure(PollProcedure* proc, double delay_seconds)
{
    // Counted from a fresh clock reading, not from net_clock, which may be older when a procedure
    // queues itself again after doing work.
    proc->due_time = SysWin_ClockSeconds() + delay_seconds;
    // A record already queued is taken out first, so scheduling it twice cannot make a loop.
    for (PollProcedure** link = &net_poll_list; *link; link = &(*link)->next) {
        if (*link == proc) {
            *link = proc->next;
            break;
        }
    }
    // The strict comparison places the record ahead of others with the same due time.
    PollProcedure** link = &net_poll_list;
    while (*link && (*link)->due_time < proc->due_time)
        link = &(*link)->next;
    proc->next = *link;
    *link = proc;
}

void NET_RunPollProcedures()
{
    NET_RefreshClock();
    while (net_poll_list && net_poll_list->due_time <= net_clock) {
        PollProcedure* proc = net_poll_list;
        // The record is unlinked before its procedure runs, so the procedure may queue the same
        // record again, as NET_SearchPoll does.
        net_poll_list = proc->next;
        proc->next = nullptr;
        proc->procedure(proc->argument);
    }
}

// ---------------------------------------------------------------------------------------------
// The LAN search.

static void NET_SearchSend(void*);
static void NET_SearchPoll(void*);
static PollProcedure net_search_send_proc = {nullptr, 0.0, NET_SearchSend, nullptr};
static PollProcedure net_search_poll_proc = {nullptr, 0.0, NET_SearchPoll, nullptr};

void NET_PrintServerListHeader()
{
    Console_Printf("Server          Map             Users\n");
    Console_Printf("--------------- --------------- -----\n");
    net_search_shown = 0;
}

void NET_PrintNewServerListEntries()
{
    for (; net_search_shown < net_serverlistcount; net_search_shown++) {
        const ServerListEntry* entry = &net_serverlist[net_search_shown];
        if (entry->max_users)
            Console_Printf("%-15.15s %-15.15s %2u/%2u\n", entry->name, entry->map,
                           static_cast<unsigned>(entry->users), static_cast<unsigned>(entry->max_users));
        else
            Console_Printf("%-15.15s %-15.15s\n", entry->name, entry->map);
    }
}

void NET_PrintServerListTrailer()
{
    if (net_serverlistcount)
        Console_Printf("== end list ==\n\n");
    else
        Console_Printf("No Kelvo servers found.\n\n");
}

// With broadcast 1 the drivers send out requests; with 0 they only take in replies.
static void NET_SearchDrivers(int broadcast)
{
    for (net_currentdriver = 0; net_currentdriver < net_numdrivers; net_currentdriver++) {
        ConnectionDriver* driver = &net_connection_drivers[net_currentdriver];
        if (!driver->initialised)
            continue;
        if (net_currentdriver == NET_DRIVER_LOOPBACK && !net_search_local)
            continue;
        driver->search(broadcast);
    }
}

static void NET_SearchSend(void*)
{
    NET_SearchDrivers(1);
    if (SysWin_ClockSeconds() - net_search_start_time < SEARCH_RESEND_BEFORE)
        NET_QueuePollProcedure(&net_search_send_proc, SEARCH_RESEND_DELAY);
}

static void NET_SearchPoll(void*)
{
    NET_SearchDrivers(0);
    if (!net_search_silent)
        NET_PrintNewServerListEntries();
    // Tested after the replies are read and printed, so the last ones still appear above the
    // trailer. Clearing net_searching is what releases the wait in NET_OpenConnection.
    if (SysWin_ClockSeconds() - net_search_start_time >= SEARCH_LENGTH) {
        if (!net_search_silent)
            NET_PrintServerListTrailer();
        net_searching = 0;
        net_search_silent = 0;
        net_search_local = 1;
        return;
    }
    NET_QueuePollProcedure(&net_search_poll_proc, SEARCH_POLL_DELAY);
}

// Only starts the search and returns; the poll procedures do the rest. A search already running is
// left alone, keeping its list and start time.
void NET_ServerSearch_f()
{
    if (net_searching)
        return;
    if (!net_search_silent) {
        Console_Printf("Looking for Kelvo servers...\n");
        NET_PrintServerListHeader();
    }
    net_searching = 1;
    net_search_start_time = SysWin_ClockSeconds();
    // The old results go before the first poll, so a server that no longer answers does not stay
    // listed.
    net_serverlistcount = 0;
    NET_QueuePollProcedure(&net_search_send_proc, 0.0);
    NET_QueuePollProcedure(&net_search_poll_proc, SEARCH_POLL_DELAY);
}

// ---------------------------------------------------------------------------------------------
// Connections.

static ksocket* NET_ConnectThrough(const char* host, int loopback_only)
{
    // Drivers are tried in table order and the first connection wins, so loopback comes before the
    // network. On success net_currentdriver is left at the driver that connected.
    for (net_currentdriver = 0; net_currentdriver < net_numdrivers; net_currentdriver++) {
        ConnectionDriver* driver = &net_connection_drivers[net_currentdriver];
        if (!driver->initialised)
            continue;
        if (loopback_only && net_currentdriver != NET_DRIVER_LOOPBACK)
            continue;
        ksocket* sock = driver->connect(host);
        if (sock)
            return sock;
    }
    return nullptr;
}

// When several servers share a name the first one listed is returned. The pointer leads into
// net_serverlist, which a new search overwrites, so callers copy the address text out.
static const ServerListEntry* NET_FindListedServer(const char* name)
{
    for (int i = 0; i < net_serverlistcount; i++)
        if (COM_CompareNoCase(name, net_serverlist[i].name) == 0)
            return &net_serverlist[i];
    return nullptr;
}

// Turns the host text into something a driver can connect to. A listed server name becomes its
// address; an unknown name triggers a silent search and a second lookup, and if that fails too the
// text goes to the drivers as typed. With no host, a search must find exactly one server. The call
// blocks until the search and the connect are over.
ksocket* NET_OpenConnection(const char* host)
{
    NET_RefreshClock();
    char target[NET_HOST_TEXT_SIZE] = "";
    if (host)
        snprintf(target, sizeof target, "%s", host);
    const int have_host = target[0] != 0;

    // Goes to the loopback driver alone, with no search first, and returns its result even when
    // that is null.
    if (have_host && COM_CompareNoCase(target, "local") == 0)
        return NET_ConnectThrough(target, 1);

    const ServerListEntry* listed = have_host ? NET_FindListedServer(target) : nullptr;
    if (listed) {
        snprintf(target, sizeof target, "%s", listed->address_text);
    } else {
        if (have_host)
            net_search_silent = 1;
        NET_ServerSearch_f();
        // The search moves on only through its poll procedures, so they are run here; otherwise
        // net_searching would never clear and this loop would not end. The nap keeps the wait from
        // spinning.
        while (net_searching) {
            NET_RunPollProcedures();
            SysWin_Nap();
        }
        if (!have_host) {
            // With none found there is nothing to join, and with several there is no ground for
            // choosing one.
            if (net_serverlistcount != 1)
                return nullptr;
            snprintf(target, sizeof target, "%s", net_serverlist[0].address_text);
            Console_Printf("Connecting to...\n%s @ %s\n\n", net_serverlist[0].name, target);
        } else if ((listed = NET_FindListedServer(target)) != nullptr) {
            snprintf(target, sizeof target, "%s", listed->address_text);
        }
    }

    ksocket* sock = NET_ConnectThrough(target, 0);
    if (sock)
        return sock;
    if (have_host) {
        Console_Printf("\n");
        // Printing the header resets net_search_shown, so the whole list is shown again, including
        // what a silent search collected without printing.
        NET_PrintServerListHeader();
        NET_PrintNewServerListEntries();
        NET_PrintServerListTrailer();
    }
    return nullptr;
}

// Returns at most one connection per call, so the caller has to call again until it gets null to
// take all that are waiting.
ksocket* NET_PollNewConnection()
{
    NET_RefreshClock();
    for (net_currentdriver = 0; net_currentdriver < net_numdrivers; net_currentdriver++) {
        ConnectionDriver* driver = &net_connection_drivers[net_currentdriver];
        if (!driver->initialised)
            continue;
        // Loopback is asked even when not listening, so a local game can start without opening
        // itself to the network.
        if (net_currentdriver != NET_DRIVER_LOOPBACK && !net_listening)
            continue;
        ksocket* sock = driver->check_new_connection();
        if (sock)
            return sock;
    }
    return nullptr;
}

void NET_CloseConnection(ksocket* sock)
{
    // NET_FreeKSocket marks the object disconnected, so a second close of an object still in the
    // pool stops here instead of reaching its fatal error.
    if (!sock || sock->disconnected)
        return;
    NET_RefreshClock();
    net_connection_drivers[sock->driver].close(sock);
    NET_FreeKSocket(sock);
}

// Returns 0 for no message, 1 for a reliable one, 2 for an unreliable one and a negative value on
// failure. Network connections that stay silent too long are closed here, so a connection times
// out only if it is read regularly.
int NET_GetMessage(ksocket* sock)
{
    if (!sock)
        return -1;
    if (sock->disconnected) {
        Console_Printf("NET_GetMessage: disconnected socket\n");
        return -1;
    }
    NET_RefreshClock();
    const int result = net_connection_drivers[sock->driver].get_message(sock);
    // Both ends of a loopback connection are in this process, so it has neither silence timeouts
    // nor a share in the message counters.
    if (sock->driver == NET_DRIVER_LOOPBACK)
        return result;
    if (result == 0) {
        const double silence = net_clock - sock->last_message_time;
        // A peer not heard from since the connection was made gets its own limit, measured from
        // connect_time, so it need not hold an object for the whole of net_messagetimeout.
        const bool unheard = !sock->peer_heard && net_clock - sock->connect_time > NET_UNHEARD_TIMEOUT_SECONDS;
        if (silence > net_messagetimeout.value || unheard) {
            // The object is back in the pool after this and may be handed to another connection,
            // so a caller that gets -1 must drop its pointer.
            NET_CloseConnection(sock);
            return -1;
        }
    } else if (result == 1 || result == 2) {
        sock->last_message_time = net_clock;
        if (result == 1)
            net_messages_received++;
        else
            net_unreliable_received++;
    }
    return result;
}

// Both send calls report a disconnected object with the same text.
static int NET_CheckSendable(ksocket* sock)
{
    // A null connection is refused without a message; only a disconnected one is reported.
    if (!sock)
        return 0;
    if (sock->disconnected) {
        Console_Printf("NET_SendMessage: disconnected socket\n");
        return 0;
    }
    return 1;
}

int NET_SendMessage(ksocket* sock, MessageBuffer* message)
{
    if (!NET_CheckSendable(sock))
        return -1;
    // The send and receive buffers of both drivers hold one reliable message whole; a longer
    // one is the caller's to drop or split, never an overflow here.
    if (message->cursize > NET_MAXMESSAGE || message->cursize < 0) {
        Console_Printf("NET_SendMessage: message of %i bytes is longer than %i\n", message->cursize,
                       NET_MAXMESSAGE);
        return -1;
    }
    NET_RefreshClock();
    const int result = net_connection_drivers[sock->driver].send_message(sock, message);
    // Only a result of 1 counts as sent; 0 and failures are passed to the caller uncounted.
    if (result == 1 && sock->driver != NET_DRIVER_LOOPBACK)
        net_messages_sent++;
    return result;
}

int NET_SendUnreliable(ksocket* sock, MessageBuffer* message)
{
    if (!NET_CheckSendable(sock))
        return -1;
    if (message->cursize > NET_MAXMESSAGE || message->cursize < 0) {
        Console_Printf("NET_SendUnreliable: message of %i bytes is longer than %i\n", message->cursize,
                       NET_MAXMESSAGE);
        return -1;
    }
    NET_RefreshClock();
    const int result = net_connection_drivers[sock->driver].send_unreliable(sock, message);
    if (result == 1 && sock->driver != NET_DRIVER_LOOPBACK)
        net_unreliable_sent++;
    return result;
}

// Answers 0 for a null or closed connection, so NET_SendToAll can ask about a slot whose
// connection has gone.
int NET_ReliableReady(ksocket* sock)
{
    if (!sock || sock->disconnected)
        return 0;
    NET_RefreshClock();
    return net_connection_drivers[sock->driver].can_send(sock);
}

// Sends one reliable message to all active clients and waits up to block_seconds for their
// acknowledgements. Returns 0 once a pass finds nothing outstanding, or a nonzero count when time
// runs out. Without client slots it returns 0 at once.
int NET_SendToAll(MessageBuffer* message, int block_seconds)
{
    // Per slot: the message is still to be sent, and the sent message is still to be
    // acknowledged.
    bool unsent[MAX_SCOREBOARD] = {};
    bool unacknowledged[MAX_SCOREBOARD] = {};
    const int slots = server_persistent.slots ? server_persistent.max_clients : 0;
    // The two arrays hold MAX_SCOREBOARD entries, so a larger slot count must not drive the index.
    const int limit = slots < MAX_SCOREBOARD ? slots : MAX_SCOREBOARD;
    int count = 0;

    for (int i = 0; i < limit; i++) {
        ClientSlot* client = &server_persistent.slots[i];
        if (!client->connection)
            continue;
        if (!client->active)
            continue;
        // Loopback delivery goes straight into the peer's buffer, so this client is sent to once
        // and left out of the waiting below.
        if (client->connection->driver == NET_DRIVER_LOOPBACK) {
            NET_SendMessage(client->connection, message);
            continue;
        }
        unsent[i] = true;
        unacknowledged[i] = true;
        count++;
    }

    const double start = SysWin_ClockSeconds();
    // Each pass takes a client at most one step. One that is ready at once is sent to in the first
    // pass, found acknowledged in the second, and the third counts 0 and ends the loop.
    while (count) {
        count = 0;
        for (int i = 0; i < limit; i++) {
            ClientSlot* client = &server_persistent.slots[i];
            if (unsent[i]) {
                if (NET_ReliableReady(client->connection)) {
                    NET_SendMessage(client->connection, message);
                    unsent[i] = false;
                } else {
                    // Reading lets the driver take in whatever the client has sent while an
                    // earlier message is still outstanding. Messages returned by this call are not
                    // processed here.
                    NET_GetMessage(client->connection);
                }
                count++;
                continue;
            }
            if (unacknowledged[i]) {
                if (NET_ReliableReady(client->connection))
                    unacknowledged[i] = false;
                else
                    NET_GetMessage(client->connection);
                count++;
            }
        }
        // Checked after a full pass, so every client gets at least one attempt even when
        // block_seconds is 0.
        if (SysWin_ClockSeconds() - start > block_seconds)
            break;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Commands.

void NET_Listen_f()
{
    if (Cmd_ArgCount() != 2) {
        Console_Printf("\"listen\" is \"%u\"\n", net_listening ? 1u : 0u);
        return;
    }
    // Stored as 0 or 1, since the same value is handed to each driver as its listening state.
    net_listening = COM_ParseInt(Cmd_ArgAt(1)) ? 1 : 0;
    for (net_currentdriver = 0; net_currentdriver < net_numdrivers; net_currentdriver++) {
        ConnectionDriver* driver = &net_connection_drivers[net_currentdriver];
        if (driver->initialised)
            driver->listen(net_listening);
    }
}

void NET_MaxPlayers_f()
{
    if (Cmd_ArgCount() != 2) {
        Console_Printf("\"maxplayers\" is \"%u\"\n", static_cast<unsigned>(server_persistent.max_clients));
        return;
    }
    if (server_state.active) {
        Console_Printf("maxplayers can not be changed while a server is running.\n");
        return;
    }
    int n = COM_ParseInt(Cmd_ArgAt(1));
    if (n < 1)
        n = 1;
    // The limit is the number of slots set aside for the server; with a slot_limit of 8,
    // "maxplayers 20" gives 8. Only this upper cut is reported, not the raise to 1.
    if (n > server_persistent.slot_limit) {
        n = server_persistent.slot_limit;
        Console_Printf("\"maxplayers\" set to \"%u\"\n", static_cast<unsigned>(n));
    }
    // A single-player game needs no network listening and a larger one does. The change is queued
    // as a command, so net_listening still has its old value here.
    if (n == 1 && net_listening)
        Cbuf_AddText("listen 0\n");
    if (n > 1 && !net_listening)
        Cbuf_AddText("listen 1\n");
    server_persistent.max_clients = n;
    // One player clears both game modes. With more players coop is kept if it was set; otherwise
    // deathmatch is turned on, so the two are not both left on.
    if (n == 1) {
        Cvar_Set("deathmatch", "0");
        Cvar_Set("coop", "0");
    } else if (coop.value) {
        Cvar_Set("deathmatch", "0");
    } else {
        Cvar_Set("deathmatch", "1");
    }
}

// The value of a port text, or -1 outside the ports a server may use.
static int NET_CheckedPort(const char* text)
{
    const int port = COM_ParseInt(text);
    if (port < NET_PORT_MIN || port > NET_PORT_MAX) {
        Console_Printf("Bad value, must be between %i and %i\n", NET_PORT_MIN, NET_PORT_MAX);
        return -1;
    }
    return port;
}

void NET_Port_f()
{
    if (Cmd_ArgCount() != 2) {
        Console_Printf("\"port\" is \"%u\"\n", static_cast<unsigned>(net_hostport));
        return;
    }
    const int port = NET_CheckedPort(Cmd_ArgAt(1));
    if (port < 0)
        return;
    // Both are set so that the port in use and the default agree.
    net_default_port = port;
    net_hostport = port;
    if (net_listening) {
        // Reopen the listening sockets on the new port.
        Cbuf_AddText("listen 0\n");
        Cbuf_AddText("listen 1\n");
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown.

static void NET_ReadPortSwitch()
{
    // The first switch found wins, in the order -port, -udpport, -ipxport. Index 0 means the
    // switch is absent.
    int index = Args_Find("-port");
    if (!index)
        index = Args_Find("-udpport");
    if (!index)
        index = Args_Find("-ipxport");
    if (!index)
        return;
    // The number must follow the switch: with args_count 3 and the switch at index 2, index 3
    // would lie past the end.
    if (index + 1 >= args_count)
        SysWin_FatalError("NET_Init: you must specify a number after -port");
    // The same range as the "port" command: a bad number keeps the default port.
    const int port = NET_CheckedPort(args_values[index + 1]);
    if (port > 0)
        net_default_port = port;
}

void NET_Init()
{
    // The port and the listening state are settled before any driver starts, as the start-up loop
    // below acts on them.
    NET_ReadPortSwitch();
    net_hostport = net_default_port;
    net_listening = (Args_Find("-listen") || sys_dedicated) ? 1 : 0;

    int pool_size = server_persistent.slot_limit;
    // A local game uses two objects, one for each end of the loopback, so a program that can also
    // be a client needs one more than the server's slots: 9 for a limit of 8.
    if (!sys_dedicated)
        pool_size++;
    net_socketpool = nullptr;
    net_socketsinuse = nullptr;
    for (int i = 0; i < pool_size; i++) {
        ksocket* sock = static_cast<ksocket*>(Hunk_AllocName(sizeof(ksocket), "ksocket"));
        memset(sock, 0, sizeof *sock);
        // Marks the object as not in use, so the connection calls refuse it until NET_AllocKSocket
        // hands it out.
        sock->disconnected = 1;
        sock->next = net_socketpool;
        net_socketpool = sock;
    }

    SZ_Create(&net_inmessage, NET_MAXMESSAGE);

    Cvar_RegisterVariable(&net_messagetimeout);
    Cvar_RegisterVariable(&hostname);
    Cvar_RegisterVariable(&config_com_port);
    Cvar_RegisterVariable(&config_com_irq);
    Cvar_RegisterVariable(&config_com_baud);
    Cvar_RegisterVariable(&config_com_modem);
    Cvar_RegisterVariable(&config_modem_dialtype);
    Cvar_RegisterVariable(&config_modem_clear);
    Cvar_RegisterVariable(&config_modem_init);
    Cvar_RegisterVariable(&config_modem_hangup);

    Cmd_AddCommand("slist", NET_ServerSearch_f);
    Cmd_AddCommand("listen", NET_Listen_f);
    Cmd_AddCommand("maxplayers", NET_MaxPlayers_f);
    Cmd_AddCommand("port", NET_Port_f);

    NET_RefreshClock();
    // A server the user started cannot run without its port: a taken one stops it here, with
    // the port named. Later reopenings ("listen", "port") only report it.
    wins_bind_failure_fatal = 1;
    for (net_currentdriver = 0; net_currentdriver < net_numdrivers; net_currentdriver++) {
        ConnectionDriver* driver = &net_connection_drivers[net_currentdriver];
        // Only -1 means the driver did not start. The loopback driver starts with 0, so 0 must not
        // be treated as a failure.
        const int control = driver->init();
        if (control == -1)
            continue;
        driver->initialised = 1;
        driver->control_socket = control;
        if (net_listening)
            driver->listen(1);
    }
    // Cleared as soon as the start-up loop is over, so that a port taken at a later reopening does
    // not end the program.
    wins_bind_failure_fatal = 0;

    if (net_ipx_address_text[0])
        Console_DevPrintf("IPX address %s\n", net_ipx_address_text);
    if (net_tcpip_address_text[0])
        Console_DevPrintf("TCP/IP address %s\n", net_tcpip_address_text);
}

// Connections are closed before the drivers are stopped, because closing one still calls its
// driver.
void NET_ShutdownDrivers()
{
    ksocket* sock = net_socketsinuse;
    while (sock) {
        // Read before the close, which relinks the object into the free list; following sock->next
        // afterwards would walk the wrong list.
        ksocket* next = sock->next;
        NET_CloseConnection(sock);
        sock = next;
    }
    for (net_currentdriver = 0; net_currentdriver < net_numdrivers; net_currentdriver++) {
        ConnectionDriver* driver = &net_connection_drivers[net_currentdriver];
        if (!driver->initialised)
            continue;
        driver->shutdown();
        // Keeps the driver out of later connect, accept and search loops until NET_Init starts it
        // again.
        driver->initialised = 0;
    }
}

// Puts the layer back to its initial values so that NET_Init can run again. Open connections are
// closed first, while the lists still lead to them.
void NET_Shutdown()
{
    NET_ShutdownDrivers();
    // A driver that never started is stopped too, for its tables and counters: its stop has
    // nothing of its own to close.
    for (ConnectionDriver& driver : net_connection_drivers) {
        // A driver that was running has already been stopped by NET_ShutdownDrivers, so a driver's
        // shutdown must tolerate a second call.
        driver.shutdown();
        driver.control_socket = 0;
    }
    net_currentdriver = 0;
    net_serverlistcount = 0;
    net_clock = 0.0;
    net_inmessage = MessageBuffer{};
    net_socketsinuse = nullptr;
    // The pool is forgotten, not freed one object at a time; NET_Init allocates a new one.
    net_socketpool = nullptr;
    net_connectioncount = 0;
    net_listening = 0;
    net_hostport = NET_DEFAULT_PORT;
    net_default_port = NET_DEFAULT_PORT;
    net_searching = 0;
    net_search_silent = 0;
    net_search_local = 1;
    net_search_start_time = 0.0;
    net_search_shown = 0;
    net_messages_sent = 0;
    net_messages_received = 0;
    net_unreliable_sent = 0;
    net_unreliable_received = 0;
    net_tcpip_address_text[0] = 0;
    net_ipx_address_text[0] = 0;
    // Drops any search still queued, so its procedures do not run against drivers that have
    // stopped.
    net_poll_list = nullptr;
}
