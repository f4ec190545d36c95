// The sample game's two levels as box descriptions for the kit's map compiler.
//
// "start" (The Sample Rooms), rooms along and around x:
//  - A (x -256..0): the entrance and start spot, two steps up to a ledge along its north wall
//    (the spiker lies there), a beacon sprite; a door to B that opens when touched.
//  - B (x 16..272): a water pool in the middle of the floor; in front of the far doorway the
//    flare launcher and a trigger that opens the gate to C.
//  - C (x 288..544): the courtyard, open to the sky; a trundler keeps watch.
//  - D (north of C, y 144..400): the lava hall under a slowly pulsing light; armour, flares, a
//    trundler, a teleporter pad back to A, and a secret alcove above a crate in its north
//    wall, where the surge lies.
//  - E (east of C, x 560..880, 384 high): the lift hall, where a glimmer floats; the platform
//    lifts a player to the exit ledge, where a door bars the exit until the button on the
//    south wall opens it; the exit leads to "vault".
// "vault" (The Vault): one hall under the sky with a slime pool, pillars, a trundler and a
// glimmer, and the way back to the start.
// Deathmatch and cooperative start spots lie in every room of the start map.
#include "tools/sample/sample_content.h"

#include "tools/kit/image.h"
#include "tools/kit/palette.h"
#include "tools/kit/scenery.h"
#include "tools/kit/surface_fx.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// Light styles the game program animates (worldspawn sets their letters).
constexpr int STYLE_FLICKER = 1;
constexpr int STYLE_PULSE = 2;
// The light level of a hall that its own lights should carry.
constexpr int DIM_LIGHT = 16;

MapLight Light(int x, int y, int z, int intensity, int style = 0)
{
    MapLight l;
    l.origin[0] = x, l.origin[1] = y, l.origin[2] = z;
    l.intensity = intensity;
    l.style = style;
    return l;
}

std::string Point(int x, int y, int z) { return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z); }

MapEntity Thing(const char* classname, int x, int y, int z, int yaw = -1)
{
    MapEntity e;
    e.keys = {{"classname", classname}, {"origin", Point(x, y, z)}};
    if (yaw >= 0)
        e.keys.push_back({"angle", std::to_string(yaw)});
    return e;
}

MapEntity Brushed(MapKeyValues keys, MapBox brush)
{
    MapEntity e;
    e.keys = std::move(keys);
    e.brushes.push_back(brush);
    return e;
}

// A wall across x = x0..x0+16 between two rooms, with a doorway 64 wide and 128 high at y 0.
void AddDoorwayWall(MapDescription& m, int x0)
{
    m.boxes.push_back(MapC_Box(x0, -128, 0, x0 + 16, -32, 192));
    m.boxes.push_back(MapC_Box(x0, 32, 0, x0 + 16, 128, 192));
    m.boxes.push_back(MapC_Box(x0, -32, 128, x0 + 16, 32, 192));
}

// A door filling the doorway of the wall at x0, sliding up.
MapEntity Door(int x0, const char* targetname)
{
    MapEntity door = Brushed({{"classname", "func_door"}, {"angle", "-1"}, {"speed", "120"}, {"wait", "3"}, {"lip", "8"}},
                             MapC_Box(x0 + 4, -32, 0, x0 + 12, 32, 128, "door"));
    if (targetname)
        door.keys.push_back({"targetname", targetname});
    return door;
}

// --- Painted textures ------------------------------------------------------------------------

uint8_t C(int ramp, int brightness) { return uint8_t(Kit_RampColour(ramp, brightness)); }

// Glowing rings: the teleporter pad (full-bright colours, so it shines in the dark).
KitPicture TelepadPicture()
{
    KitPicture pic = Kit_SolidPicture(64, 64, C(KIT_RAMP_VIOLET, 3));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int dx = x - 32, dy = y - 32, r = dx * dx + dy * dy;
            if ((r / 64) % 3 == 0)
                pic.pixels[size_t(y) * 64 + size_t(x)] = C(KIT_RAMP_GLOW, 2 + (r / 200) % 2);
        }
    return pic;
}

