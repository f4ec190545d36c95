// The sample game played end to end in one process: the host starts a listen server on a fresh
// copy of the game (as make-sample-game writes it) and the local client plays it.
//  - The flare launcher fires: its sound starts on the player, the flare flies with its
//    smoke trail, and where it meets the door the explosion's temporary entity gives its
//    light and sound and the burst's sprite shows.
//  - A trundler notices the player, walks to him with the engine's step toward the goal, and
//    strikes (the random generator seeded, so the walk is the same on every run).
//  - The exit ends the level: the end-of-level screen with the level's totals, then, at a
//    press of fire, the second map.
//  - Players of one game never start inside each other: a player arriving while another
//    stands on the start spot appears at a free spot, and a match uses its own spots.
//  - The shipped demo, recorded by the build step, plays back as a time demo; its frames, read
//    back from the GL context, show the gun in view, an explosion and the lava hall.
#include "client/client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/host.h"
#include "foundation/rng.h"
#include "foundation/sys.h"
#include "host/engine.h"
#include "render/gl_model.h"
#include "render/vid.h"
#include "server/progs/edict.h"
#include "server/progs/pr_exec.h"
#include "server/progs/pr_strings.h"
#include "server/progs/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "sound/sound.h"
#include "tests/host_start.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MEMORY_SIZE = 96 << 20;
constexpr float FRAME_SECONDS = 0.05f;
constexpr int SIGNON_FRAMES = 200;

// One host for the whole binary, started as the entry point would on a fresh copy of the
// sample game (a window, no mouse, the silent sound output) with no game running. Each test
// begins with none running again ("disconnect" ends the local server too) and the random
// generator at its first value, then starts its own game from the console.
class SamplePlay : public testing::Test {
protected:
    static inline TempDir* dir = nullptr;

    // Once per process: the host cannot start twice.
    static void SetUpTestSuite()
    {
        if (dir)
            return;
        static TempDir game;  // removed when the process ends
        dir = &game;
        ASSERT_TRUE(Test_MakeSampleGame(dir->path()));
        Test_StartHost(dir->path(),
                       {"-nolan", "-simsound", "-nocdaudio", "-nojoy", "-nomouse", "-window", "-width", "320",
                        "-height", "240"},
                       MEMORY_SIZE);
    }

    void SetUp() override
    {
        ASSERT_NE(dir, nullptr);
        Cmd_RunLine("disconnect", CMDORIGIN_LOCAL);
        ASSERT_FALSE(server_state.active);
        Rng_Seed(1);
    }

    // Starts a game with a console line ("map start", "timedemo tour").
    static void Play(const char* line) { Cbuf_AddText((std::string(line) + "\n").c_str()); }
};

void RunFrames(int count)
{
    for (int i = 0; i < count; i++)
        Host_RunFrame(FRAME_SECONDS);
}

void RunUntilSignedOn()
{
    for (int i = 0; i < SIGNON_FRAMES && client_conn.signon < 4; i++)
        RunFrames(1);
    ASSERT_TRUE(server_state.active);
    ASSERT_EQ(client_conn.signon, 4);
}

EntityFields* Fields(int number) { return ED_Fields(EDICT_NUM(number)); }

std::string ClassOf(int number)
{
    const char* name = PR_GetStringOrNull(Fields(number)->classname);
    return name ? name : "";
}

// The first edict in use of a class, 0 when there is none.
int FindEdict(const std::string& classname)
{
    for (int i = 1; i < server_state.num_edicts; i++)
        if (!EDICT_NUM(i)->free && ClassOf(i) == classname)
            return i;
    return 0;
}

// Puts the player somewhere, facing along a yaw, as a teleporter would.
void PlacePlayer(const Vector3& origin, float yaw)
{
    Edict* player = EDICT_NUM(1);
    EntityFields* f = ED_Fields(player);
    f->origin = origin;
    f->oldorigin = origin;
    f->velocity = {0, 0, 0};
    f->angles = {0, yaw, 0};
    f->v_angle = f->angles;
    f->fixangle = 1;
    SV_LinkIntoArea(player, 1);
}

float Distance(const Vector3& a, const Vector3& b) { return Math_Length(Math_Subtract(a, b)); }

// A sound playing on a channel: its entity and where it plays, or entity -2 when none plays.
struct Playing {
    int entity = -2;
    int channel = -1;
    Vector3 origin = {};
};

