// Shared set-up of the server tests: the engine's memory block, the console logged to a file
// the test reads back, the host's cvars and client slots, the net layer (loopback only), the
// server cvars, and the sample game (its pak and program) on the search path, with a folder in
// front of it for maps the tests compile with the content kit. A test client is a loopback
// connection driven by hand; where the host has no sign-on commands, stand-ins let it reach
// stage 4, and a stand-in "say" records what a client said.
#pragma once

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
#include "net/net.h"
#include "render/gl_model.h"
#include "server/progs/edict.h"
#include "server/progs/pr_builtins.h"
#include "server/progs/pr_exec.h"
#include "server/progs/pr_strings.h"
#include "server/progs/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/server/server_reset.h"
#include "tests/core_fixture.h"
#include "tests/support.h"
#include "tools/kit/mapc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// What a frame datagram held, decoded with the protocol's readers.
struct DecodedDatagram {
    bool ok = true;
    float time = -1;
    bool has_clientdata = false;
    ClientDataMsg clientdata = {};
    std::vector<EntityUpdate> updates;
    int sounds = 0;

    bool Sent(int number) const
    {
        for (const EntityUpdate& u : updates)
            if (u.number == number)
                return true;
        return false;
    }
    const EntityUpdate* Update(int number) const
    {
        for (const EntityUpdate& u : updates)
            if (u.number == number)
                return &u;
        return nullptr;
    }
};

class ServerTest : public testing::Test {
protected:
    static constexpr int64_t MEMORY_SIZE = 48 << 20;
    size_t log_start = 0;
    ksocket* client_socket = nullptr;

    static TempDir& Dir()
    {
        static TempDir dir;
        return dir;
    }
    static std::string CustomDir() { return Dir().file("custom"); }

    // The stand-ins of the sign-on commands a real client sends.
    static void Prespawn_f() { SV_QueueSignon(host_client); }
    static void Spawn_f()
    {
        Edict* player = host_client->player_edict;
        pr_global_struct->time = float(server_state.time);
        pr_global_struct->self = EDICT_TO_PROG(player);
        PR_ExecuteProgram(pr_global_struct->ClientConnect);
        PR_ExecuteProgram(pr_global_struct->PutClientInServer);
        Proto_WriteSignonNum(&host_client->message, SIGNON_SPAWN);
        host_client->send_signon = 1;
    }
    static void Begin_f() { host_client->spawned = 1; }
    static std::string& SaidText()
    {
        static std::string text;
        return text;
    }
    static void Say_f() { SaidText() += Cmd_ArgsTail(); SaidText() += "|"; }
    // Whether "say" is the recording stand-in above (the host's own "say" replies differently).
    static bool& OwnSay()
    {
        static bool own = false;
        return own;
    }

    static void InitOnce()
    {
        ASSERT_TRUE(Test_MakeSampleGame(Dir().path()));
        // Once per process, never stopped.
        CoreSetup setup;
        setup.memory = MEMORY_SIZE;
        setup.switches = {"-condebug", "-noudp", "-nolan"};
        setup.game_path = Dir().path();
        Core_Start(setup);
        Math_InitConstants();
        PR_RegisterCommands();
        Mod_Startup();
        NET_Init();
        SV_RegisterCvars();
        // The host's own commands take precedence where they exist.
        if (!Cmd_IsDefined("prespawn"))
            Cmd_AddCommand("prespawn", Prespawn_f);
        if (!Cmd_IsDefined("spawn"))
            Cmd_AddCommand("spawn", Spawn_f);
        if (!Cmd_IsDefined("begin"))
            Cmd_AddCommand("begin", Begin_f);
        OwnSay() = !Cmd_IsDefined("say");
        if (OwnSay())
            Cmd_AddCommand("say", Say_f);
        COM_AddSearchDir(Dir().file("yv1").c_str());
        COM_MakeDirs((CustomDir() + "/maps/").c_str());
        COM_AddSearchDir(CustomDir().c_str());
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
        Cvar_SetNumber("deathmatch", 0);
        Cvar_SetNumber("coop", 0);
        Cvar_SetNumber("skill", 1);
        Cvar_SetNumber("mod_turbo", 0);
        Cvar_SetNumber("impaim", 0);
        Cvar_SetNumber("developer", 0);
        Cvar_SetNumber("sv_nostep", 0);
        host_delta = 0.1;
        host_clock = 100.0;
        SaidText().clear();
        Rng_Seed(12345);
        log_start = Test_ReadFile(LogPath()).size();
    }