// The exit: upright bands of fire light that tile in every direction, so the glow reads the
// same whichever part of the texture a wall shows.
KitPicture ExitPicture()
{
    KitPicture pic = Kit_SolidPicture(64, 64, C(KIT_RAMP_FIRE, 5));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int band = (x % 16) < 8 ? (x % 8) : 7 - (x % 8);  // 0..7..0 across each band
            const int ripple = (y + 2 * (x / 16) * 8) % 16 < 2 ? 2 : 0;
            pic.pixels[size_t(y) * 64 + size_t(x)] = C(KIT_RAMP_FIRE, std::min(15, 7 + band + ripple));
        }
    return pic;
}

KitPicture ButtonPicture()
{
    KitPicture pic = Kit_SolidPicture(32, 32, C(KIT_RAMP_CRIMSON, 8));
    Kit_FrameRect(pic, 0, 0, 32, 32, C(KIT_RAMP_GREY, 12));
    Kit_FillRect(pic, 10, 10, 12, 12, C(KIT_RAMP_GLOW, 9));
    return pic;
}

KitPicture PlatPicture()
{
    KitPicture pic = Kit_SolidPicture(64, 64, C(KIT_RAMP_STEEL, 6));
    for (int i = 0; i < 64; i += 16) {
        Kit_FillRect(pic, i, 0, 2, 64, C(KIT_RAMP_STEEL, 10));
        Kit_FillRect(pic, 0, i, 64, 2, C(KIT_RAMP_STEEL, 10));
    }
    Kit_FillRect(pic, 0, 60, 64, 4, C(KIT_RAMP_AMBER, 12));  // the warning stripe of the edge
    return pic;
}

KitPicture CratePicture()
{
    KitPicture pic = Kit_SolidPicture(64, 64, C(KIT_RAMP_UMBER, 7));
    for (int y = 0; y < 64; y += 8)
        Kit_FillRect(pic, 0, y, 64, 1, C(KIT_RAMP_UMBER, 4));
    Kit_FrameRect(pic, 0, 0, 64, 64, C(KIT_RAMP_UMBER, 10));
    for (int i = 0; i < 64; ++i)
        pic.pixels[size_t(i) * 64 + size_t(i)] = C(KIT_RAMP_UMBER, 10);
    return pic;
}

void AddPictures(MapDescription& m)
{
    m.pictures = {{"telepad", TelepadPicture()}, {"exitglow", ExitPicture()}, {"button", ButtonPicture()},
                  {"plat", PlatPicture()},       {"crate", CratePicture()}};
}

// --- The start map -----------------------------------------------------------------------------

