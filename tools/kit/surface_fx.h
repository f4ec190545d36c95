// Content for scripted and overlaid world surfaces: the texture-script file with a scrolling,
// environment-mapped panel and a blue-tinted panel, the images those scripts name, the detail
// and geodetail overlay images and the grass model the renderer looks for by fixed name, and
// the map pieces that show them in the sample game (the two panels and a patch of "grx_"
// floor tiles, which the renderer plants grass on).
// Depends on: tools/kit/image.h (TGA, PCX), tools/kit/alias.h (the grass model),
// tools/kit/mapc.h (map boxes), tools/kit/pak.h (members).
#pragma once

#include "tools/kit/alias.h"
#include "tools/kit/mapc.h"
#include "tools/kit/pak.h"

#include <vector>

// Texture names of the map pieces: the two scripted panels and the grass tiles.
constexpr const char* KIT_SCROLL_PANEL_TEXTURE = "scrollpanel";
constexpr const char* KIT_TINT_PANEL_TEXTURE = "tintpanel";
constexpr const char* KIT_GRASS_TILE_TEXTURE = "grx_grass";

// "scripts/textures.txt" and every image and model it and the overlays need.
std::vector<KitPakMember> Kit_SurfaceFxFiles();
// A clump of three crossed blades, green, swaying through four frames.
KitAliasModel Kit_GrassAliasModel();
// The sample game's pieces: both panels on the east wall of its first room (x 0, either side
// of the doorway) and a square patch of `tiles` x `tiles` grass tiles, each 40 wide and 2 units
// high, on the floor with its south-west corner at (grass_x, grass_y). Nothing may stand where
// the patch goes: a thing placed on the floor there would start inside a tile.
void Kit_AddSampleSurfaceFx(MapDescription& map, int grass_x, int grass_y, int tiles);