    void TearDown() override { ResetServer(); }

    void ResetServer() { Test_ResetServer(&client_socket); }

    static std::string LogPath() { return Test_ServerLogPath(); }
    std::string Log() const { return Test_ReadFile(LogPath()).substr(log_start); }

    // Compiles a map into the custom folder as maps/<name>.bsp.
    static void WriteMap(const MapDescription& desc, const std::string& name)
    {
        ASSERT_TRUE(MapC_WriteMap(desc, CustomDir() + "/maps/" + name + ".bsp"));
    }

    // Starts a level and checks that it runs.
    static void Spawn(const char* map)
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

    // Sends bytes from the test client (reliably or not).
    void ClientSend(const std::string& bytes, bool reliable = true)
    {
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        MessageBuffer message = {0, 0, data.data(), int(data.size()), int(data.size())};
        if (reliable)
            ASSERT_EQ(NET_SendMessage(client_socket, &message), 1);
        else
            ASSERT_EQ(NET_SendUnreliable(client_socket, &message), 1);
    }
    void ClientCommand(const char* text)
    {
        std::string bytes(1, char(clc_command));
        bytes += text;
        bytes.push_back(0);
        ClientSend(bytes);
    }

    // One server frame as the host runs it.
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

    // Brings the test client through every sign-on stage; the messages it got on the way are
    // dropped.
    void SignOn()
    {
        Connect();
        ServerFrame();
        while (!ClientReceive().empty()) {
        }
        ClientCommand("prespawn");
        for (int i = 0; i < 8; i++) {
            ServerFrame();
            while (!ClientReceive().empty()) {
            }
        }
        ClientCommand("spawn");
        ServerFrame();
        while (!ClientReceive().empty()) {
        }
        ClientCommand("begin");
        ServerFrame();
        ASSERT_TRUE(server_persistent.slots[0].spawned);
    }

    static DecodedDatagram Decode(const std::string& bytes)
    {
        DecodedDatagram out;
        SZ_Reset(&net_inmessage);
        SZ_PutBytes(&net_inmessage, bytes.data(), int(bytes.size()));
        NetMsg_ReadStart();
        for (;;) {
            const int command = NetMsg_ReadByte();
            if (command == -1)
                break;
            if (command & UPD_COMMAND) {
                EntityUpdate update = {};
                update.bits = Proto_ReadEntityUpdateBits(command);
                update.number = Proto_ReadEntityNumber(update.bits);
                const uint32_t bits = update.bits;
                Proto_ReadEntityUpdateFields(bits, &update);
                update.bits = bits;
                out.updates.push_back(update);
                continue;
            }
            switch (command) {
            case svc_time:
                out.time = NetMsg_ReadFloat();
                break;
            case svc_clientdata:
                Proto_ReadClientData(&out.clientdata, com_standard_game);
                out.has_clientdata = true;
                break;
            case svc_sound: {
                SoundMsg sound;
                Proto_ReadSound(&sound);
                out.sounds++;
                break;
            }
            case svc_particle: {
                ParticleMsg particle;
                Proto_ReadParticle(&particle);
                break;
            }
            case svc_setangle:
                for (int i = 0; i < 3; i++)
                    NetMsg_ReadAngle();
                break;
            case svc_damage: {
                DamageMsg damage;
                Proto_ReadDamage(&damage);
                break;
            }
            default:
                out.ok = false;
                return out;
            }
            if (netmsg_bad_read) {
                out.ok = false;
                return out;
            }
        }
        return out;
    }

    // A fresh entity in use at a point, with a box.
    static Edict* NewEntity(const Vector3& origin, const Vector3& mins = {-16, -16, -24},
                            const Vector3& maxs = {16, 16, 32})
    {
        Edict* e = ED_Alloc();
        EntityFields* f = ED_Fields(e);
        f->origin = origin;
        f->oldorigin = origin;
        f->mins = mins;
        f->maxs = maxs;
        f->size = Math_Subtract(maxs, mins);
        f->solid = SOLID_SLIDER;
        SV_LinkIntoArea(e, 0);
        return e;
    }

    // Gives an entity a model of the precache (the player's by default), as the model
    // built-in would.
    static void GiveModel(Edict* e, const char* name = "progs/player.mdl")
    {
        int32_t offset = 0;
        const char* copy = ED_NewString(name, &offset);
        (void)copy;
        ED_Fields(e)->model = offset;
        ED_Fields(e)->modelindex = float(SV_ModelIndex(name));
    }

    static EntityFields* F(Edict* e) { return ED_Fields(e); }
};