void AddRoomsAToC(MapDescription& m)
{
    // Floor, outer walls and ceiling of A, B and C (sky over C). The north wall has the
    // doorway to D and the east wall the doorway to E.
    m.boxes.push_back(MapC_Box(-272, -144, -128, 16, 144, 0, "floor"));
    m.boxes.push_back(MapC_Box(272, -144, -128, 560, 144, 0, "floor"));
    m.boxes.push_back(MapC_Box(-272, -144, 0, -256, 144, 208));
    m.boxes.push_back(MapC_Box(-256, -144, 0, 544, -128, 208));
    m.boxes.push_back(MapC_Box(-256, 128, 0, 384, 144, 208));
    m.boxes.push_back(MapC_Box(448, 128, 0, 544, 144, 208));
    m.boxes.push_back(MapC_Box(384, 128, 128, 448, 144, 208));
    m.boxes.push_back(MapC_Box(544, -144, 0, 560, -32, 208));
    m.boxes.push_back(MapC_Box(544, 32, 0, 560, 144, 208));
    m.boxes.push_back(MapC_Box(544, -32, 128, 560, 32, 208));
    m.boxes.push_back(MapC_Box(-256, -128, 192, 288, 128, 208, "ceiling"));
    m.boxes.push_back(MapC_Box(288, -128, 192, 544, 128, 208, "sky1", MAPC_SKY));

    // Room A: steps and ledge.
    m.boxes.push_back(MapC_Box(-64, 64, 0, -32, 128, 16, "step"));
    m.boxes.push_back(MapC_Box(-96, 64, 0, -64, 128, 32, "step"));
    m.boxes.push_back(MapC_Box(-256, 64, 0, -96, 128, 48, "step"));
    AddDoorwayWall(m, 0);

    // Room B: the floor around the pool, the pool's bottom and its water.
    m.boxes.push_back(MapC_Box(16, -144, -128, 80, 144, 0, "floor"));
    m.boxes.push_back(MapC_Box(208, -144, -128, 272, 144, 0, "floor"));
    m.boxes.push_back(MapC_Box(80, -144, -128, 208, -64, 0, "floor"));
    m.boxes.push_back(MapC_Box(80, 64, -128, 208, 144, 0, "floor"));
    m.boxes.push_back(MapC_Box(80, -64, -128, 208, 64, -96, "floor"));
    m.boxes.push_back(MapC_Box(80, -64, -96, 208, 64, 0, "*water", MAPC_WATER));
    AddDoorwayWall(m, 272);

    m.lights.push_back(Light(-128, 0, 160, 320));
    m.lights.push_back(Light(144, 0, 160, 320));
    m.lights.push_back(Light(416, 0, 160, 320));
}

void AddRoomD(MapDescription& m)
{
    // The hall is dim by itself, so that the pulsing light above the lava carries it.
    const size_t first_box = m.boxes.size();
    // Floor with the lava pit (x 336..496, y 240..336, 48 deep).
    m.boxes.push_back(MapC_Box(272, 144, -64, 560, 240, 0, "floor"));
    m.boxes.push_back(MapC_Box(272, 336, -64, 560, 416, 0, "floor"));
    m.boxes.push_back(MapC_Box(272, 240, -64, 336, 336, 0, "floor"));
    m.boxes.push_back(MapC_Box(496, 240, -64, 560, 336, 0, "floor"));
    m.boxes.push_back(MapC_Box(336, 240, -64, 496, 336, -48, "floor"));
    m.boxes.push_back(MapC_Box(336, 240, -48, 496, 336, 0, "*lava", MAPC_LAVA));
    // Walls, ceiling; the north wall has the alcove's opening at x 448..512, z 48..112.
    m.boxes.push_back(MapC_Box(272, 144, 0, 288, 416, 208, "wall2"));
    m.boxes.push_back(MapC_Box(544, 144, 0, 560, 416, 208, "wall2"));
    m.boxes.push_back(MapC_Box(288, 400, 0, 448, 416, 208, "wall2"));
    m.boxes.push_back(MapC_Box(512, 400, 0, 544, 416, 208, "wall2"));
    m.boxes.push_back(MapC_Box(448, 400, 0, 512, 416, 48, "wall2"));
    m.boxes.push_back(MapC_Box(448, 400, 112, 512, 416, 208, "wall2"));
    m.boxes.push_back(MapC_Box(272, 144, 192, 560, 400, 208, "ceiling"));
    // The secret alcove behind the opening, and the crate to jump from.
    m.boxes.push_back(MapC_Box(432, 416, 0, 528, 496, 48, "wall2"));
    m.boxes.push_back(MapC_Box(432, 416, 112, 528, 496, 128, "wall2"));
    m.boxes.push_back(MapC_Box(432, 416, 48, 448, 496, 112, "wall2"));
    m.boxes.push_back(MapC_Box(512, 416, 48, 528, 496, 112, "wall2"));
    m.boxes.push_back(MapC_Box(448, 480, 48, 512, 496, 112, "wall2"));
    m.boxes.push_back(MapC_Box(456, 360, 0, 504, 400, 40, "crate"));
    // The teleporter pad in the south-west corner.
    m.boxes.push_back(MapC_Box(296, 152, 0, 344, 200, 2, "telepad"));

    for (size_t i = first_box; i < m.boxes.size(); ++i)
        m.boxes[i].light = DIM_LIGHT;
    m.lights.push_back(Light(416, 288, 150, 260, STYLE_PULSE));
    m.lights.push_back(Light(480, 440, 100, 120));
}