Playing FindSound(const std::string& name)
{
    for (const SoundChannel& c : sound_channels)
        if (c.sound && name == c.sound->name)
            return Playing{c.entity, c.entity_channel, c.origin};
    return Playing{};
}

// A living player body standing at `where`, as another client's player would.
void AddPlayerBody(const Vector3& where)
{
    Edict* body = ED_Alloc();
    EntityFields* f = ED_Fields(body);
    f->classname = PR_EngineString("player");
    f->health = 100;
    f->solid = SOLID_SLIDER;
    f->origin = where;
    f->mins = {-16, -16, -24};
    f->maxs = {16, 16, 32};
    SV_LinkIntoArea(body, 0);
}

// Runs the program's PutClientInServer for the local player and gives back where he stands.
Vector3 PutLocalPlayerInServer()
{
    const ProgsFunction* put = ED_FunctionByName("PutClientInServer");
    EXPECT_NE(put, nullptr);
    if (!put)
        return {};
    pr_global_struct->self = EDICT_TO_PROG(EDICT_NUM(1));
    PR_ExecuteProgram(int(put - pr_functions));
    return Fields(1)->origin;
}

// The origins of every spot of a class.
std::vector<Vector3> SpotsOf(const std::string& classname)
{
    std::vector<Vector3> spots;
    for (int i = 1; i < server_state.num_edicts; i++)
        if (!EDICT_NUM(i)->free && ClassOf(i) == classname)
            spots.push_back(Fields(i)->origin);
    return spots;
}

TEST_F(SamplePlay, PlayersOfOneGameStartAtSpotsNoOtherPlayerStandsOn)
{
    Play("map start");
    RunUntilSignedOn();
    const std::vector<Vector3> starts = SpotsOf("info_player_start");
    ASSERT_EQ(starts.size(), 1u);
    const std::vector<Vector3> matches = SpotsOf("info_player_deathmatch");
    ASSERT_GE(matches.size(), 2u);

    // Alone, the player starts on the start spot (a unit above it).
    Vector3 at = PutLocalPlayerInServer();
    EXPECT_LT(Distance(at, starts[0]), 2) << "alone on the start spot";

    // Someone stands there: the player goes to a free spot, clear of that one.
    AddPlayerBody(Math_Add(starts[0], {8, 0, 0}));
    at = PutLocalPlayerInServer();
    EXPECT_GT(Distance(at, starts[0]), 64) << "not inside the other player";

    // A match: a deathmatch spot, and not the one another player stands on.
    pr_global_struct->deathmatch = 1;
    AddPlayerBody(Math_Add(matches[0], {8, 0, 0}));
    for (int round = 0; round < 8; round++) {
        at = PutLocalPlayerInServer();
        const bool on_a_match_spot = std::any_of(matches.begin(), matches.end(),
                                                 [&](const Vector3& spot) { return Distance(at, spot) < 2; });
        EXPECT_TRUE(on_a_match_spot) << "round " << round;
        EXPECT_GT(Distance(at, matches[0]), 64) << "round " << round;
    }
    pr_global_struct->deathmatch = 0;
}

// A player put on any spot of either level (a unit above it, as the game does) stands clear
// of the walls and of the doors and lifts: one inside a door could never move again.
TEST_F(SamplePlay, EveryPlayerSpotHasRoomForAPlayer)
{
    for (const char* map : {"start", "vault"}) {
        Play((std::string("map ") + map).c_str());
        RunFrames(1);  // the level starts; the client signs on to it again
        RunUntilSignedOn();
        ASSERT_STREQ(server_state.name, map);
        int spots = 0;
        for (const char* classname : {"info_player_start", "info_player_coop", "info_player_deathmatch"}) {
            for (const Vector3& spot : SpotsOf(classname)) {
                const Vector3 where = Math_Add(spot, {0, 0, 1});
                const TraceResult trace = SV_TraceBox(where, {-16, -16, -24}, {16, 16, 32}, where, MOVE_NOMONSTERS, nullptr);
                EXPECT_FALSE(trace.startsolid) << map << ": " << classname << " at " << spot.x << " " << spot.y << " "
                                               << spot.z;
                spots++;
            }
        }
        EXPECT_GE(spots, 2) << map;
    }
}

