// Shared set-up of the host-command and save-game tests: a dedicated server's foundation (the
// memory block, the console logged to a file the test reads back, host cvars, the net layer
// over loopback only, the server cvars), the host commands themselves, and the sample game on
// the search path. A test client is a loopback connection signed on with the real "prespawn",
// "spawn" and "begin" commands; further players are slots without a connection.
#pragma once

#include "client/client.h"
#include "common/protocol.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/mathlib.h"
#include "foundation/msg.h"
#include "foundation/rng.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "host/host_cmd.h"
#include "host/host_save.h"
#include "net/net.h"
#include "render/gl_model.h"
#include "server/progs/edict.h"
#include "server/progs/pr_strings.h"
#include "server/progs/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/server/server_reset.h"
#include "tests/core_fixture.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class HostCmdTest : public testing::Test {
protected:
    static constexpr int64_t MEMORY_SIZE = 48 << 20;
    size_t log_start = 0;
    ksocket* client_socket = nullptr;

    static TempDir& Dir()
    {
        static TempDir dir;
        return dir;
    }

    static void InitOnce()
    {
        host_startup.basedir = strdup(Dir().path().c_str());
        ASSERT_TRUE(Test_MakeSampleGame(Dir().path()));
        // Once per process, never stopped.
        CoreSetup setup;
        setup.memory = MEMORY_SIZE;
        setup.switches = {"-condebug", "-noudp", "-nolan"};
        setup.game_path = Dir().path();
        Core_Start(setup);
        Math_InitConstants();
        Host_RegisterCommands();
        PR_RegisterCommands();
        Mod_Startup();
        NET_Init();
        SV_RegisterCvars();
        COM_AddSearchDir(Dir().file("yv1").c_str());
        host_hunk_mark = Hunk_GetLowMark();
    }

    void SetUp() override
    {
        static bool started = false;
        if (!started) {
            started = true;
            InitOnce();
        }
        ResetServer();
        server_persistent.max_clients = 1;
        client_conn.state = CONN_DEDICATED;
        Cvar_SetNumber("deathmatch", 0);
        Cvar_SetNumber("coop", 0);
        Cvar_SetNumber("skill", 1);
        Cvar_SetNumber("developer", 0);
        Cvar_SetNumber("teamplay", 0);
        Cvar_Set("hostname", "testhost");
        com_skarn_mode = 0;
        com_vexmoor_mode = 0;
        host_delta = 0.1;
        host_clock = 100.0;
        Rng_Seed(12345);
        log_start = Test_ReadFile(LogPath()).size();
    }

    void TearDown() override { ResetServer(); }

    void ResetServer() { Test_ResetServer(&client_socket); }

    static std::string LogPath() { return Test_ServerLogPath(); }
    std::string Log() const { return Test_ReadFile(LogPath()).substr(log_start); }
    void ClearLog() { log_start = Test_ReadFile(LogPath()).size(); }

    static void Run(const char* line) { Cmd_RunLine(line, CMDORIGIN_LOCAL); }
    // A line as the client in the slot sent it.
    static void RunAs(int slot, const char* line)
    {
        host_client = &server_persistent.slots[slot];
        host_player = host_client->player_edict;
        Cmd_RunLine(line, CMDORIGIN_CLIENT);
    }

    static void Spawn(const char* map = "start")
    {
        SpawnServer(map);
        ASSERT_TRUE(server_state.active) << map;
    }

    // Connects a loopback client and attaches it to the first free slot.
    void Connect()
    {
        client_socket = Test_ConnectLoopbackClient();
        ASSERT_NE(client_socket, nullptr);
    }

    // The next message the test client has, as bytes; empty when none.
    std::string ClientReceive(int* kind = nullptr) { return Test_ClientReceive(client_socket, kind); }

    void ClientCommand(const char* text)
    {
        std::string bytes(1, char(clc_command));
        bytes += text;
        bytes.push_back(0);
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        MessageBuffer message = {0, 0, data.data(), int(data.size()), int(data.size())};
        ASSERT_EQ(NET_SendMessage(client_socket, &message), 1);
    }

    static void ServerFrame()
    {
        pr_global_struct->frametime = float(host_delta);
        SV_ResetDatagram();
        Host_CheckForNewClients();
        SV_ProcessClients();
        SV_Physics();
        SV_SendFrameMessages();
        host_clock += host_delta;
    }

    void DrainClient()
    {
        while (!ClientReceive().empty()) {
        }
    }

    // The loopback client through every sign-on stage, with the real sign-on commands.
    void SignOn()
    {
        Connect();
        ServerFrame();
        DrainClient();
        ClientCommand("prespawn");
        for (int i = 0; i < 8; i++) {
            ServerFrame();
            DrainClient();
        }
        ClientCommand("spawn");
        ServerFrame();
        DrainClient();
        ClientCommand("begin");
        ServerFrame();
        DrainClient();
        ASSERT_TRUE(server_persistent.slots[0].spawned);
    }

    // A spawned player in a slot without a connection (only the loopback driver connects, and
    // it takes one client).
    static ClientSlot* FakePlayer(int slot, const char* name)
    {
        ClientSlot* client = &server_persistent.slots[slot];
        memset(client, 0, sizeof *client);
        client->active = 1;
        client->spawned = 1;
        client->message = {1, 0, client->message_data, MAX_MSGLEN, 0};
        client->player_edict = EDICT_NUM(slot + 1);
        snprintf(client->name, sizeof client->name, "%s", name);
        ED_ClearFields(client->player_edict);
        ED_Fields(client->player_edict)->health = 100;
        ED_Fields(client->player_edict)->netname = PR_StringOffset(client->name);
        net_activeconnections++;
        return client;
    }

    // The svc_print texts in a client's reliable message, in order.
    static std::vector<std::string> Prints(const ClientSlot* client)
    {
        std::vector<std::string> out;
        const MessageBuffer& m = client->message;
        for (int i = 0; i < m.cursize;) {
            if (m.data[i] != svc_print)
                break;
            const char* text = reinterpret_cast<const char*>(m.data + i + 1);
            const size_t n = strnlen(text, size_t(m.cursize - i - 1));
            out.emplace_back(text, n);
            i += int(n) + 2;
        }
        return out;
    }

    static EntityFields* F(int slot) { return ED_Fields(server_persistent.slots[slot].player_edict); }
};