void AddRoomE(MapDescription& m)
{
    // The west wall above the doorway wall of C (E is twice as high), floor, walls, ceiling.
    m.boxes.push_back(MapC_Box(544, -144, 208, 560, 144, 400, "wall3"));
    m.boxes.push_back(MapC_Box(560, -144, -64, 896, 144, 0, "floor"));
    m.boxes.push_back(MapC_Box(560, -144, 0, 896, -128, 400, "wall3"));
    m.boxes.push_back(MapC_Box(560, 128, 0, 896, 144, 400, "wall3"));
    m.boxes.push_back(MapC_Box(880, -128, 0, 896, 128, 400, "wall3"));
    m.boxes.push_back(MapC_Box(560, -128, 384, 880, 128, 400, "ceiling"));
    // The exit ledge and the glowing exit on the wall above it.
    m.boxes.push_back(MapC_Box(752, -128, 0, 880, 128, 192, "ledge"));
    m.boxes.push_back(MapC_Box(878, -48, 192, 880, 48, 304, "exitglow"));

    m.lights.push_back(Light(640, 0, 300, 360));
    m.lights.push_back(Light(816, 0, 320, 300, STYLE_FLICKER));
    m.lights.push_back(Light(660, -100, 100, 180));
}

// Solid fill of the spaces between the rooms, inside the map's bounds: without it they would
// be closed pockets of air, each with faces and leafs of its own that no one ever sees.
void AddStartFill(MapDescription& m)
{
    m.boxes.push_back(MapC_Box(-272, -144, 208, 544, 496, 400, "wall"));   // over A..D
    m.boxes.push_back(MapC_Box(-272, 144, -128, 272, 496, 208, "wall"));   // north of A and B
    m.boxes.push_back(MapC_Box(272, 416, -64, 432, 496, 208, "wall2"));    // beside the alcove
    m.boxes.push_back(MapC_Box(528, 416, -64, 560, 496, 208, "wall2"));
    m.boxes.push_back(MapC_Box(432, 416, -64, 528, 496, 0, "wall2"));
    m.boxes.push_back(MapC_Box(560, 144, -128, 896, 496, 400, "wall3"));   // north of E, east of D
    m.boxes.push_back(MapC_Box(544, 144, 208, 560, 496, 400, "wall2"));
    m.boxes.push_back(MapC_Box(272, 144, -128, 560, 416, -64, "floor"));   // under D and E
    m.boxes.push_back(MapC_Box(560, -144, -128, 896, 144, -64, "floor"));
}

