// Server frame cost: one frame of the server's own work for 8 clients on the content kit's
// large grid of rooms (24 x 24 rooms joined by doorways): physics of every entity (flyers,
// walkers with steps and gravity, bouncers), their thinks in the game program, and for each
// client its player data and entity updates over its fat visibility set, then the end-of-frame
// step. The net send is left out (the net benchmark measures it). Runs with 100, 1000 and 2000
// moving entities; the "sent_per_client" counter is the mean number of entity updates a
// client got. The "server_rss_mb" and "server_peak_rss_mb" counters are the resident memory
// of the built program run as a dedicated server on the same map, once its level is up.
// Build with -DKELVO_BENCH=ON (Release, no sanitizers); not a test.
#include "common/protocol.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/rng.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "render/gl_model.h"
#include "server/progs/edict.h"
#include "server/progs/pr_strings.h"
#include "server/progs/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "tools/kit/alias.h"
#include "tools/kit/mapc.h"
#include "tools/kit/progs_asm.h"
#include "tools/kit/wad.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef KELVO_EXE
#error "the bench needs the path of the engine program"
#endif

namespace {

constexpr int GRID = 24;
constexpr int ROOM_PITCH = 144;  // 128 inside and a 16-unit wall
constexpr int CLIENTS = 8;

// Every function the server calls, empty, and a think that turns a mover round twice a second.
const char* const PROGRAM = R"(
.layout standard
.file "bench.kasm"
.function main()
.end
.function worldspawn()
    CALL precache_model("progs/player.mdl")
.end
.function info_player_start()
.end
.function StartFrame()
.end
.function PlayerPreThink()
.end
.function PlayerPostThink()
.end
.function SetNewParms()
.end
.function SetChangeParms()
.end
.function ClientConnect()
.end
.function ClientDisconnect()
.end
.function ClientKill()
.end
.function PutClientInServer()
.end
.function mover_think()
.local vector v
.local float t
    GET self, velocity, v
    MUL_VF v, -1, v
    PUT self, velocity, v
    ADD_F time, 0.5, t
    PUT self, nextthink, t
.end
)";

struct ServerSetup {
    std::vector<uint8_t> memory = std::vector<uint8_t>(128 << 20);
    std::string dir;
    int think = 0;

    static void Fail(const char* what)
    {
        fprintf(stderr, "server frame bench: %s\n", what);
        exit(1);
    }