TEST_F(SamplePlay, TheFlareLauncherFiresAFlareThatBurstsOnTheDoor)
{
    Play("map start");
    RunUntilSignedOn();
    RunFrames(5);
    // The start spot faces the door to the next room, 200 units ahead.
    const Vector3 start = Fields(1)->origin;
    ASSERT_NEAR(start.y, 0, 1);
    ASSERT_NEAR(Fields(1)->angles.y, 0, 1);

    Cbuf_AddText("impulse 9\n");  // every weapon, outside a match
    RunFrames(2);
    Cbuf_AddText("impulse 3\n");
    RunFrames(2);
    ASSERT_EQ(Fields(1)->weapon, 16.0f) << "the flare launcher in hand";
    const float flares = Fields(1)->ammo[2];
    Cbuf_AddText("+attack\n");
    RunFrames(1);
    Cbuf_AddText("-attack\n");
    RunFrames(1);

    EXPECT_EQ(Fields(1)->ammo[2], flares - 1);
    const Playing fired = FindSound("weapons/flare.wav");
    EXPECT_EQ(fired.entity, 1) << "the launch sound plays on the player";
    EXPECT_EQ(fired.channel, 1);
    const int flare = FindEdict("flare");
    ASSERT_GT(flare, 0);
    EXPECT_EQ(Fields(flare)->movetype, 9.0f);  // a missile
    // The client has it with the model whose trail flag makes the smoke and the light behind.
    RunFrames(1);
    ASSERT_NE(client_entities[flare].model, nullptr);
    EXPECT_STREQ(client_entities[flare].model->name, "progs/flare.mdl");
    EXPECT_TRUE(client_entities[flare].model->flags & 1);

    // It flies at 800 units a second: within half a second it bursts on the door, at x 4.
    bool burst = false;
    Vector3 at = {};
    for (int i = 0; i < 10 && !burst; i++) {
        RunFrames(1);
        for (const DynamicLight& light : dynamic_lights) {
            if (light.radius > 400 && light.die > cl.time && light.origin.x > -20 && light.origin.x < 10) {
                burst = true;
                at = light.origin;
            }
        }
    }
    ASSERT_TRUE(burst) << "the explosion's light near the door";
    EXPECT_NEAR(at.y, 0, 8);
    const Playing blast = FindSound("weapons/r_exp3.wav");
    EXPECT_EQ(blast.entity, -1) << "the explosion sound of the temporary entity";
    EXPECT_LT(Distance(blast.origin, at), 16);
    // The flare became the burst's sprite, which plays its frames and goes.
    const int sprite = FindEdict("flare");
    ASSERT_GT(sprite, 0);
    EXPECT_STREQ(PR_GetString(Fields(sprite)->model), "progs/s_blast.spr");
    RunFrames(20);
    EXPECT_EQ(FindEdict("flare"), 0);
}

TEST_F(SamplePlay, ATrundlerNoticesThePlayerAndWalksUpToStrikeHim)
{
    Play("map start");
    RunUntilSignedOn();
    Rng_Seed(7);
    // Into the courtyard by the open gate, facing the trundler that keeps watch there.
    int trundler = 0;
    for (int i = 1; i < server_state.num_edicts; i++)
        if (ClassOf(i) == "monster_trundler" && Fields(i)->origin.y < 100)
            trundler = i;
    ASSERT_GT(trundler, 0);
    const Vector3 post = Fields(trundler)->origin;
    PlacePlayer({300, 32, 25}, 0);
    const float far = Distance(post, Fields(1)->origin);
    ASSERT_GT(far, 150);

    // It sees him, turns and walks: after two seconds it is within reach, and it has struck.
    bool walking = false;
    for (int i = 0; i < 40; i++) {
        RunFrames(1);
        const float frame = Fields(trundler)->frame;
        walking = walking || (frame >= 2 && frame <= 5);
    }
    EXPECT_TRUE(walking) << "the walking frames";
    EXPECT_EQ(Fields(trundler)->enemy, EDICT_TO_PROG(EDICT_NUM(1)));
    const float near = Distance(Fields(trundler)->origin, Fields(1)->origin);
    EXPECT_LT(near, 80) << "it came from " << far;
    EXPECT_GT(Fields(trundler)->origin.z, 0) << "on the floor, not through it";
    RunFrames(20);
    EXPECT_LT(Fields(1)->health, 100.0f) << "its claws";
}