void AddStartEntities(MapDescription& m)
{
    m.entities.push_back(Thing("info_player_start", -200, 0, 24, 0));
    m.entities.push_back(Door(0, nullptr));
    m.entities.push_back(Door(272, "gate"));
    m.entities.push_back(Brushed({{"classname", "trigger_multiple"}, {"target", "gate"}, {"message", "The gate opens."}, {"wait", "4"}},
                                 MapC_Box(224, -48, 0, 264, 48, 64, "trigger")));
    // A flickering beacon sprite in room A, ahead and to the right of the entrance.
    m.entities.push_back(Kit_BeaconEntity(-96, -96, 64));

    // Start spots for several players.
    m.entities.push_back(Thing("info_player_coop", -160, -64, 24, 0));
    m.entities.push_back(Thing("info_player_coop", -160, 40, 24, 0));
    // The first and the fifth face each other across the courtyard.
    m.entities.push_back(Thing("info_player_deathmatch", 496, -64, 24, 180));
    m.entities.push_back(Thing("info_player_deathmatch", 240, 96, 24, 180));
    // On the exit ledge, clear of the exit door (x 832..840): a player put into the door could
    // never move again.
    m.entities.push_back(Thing("info_player_deathmatch", 800, 0, 216, 180));
    m.entities.push_back(Thing("info_player_deathmatch", 320, 368, 24, 270));
    m.entities.push_back(Thing("info_player_deathmatch", 336, -64, 24, 0));
    m.entities.push_back(Thing("info_player_deathmatch", -200, 0, 24, 0));
    m.entities.push_back(Thing("info_intermission", 600, -96, 300));
    m.entities.back().keys.push_back({"angles", "30 30 0"});

    // Weapons, ammunition, health, armour and the power-up.
    m.entities.push_back(Thing("item_rivets", -64, -96, 1));
    m.entities.push_back(Thing("weapon_spiker", -200, 96, 49));
    m.entities.push_back(Thing("item_medkit", 240, -96, 1));
    m.entities.push_back(Thing("item_spikes", 512, 96, 1));
    m.entities.push_back(Thing("item_medkit", 320, -96, 1));
    m.entities.push_back(Thing("weapon_flarer", 240, 0, 1));
    m.entities.push_back(Thing("item_vest", 304, 288, 1));
    m.entities.push_back(Thing("item_flares", 512, 368, 1));
    m.entities.push_back(Thing("item_surge", 480, 448, 49));
    m.entities.push_back(Thing("item_flares", 600, -100, 1));
    m.entities.push_back(Thing("item_medkit", 600, 100, 1));

    // The creatures.
    m.entities.push_back(Thing("monster_trundler", 480, 32, 25, 180));
    m.entities.push_back(Thing("monster_trundler", 320, 360, 25, 0));
    m.entities.push_back(Thing("monster_glimmer", 680, 64, 200, 180));

    // The teleporter from D back to A, the secret alcove, the lift and its button, the exit.
    m.entities.push_back(Brushed({{"classname", "trigger_teleport"}, {"target", "home"}}, MapC_Box(296, 152, 2, 344, 200, 64, "trigger")));
    m.entities.push_back(Thing("info_teleport_destination", -128, -80, 24, 0));
    m.entities.back().keys.push_back({"targetname", "home"});
    m.entities.push_back(Brushed({{"classname", "trigger_secret"}}, MapC_Box(448, 416, 48, 512, 480, 112, "trigger")));
    m.entities.push_back(Brushed({{"classname", "func_plat"}, {"height", "184"}, {"speed", "100"}, {"wait", "4"}},
                                 MapC_Box(688, -32, 0, 752, 32, 8, "plat")));
    // The button opens the door that bars the way to the exit on the ledge.
    m.entities.push_back(Brushed({{"classname", "func_button"}, {"target", "exitdoor"}, {"angle", "270"}, {"wait", "2"},
                                  {"message", "The way out opens."}},
                                 MapC_Box(640, -128, 40, 672, -120, 72, "button")));
    MapEntity exit_door = Brushed({{"classname", "func_door"}, {"targetname", "exitdoor"}, {"angle", "-1"}, {"speed", "80"},
                                   {"wait", "-1"}, {"lip", "8"}},
                                  MapC_Box(832, -128, 192, 840, 128, 320, "door"));
    m.entities.push_back(exit_door);
    m.entities.push_back(Brushed({{"classname", "trigger_changelevel"}, {"map", "vault"}}, MapC_Box(848, -64, 192, 880, 64, 320, "trigger")));
    // The hum of the lift machinery.
    m.entities.push_back(Thing("ambient_hum", 720, 0, 120));
}

// --- The vault -----------------------------------------------------------------------------------