    ServerSetup()
    {
        Memory_Init(memory.data(), int64_t(memory.size()));
        // The engine's tables (model formats, bridges, hooks), as the program installs them.
        Host_InstallHooks();
        host_startup.membase = memory.data();
        host_startup.memsize = int(memory.size());
        static const char* argv[] = {"", "-dedicated", "8", "-noudp", "-nolan"};
        Args_Init(5, argv);
        Math_InitConstants();
        Cbuf_Allocate();
        Cmd_RegisterBuiltins();
        Console_Setup();
        Host_RegisterVars();
        PR_RegisterCommands();
        Mod_Startup();
        SV_RegisterCvars();

        // A base folder with one game directory, which the dedicated server runs in too.
        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                             ("kelvo_server_bench_" + std::to_string(time(nullptr)));
        const std::filesystem::path game = folder / "yv1";
        std::error_code failed;
        std::filesystem::create_directories(game / "maps", failed);
        std::filesystem::create_directories(game / "progs", failed);
        if (failed)
            Fail("no temporary folder");
        dir = folder.string();
        const std::string game_dir = game.string();
        if (!MapC_WriteMap(MapC_RoomGrid(GRID, GRID), game_dir + "/maps/grid.bsp"))
            Fail("the map does not compile");
        std::string errors;
        const std::vector<uint8_t> program = Kit_AssembleProgs(PROGRAM, errors);
        if (program.empty())
            Fail(errors.c_str());
        WriteBytes(game_dir + "/progs.dat", program);
        WriteBytes(game_dir + "/progs/player.mdl",
                   Kit_MakeAliasModel(Kit_BoxAliasModel({-16, -16, -24}, {16, 16, 32}, 4, 10)));
        WriteBytes(game_dir + "/gfx.wad", Kit_MakeWad({}));
        COM_AddSearchDir(game_dir.c_str());
        host_hunk_mark = Hunk_GetLowMark();
    }

    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The resident memory (current and peak, MB) of the built program as a dedicated server on
    // the grid map, read once its console has answered "status" with the map: the level is up.
    bool memory_measured = false;
    double server_rss_mb = -1, server_peak_rss_mb = -1;
    void MeasureDedicatedServer()
    {
        if (memory_measured)
            return;
        memory_measured = true;
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0)
            return;
        const pid_t child = fork();
        if (child == 0) {
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            dup2(from_child[1], 2);
            close(to_child[1]);
            close(from_child[0]);
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            execl(KELVO_EXE, KELVO_EXE, "-dedicated", "8", "-noudp", "-nolan",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        // Typed on its console: the level first, then "status" until the answer names it.
        const char map[] = "map grid\n";
        const char status[] = "status\n";
        std::string output;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        signal(SIGPIPE, SIG_IGN);
        const bool typed = write(to_child[1], map, sizeof map - 1) == ssize_t(sizeof map - 1);
        bool up = false;
        auto next_ask = std::chrono::steady_clock::now();
        while (typed && !up && std::chrono::steady_clock::now() < deadline) {
            if (std::chrono::steady_clock::now() >= next_ask) {
                if (write(to_child[1], status, sizeof status - 1) < 0)
                    break;
                next_ask += std::chrono::milliseconds(500);
            }
            pollfd p = {from_child[0], POLLIN, 0};
            if (poll(&p, 1, 200) > 0) {
                char buffer[4096];
                const ssize_t got = read(from_child[0], buffer, sizeof buffer);
                if (got <= 0)
                    break;
                output.append(buffer, size_t(got));
            }
            up = output.find("map:     grid") != std::string::npos;
        }
        if (up) {
            FILE* file = fopen(("/proc/" + std::to_string(child) + "/status").c_str(), "r");
            char line[256];
            while (file && fgets(line, sizeof line, file)) {
                long kb = 0;
                if (sscanf(line, "VmRSS: %ld", &kb) == 1)
                    server_rss_mb = double(kb) / 1024;
                else if (sscanf(line, "VmHWM: %ld", &kb) == 1)
                    server_peak_rss_mb = double(kb) / 1024;
            }
            if (file)
                fclose(file);
        } else {
            fprintf(stderr, "server frame bench: the dedicated server did not come up:\n%s\n",
                    output.c_str());
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(to_child[1]);
        close(from_child[0]);
    }
    ~ServerSetup()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    static Vector3 RoomCentre(int index)
    {
        const int r = (index / GRID) % GRID, c = index % GRID;
        return {float(c * ROOM_PITCH + 80), float(r * ROOM_PITCH + 80), 40};
    }

    // A fresh level with the clients in rooms spread over the map and `movers` moving entities.
    void StartLevel(int movers)
    {
        // The slots of the previous run are no clients to tell about the new level.
        for (int i = 0; i < server_persistent.slot_limit; i++)
            server_persistent.slots[i].active = 0;
        SpawnServer("grid");
        if (!server_state.active)
            Fail("the level does not start");
        think = ED_FunctionIndexByName("mover_think");
        Rng_Seed(1);
        for (int i = 0; i < CLIENTS; i++) {
            ClientSlot* client = &server_persistent.slots[i];
            client->active = 1;
            client->spawned = 1;
            client->message = {1, 0, client->message_data, MAX_MSGLEN, 0};
            Edict* player = client->player_edict;
            EntityFields* f = ED_Fields(player);
            f->origin = RoomCentre(i * 71 + 13);
            f->origin.z = 25;
            f->view_ofs = {0, 0, 22};
            f->mins = {-16, -16, -24};
            f->maxs = {16, 16, 32};
            f->solid = SOLID_SLIDER;
            f->movetype = MOVETYPE_WALKER;
            f->health = 100;
            f->modelindex = 1;
            SV_LinkIntoArea(player, 0);
        }
        int32_t model = 0;
        ED_NewString("maps/grid.bsp", &model);
        for (int i = 0; i < movers; i++) {
            Edict* e = ED_Alloc();
            EntityFields* f = ED_Fields(e);
            const Vector3 centre = RoomCentre(i * 7 + i / GRID);
            f->origin = {centre.x + float(Rng_Next() % 80) - 40, centre.y + float(Rng_Next() % 80) - 40,
                         centre.z};
            f->mins = {-8, -8, -8};
            f->maxs = {8, 8, 8};
            f->size = {16, 16, 16};
            f->solid = SOLID_SLIDER;
            f->model = model;
            f->modelindex = 1;
            static const int kinds[4] = {MOVETYPE_FLYER, MOVETYPE_FLYER, MOVETYPE_WALKER,
                                         MOVETYPE_BOUNCER};
            f->movetype = float(kinds[i % 4]);
            f->velocity = {float(Rng_Next() % 300) - 150, float(Rng_Next() % 300) - 150,
                           f->movetype == MOVETYPE_BOUNCER ? 200.0f : 0.0f};
            f->think = think;
            f->nextthink = float(server_state.time) + 0.05f * float(i % 10);
            f->frame = float(i % 8);
            SV_LinkIntoArea(e, 0);
        }
    }
};

ServerSetup& Setup()
{
    static ServerSetup setup;
    return setup;
}

void BM_ServerFrame(benchmark::State& state)
{
    ServerSetup& setup = Setup();
    setup.StartLevel(int(state.range(0)));
    host_delta = 0.05;
    uint8_t data[SV_DATAGRAM_SIZE];
    int64_t sent = 0, frames = 0;
    for (auto _ : state) {
        pr_global_struct->frametime = float(host_delta);
        SV_ResetDatagram();
        SV_Physics();
        for (int i = 0; i < CLIENTS; i++) {
            ClientSlot* client = &server_persistent.slots[i];
            MessageBuffer message = {0, 0, data, sizeof data, 0};
            Proto_WriteTime(&message, float(server_state.time));
            SV_WritePlayerData(client->player_edict, &message);
            const int before = message.cursize;
            SV_WriteEntityUpdates(client->player_edict, &message);
            sent += message.cursize > before ? 1 : 0;
            benchmark::DoNotOptimize(message.cursize);
        }
        SV_EndFrameEntities();
        frames++;
    }
    // Count the updates of one more frame per client.
    int updates = 0;
    for (int i = 0; i < CLIENTS; i++) {
        MessageBuffer message = {0, 0, data, sizeof data, 0};
        SV_WriteEntityUpdates(server_persistent.slots[i].player_edict, &message);
        for (int p = 0; p < message.cursize;) {
            // Each update starts with its command byte; count them by walking the bit bytes.
            uint32_t bits = data[p];
            int n = 1;
            if (bits & UPD_MOREBYTE1)
                bits |= uint32_t(data[p + n++]) << 8;
            if (bits & UPD_MOREBYTE2)
                bits |= uint32_t(data[p + n++]) << 16;
            if (bits & UPD_MOREBYTE3)
                bits |= uint32_t(data[p + n++]) << 24;
            EntityUpdate u = {};
            u.bits = bits;
            u.number = (bits & UPD_LONGNUMBER) ? 256 : 1;
            p += Proto_EntityUpdateSize(u);
            updates++;
        }
    }
    state.counters["sent_per_client"] = double(updates) / CLIENTS;
    state.counters["entities"] = double(server_state.num_edicts);
    setup.MeasureDedicatedServer();
    state.counters["server_rss_mb"] = setup.server_rss_mb;
    state.counters["server_peak_rss_mb"] = setup.server_peak_rss_mb;
    (void)sent;
    (void)frames;
}
BENCHMARK(BM_ServerFrame)->Arg(100)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