TEST_F(SamplePlay, TheExitShowsTheLevelsTotalsThenTheNextMap)
{
    Play("map start");
    RunUntilSignedOn();
    EXPECT_EQ(cl.stats[12], 3) << "creatures of the level";
    EXPECT_EQ(cl.stats[11], 1) << "secrets of the level";

    // Into the exit on the ledge, past the door the button opens.
    PlacePlayer({864, 0, 217}, 0);
    for (int i = 0; i < 10 && cl.intermission == 0; i++)
        RunFrames(1);
    ASSERT_EQ(cl.intermission, 1) << "the end-of-level screen";
    EXPECT_EQ(cl.stats[14], 0);
    EXPECT_EQ(cl.stats[13], 0);
    // The player watches from the level's camera spot.
    const int camera = FindEdict("info_intermission");
    ASSERT_GT(camera, 0);
    EXPECT_LT(Distance(Fields(1)->origin, Fields(camera)->origin), 1);

    // A press within the first two seconds does nothing; one after them goes on.
    Cbuf_AddText("+attack\n");
    RunFrames(2);
    Cbuf_AddText("-attack\n");
    RunFrames(2);
    EXPECT_STREQ(server_state.name, "start");
    RunFrames(40);
    Cbuf_AddText("+attack\n");
    RunFrames(2);
    Cbuf_AddText("-attack\n");
    for (int i = 0; i < SIGNON_FRAMES && strcmp(server_state.name, "vault") != 0; i++)
        RunFrames(1);
    EXPECT_STREQ(server_state.name, "vault");
    RunUntilSignedOn();
    EXPECT_EQ(cl.intermission, 0);
    EXPECT_STREQ(cl.levelname, "The Vault");
    EXPECT_EQ(cl.stats[12], 2);
    EXPECT_EQ(Fields(1)->health, 100.0f) << "carried over from the first level";
}

// Counts of the pixels of a frame (the whole 3-D view above the status bar) by kind.
struct FrameLook {
    int gun = 0;        // the tacker's steel blue in the lower right, where the gun is held
    int fire = 0;       // bright orange and yellow: flames, the explosion
    int lava = 0;       // the lava's orange in the lower half
    int pixels = 0;
};

FrameLook LookAtFrame()
{
    int x, y, width, height;
    VID_BeginFrame(&x, &y, &width, &height);
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    FrameLook look;
    const int bar = 48;  // the status bar and the inventory above it (rows from the bottom)
    for (int row = bar; row < height; row++) {
        for (int col = 0; col < width; col++) {
            const uint8_t* p = &rgb[(size_t(row) * size_t(width) + size_t(col)) * 3];
            const int r = p[0], g = p[1], b = p[2];
            look.pixels++;
            if (col > width / 2 && row < height / 2 && b > r + 40 && b > 120)
                look.gun++;
            if (r > 220 && g > 120 && b < 110)
                look.fire++;
            if (row < height / 2 && r > 180 && g > 60 && g < 170 && b < 60)
                look.lava++;
        }
    }
    return look;
}

TEST_F(SamplePlay, TheShippedDemoPlaysBackShowingTheGunAnExplosionAndTheLavaHall)
{
    const std::string demo = std::string(KELVO_BINARY_DIR) + "/sample-game/yv1/tour.dem";
    const std::vector<uint8_t> bytes = Kit_ReadFile(demo);
    ASSERT_GT(bytes.size(), 1024u) << demo << " (the sample game's build step records it)";
    ASSERT_TRUE(Kit_WriteFile(dir->file("yv1/tour.dem"), bytes));
    Play("timedemo tour");

    // A time demo reads one record a frame once signed on: look at every frame to the end.
    std::vector<FrameLook> frames;
    for (int i = 0; i < 1000 && (client_conn.playback || frames.empty()); i++) {
        RunFrames(1);
        if (client_conn.signon == 4)
            frames.push_back(LookAtFrame());
    }
    ASSERT_FALSE(client_conn.playback) << "the demo played to its end";
    ASSERT_GT(frames.size(), 200u);

    // The first second: standing in the first room, the tacker in view (nothing else there is
    // blue), no lava anywhere.
    const FrameLook& first = frames[20];
    EXPECT_GT(first.gun, first.pixels / 100);
    EXPECT_EQ(first.lava, 0);
    // Somewhere on the way a flare bursts and fills a good part of the view with fire.
    int most_fire = 0;
    for (const FrameLook& f : frames)
        most_fire = std::max(most_fire, f.fire);
    EXPECT_GT(most_fire, first.pixels / 10);
    // The last two seconds look over the lava of the last hall (the hall's trundler, which the
    // recording's random chase may bring into the way, hides it at times, never throughout).
    int most_lava = 0;
    for (size_t i = frames.size() - 40; i < frames.size(); i++)
        most_lava = std::max(most_lava, frames[i].lava);
    EXPECT_GT(most_lava, first.pixels / 100);
}

}  // namespace
