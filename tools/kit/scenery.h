// Scenery for the content kit: heightmap terrains (exactly 514 x 514 height bytes, stored
// column by column: the height at (x, y) is byte x * 514 + y) with the two terrain textures
// the engine looks up, "terra/terra1.tga" and "terra/Detail.tga"; a flickering sprite and the
// map entity that shows it; and the map-shot pictures of a map's loading screen.
// The sample game gets all of it from Kit_SceneryFiles and Kit_BeaconEntity.
#pragma once

#include "tools/kit/mapc.h"
#include "tools/kit/pak.h"
#include "tools/kit/sprite.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int KIT_HEIGHTMAP_SIDE = 514;
constexpr int KIT_HEIGHTMAP_BYTES = KIT_HEIGHTMAP_SIDE * KIT_HEIGHTMAP_SIDE;

// A heightmap from a height function of the grid position.
std::vector<uint8_t> Kit_MakeHeightmap(const std::function<uint8_t(int x, int y)>& height);
// Rolling hills between about 20 and 230, highest towards the grid's middle.
std::vector<uint8_t> Kit_HillsHeightmap();
// The terrain texture (meadow and bare earth, drawn once over the whole grid) and the detail
// texture (grain around mid-grey, which the doubled detail blend leaves at its brightness).
KitImage Kit_TerrainImage();
KitImage Kit_TerrainDetailImage();
// "terra/hills.raw", "terra/terra1.tga" and "terra/Detail.tga".
std::vector<KitPakMember> Kit_TerrainFiles();

// A 32 x 32 glowing beacon in three images of one frame group (0.15 s each), facing the view.
KitSprite Kit_BeaconSprite();
// The sample program's decoration class ("misc_decoration") showing "progs/beacon.spr".
MapEntity Kit_BeaconEntity(int x, int y, int z);

// A map's loading-screen pictures: "gfx/mapshots/<map>.tga", a 256 x 256 view with a
// transparent window where the 256 x 128 name plate ("gfx/mapshots/<map>name.tga", drawn
// first) shows through, and the plate with the title on it.
std::vector<KitPakMember> Kit_MapShotFiles(const std::string& map, const std::string& title);

// What the sample game needs for its scenery: the terrain files, "progs/beacon.spr" and the
// map shots of "start".
std::vector<KitPakMember> Kit_SceneryFiles();
