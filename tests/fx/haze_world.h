// Shared set-up of the haze tests: a one-plane world (open air above z = 0, a chosen contents
// below, for the drawing walk and for traces) so that an effect can be set off in air or in a
// liquid; and for the spawner tests a memory block and game directory, the particle pool and a
// known palette over it.
#pragma once

#include "client/client.h"
#include "common/brush_model.h"
#include "foundation/common.h"
#include "foundation/cvar.h"
#include "foundation/rng.h"
#include "fx/haze.h"
#include "render/vid.h"
#include "tests/render/model_fixture.h"

#include <functional>
#include <vector>

namespace haze_test {

constexpr Vector3 IN_AIR = {0, 0, 100};
constexpr Vector3 IN_LIQUID = {0, 0, -100};

// Palette entry i is (i, 255 - i, i / 2).
inline uint32_t PaletteEntry(int i) { return uint32_t(i) | uint32_t(255 - i) << 8 | uint32_t(i / 2) << 16; }

// The one-plane world; a test makes it the client's world with MakeWorld.
class PlaneWorld : public ModelFixture {
protected:
    BrushPlane plane = {{0, 0, 1}, 0, 2, 0};
    BrushLeaf above{}, below{};
    BrushNode node{};
    HullNode hull_node{};
    ModelRecord world{};

    void TearDown() override
    {
        cl.worldmodel = nullptr;
        ModelFixture::TearDown();
    }

    // The floor z = 0 with the given contents below it.
    void MakeWorld(int contents_below)
    {
        above.contents = CONTENTS_EMPTY;
        below.contents = contents_below;
        node.contents = 0;
        node.plane = &plane;
        node.children[0] = reinterpret_cast<BrushNode*>(&above);
        node.children[1] = reinterpret_cast<BrushNode*>(&below);
        hull_node = {0, {-1, int16_t(contents_below)}};
        world.nodes = &node;
        world.numnodes = 1;
        world.hulls[0].clipnodes = &hull_node;
        world.hulls[0].planes = &plane;
        world.hulls[0].firstclipnode = 0;
        world.hulls[0].lastclipnode = 0;
        cl.worldmodel = &world;
    }
};

class HazeWorld : public PlaneWorld {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        cl = ClientLevelState{};
        cl.time = 10;
        cl.oldtime = 9.9;
        for (int i = 0; i < 256; i++)
            palette_rgba[i] = PaletteEntry(i);
        StartPool(HAZE_DEFAULT_PARTICLES);
        MakeWorld(CONTENTS_WATER);
        Rng_Seed(1);
    }

    // A fresh pool of the given size.
    void StartPool(int size)
    {
        static char count[16];
        snprintf(count, sizeof count, "%d", size);
        static const char* args[3] = {"", "-particles", count};
        Args_Init(3, args);
        HazeFx_Init();
    }

    void Frame(double dt)
    {
        cl.oldtime = cl.time;
        cl.time += dt;
        HazeFx_Update();
    }

    // The live particles, oldest (first spawned) first.
    static std::vector<HazeParticle*> Live()
    {
        std::vector<HazeParticle*> out;
        for (HazeParticle* p = haze_active; p; p = p->next)
            out.insert(out.begin(), p);
        return out;
    }
    static int Count(const std::function<bool(const HazeParticle&)>& match)
    {
        int n = 0;
        for (HazeParticle* p = haze_active; p; p = p->next)
            n += match(*p) ? 1 : 0;
        return n;
    }
    static bool IsBubble(const HazeParticle& p)
    {
        return p.texture == haze_textures[HAZE_TEX_BUBBLE] && p.flags == HAZE_FLAG_BUBBLE;
    }
};

}  // namespace haze_test