void AddVaultHall(MapDescription& m)
{
    // Floor with the slime pool (x, y -96..96, 48 deep), walls, the sky above the middle.
    m.boxes.push_back(MapC_Box(-336, -272, -64, -96, 272, 0, "floor2"));
    m.boxes.push_back(MapC_Box(96, -272, -64, 336, 272, 0, "floor2"));
    m.boxes.push_back(MapC_Box(-96, -272, -64, 96, -96, 0, "floor2"));
    m.boxes.push_back(MapC_Box(-96, 96, -64, 96, 272, 0, "floor2"));
    m.boxes.push_back(MapC_Box(-96, -96, -64, 96, 96, -48, "floor2"));
    m.boxes.push_back(MapC_Box(-96, -96, -48, 96, 96, 0, "*slime", MAPC_SLIME));
    m.boxes.push_back(MapC_Box(-336, -272, 0, -320, 272, 272, "wall4"));
    m.boxes.push_back(MapC_Box(320, -272, 0, 336, 272, 272, "wall4"));
    m.boxes.push_back(MapC_Box(-320, -272, 0, 320, -256, 272, "wall4"));
    m.boxes.push_back(MapC_Box(-320, 256, 0, 320, 272, 272, "wall4"));
    m.boxes.push_back(MapC_Box(-320, -256, 256, -128, 256, 272, "ceiling"));
    m.boxes.push_back(MapC_Box(128, -256, 256, 320, 256, 272, "ceiling"));
    m.boxes.push_back(MapC_Box(-128, -256, 256, 128, 256, 272, "sky1", MAPC_SKY));
    for (int x : {-192, 192})
        for (int y : {-160, 160})
            m.boxes.push_back(MapC_Box(x - 16, y - 16, 0, x + 16, y + 16, 256, "pillar"));
    m.boxes.push_back(MapC_Box(318, -48, 0, 320, 48, 112, "exitglow"));

    m.lights.push_back(Light(-200, 0, 200, 360));
    m.lights.push_back(Light(200, 0, 200, 360, STYLE_FLICKER));
    m.lights.push_back(Light(0, 180, 120, 240));
    m.lights.push_back(Light(0, -180, 120, 240));
}

void AddVaultEntities(MapDescription& m)
{
    m.entities.push_back(Thing("info_player_start", -256, 0, 24, 0));
    for (int y : {-128, 128})
        m.entities.push_back(Thing("info_player_deathmatch", -256, y, 24, 0));
    m.entities.push_back(Thing("info_player_deathmatch", 256, 0, 24, 180));
    m.entities.push_back(Thing("info_intermission", -280, -220, 200));
    m.entities.back().keys.push_back({"angles", "20 40 0"});
    m.entities.push_back(Thing("item_medkit", -200, 200, 1));
    m.entities.push_back(Thing("item_spikes", -200, -200, 1));
    m.entities.push_back(Thing("item_flares", 200, 0, 1));
    m.entities.push_back(Thing("monster_trundler", 160, -160, 25, 180));
    m.entities.push_back(Thing("monster_glimmer", 160, 120, 160, 180));
    m.entities.push_back(Brushed({{"classname", "trigger_changelevel"}, {"map", "start"}}, MapC_Box(288, -48, 0, 318, 48, 112, "trigger")));
    m.entities.push_back(Thing("ambient_hum", 0, 0, 40));
}

}  // namespace

MapDescription Sample_StartMap()
{
    MapDescription m;
    m.version = 29;
    m.ambient_light = 48;
    m.worldspawn = {{"message", "The Sample Rooms"}, {"music", SAMPLE_MUSIC_NAME}};
    AddPictures(m);
    AddRoomsAToC(m);
    AddRoomD(m);
    AddRoomE(m);
    AddStartFill(m);
    AddStartEntities(m);
    // The scrolling and tinted panels beside the first doorway, and a patch of grass in the
    // west end of the lift hall, where nothing stands.
    Kit_AddSampleSurfaceFx(m, 576, -40, 2);
    return m;
}

MapDescription Sample_VaultMap()
{
    MapDescription m;
    m.version = 29;
    m.ambient_light = 40;
    m.worldspawn = {{"message", "The Vault"}, {"music", SAMPLE_MUSIC_NAME}};
    AddPictures(m);
    AddVaultHall(m);
    AddVaultEntities(m);
    return m;
}
