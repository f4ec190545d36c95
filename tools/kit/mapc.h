// The content kit's map compiler: turns a description made of axis-aligned boxes into a brush
// map of version 29 or 30 that the engine's map loader, its collision and its renderer accept.
// Space is split recursively on box face planes (a kd-tree) until every region is wholly
// solid, empty, liquid or sky; the point hull is that tree, hulls 1 to 3 are the same
// construction over the solid boxes grown by each hull's box, and faces are the rectangles
// between a region and a more opaque neighbour. Visibility between leafs is sampled with rays
// through the tree and flooded through the openings between leafs.
// Light is a level per box (or the map's ambient level) plus point lights without shadows.
// Version 29 embeds generated mip textures and can give a coloured ".lit" side file; version
// 30 stores RGB light and embeds its textures with their palette, or only names them when the
// worldspawn names a WAD3 library (MapC_MakeTextureWad3 gives that library).
// Limits: integer coordinates within +-MAPC_MAX_COORD; boxes of a brush entity are solid.
// Depends on: tools/kit/bytes.h (byte writer), tools/kit/wad.h (mip textures, WAD3),
// tools/kit/image.h (the pictures a description paints).
#pragma once

#include "tools/kit/image.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Leaf contents as the engine reads them.
enum MapContents {
    MAPC_EMPTY = -1,
    MAPC_SOLID = -2,
    MAPC_WATER = -3,
    MAPC_SLIME = -4,
    MAPC_LAVA = -5,
    MAPC_SKY = -6,
};

constexpr int MAPC_MAX_COORD = 16000;  // leaves room for the hull growth inside int16 bounds
constexpr int MAPC_HULLS = 4;

// A box [mins, maxs) of one kind of contents. The texture names the faces it shows; liquids
// want names beginning '*', skies names beginning "sky" (the engine picks face kinds by name).
struct MapBox {
    int mins[3] = {0, 0, 0};
    int maxs[3] = {0, 0, 0};
    int contents = MAPC_SOLID;
    std::string texture = "wall";
    int light = -1;  // light level of this box's faces; -1 takes the map's ambient level
};
// The box from (x0, y0, z0) to (x1, y1, z1) showing `texture`, of `contents`.
MapBox MapC_Box(int x0, int y0, int z0, int x1, int y1, int z1, const std::string& texture = "wall",
                int contents = MAPC_SOLID);

// A point light: each face sample within `intensity` units gets (intensity - distance)
// times the cosine of its angle, in each colour scaled by colour / 255. No shadows.
// A light of a style other than 0 goes into a lightmap of its own that the engine scales by
// that style's brightness, so it flickers or pulses as the style's letters say; a face takes
// the lights of at most three such styles (the nearest ones), besides its steady light.
struct MapLight {
    int origin[3] = {0, 0, 0};
    int intensity = 300;
    uint8_t colour[3] = {255, 255, 255};
    int style = 0;  // 0..63
};

using MapKeyValues = std::vector<std::pair<std::string, std::string>>;

// An entity of the entity text. With brushes it becomes the next submodel ("*1", "*2", ... in
// order) and gets its "model" key.
struct MapEntity {
    MapKeyValues keys;
    std::vector<MapBox> brushes;
};

struct MapDescription {
    int version = 29;            // 29 or 30
    int ambient_light = 100;     // light sample of faces of boxes without their own level;
                                 // 128 shows the texture at full brightness
    std::vector<MapBox> boxes;   // the world; outside their bounding box is solid
    std::vector<MapLight> lights;
    MapKeyValues worldspawn;     // extra keys of the world entity (after "classname")
    std::vector<MapEntity> entities;
    std::string wad;             // version 30: textures come from this WAD3 (written as the
                                 // worldspawn "wad" key) and are not embedded
    std::string outside_texture = "wall";  // faces against the outside of the map
    // Textures painted by the caller (name, picture; sides multiples of 16); every other
    // name gets a generated picture: bricks or tiles chosen by the name, liquids rippling in
    // their colour, skies with two cloud layers.
    std::vector<std::pair<std::string, KitPicture>> pictures;
};

struct MapStats {
    int planes = 0, nodes = 0, leafs = 0, faces = 0, clipnodes = 0, vertexes = 0, edges = 0;
    int textures = 0, submodels = 0, visible_pairs = 0;
};

struct MapCompiled {
    std::vector<uint8_t> bsp;
    std::vector<uint8_t> lit;  // version 29: the ".lit" side file ("KLIT", version 1, RGB)
    MapStats stats;
};

// Compiles the description. On failure returns false with the reason in *error (a box
// outside the limits, a name too long for its field, a table of the format overflowing...).
bool MapC_Compile(const MapDescription& desc, MapCompiled& out, std::string* error = nullptr);
// Compiles and writes `path` (the ".bsp") and, with `write_lit` on a version-29 map, the side
// file beside it (the path cut at its last '.' plus ".lit"). Returns false with a message on
// stderr when compiling or writing fails.
bool MapC_WriteMap(const MapDescription& desc, const std::string& path, bool write_lit = false);

// The box of hull 1..3 of a map version (hull 0 is a point: all zero).
void MapC_HullBox(int version, int hull, int mins[3], int maxs[3]);
// What the description says is at a point, for a hull of model 0 (the world) or of the
// submodel of brush entity number `model` (1 = the first entity with brushes): hull 0 gives
// the box contents (solid before sky before lava, slime, water), hulls 1..3 only solid or
// empty, with solid and sky boxes grown by the hull's box. The world's outside is solid, a
// submodel's outside empty.
int MapC_DescriptionContents(const MapDescription& desc, int model, int hull, const float point[3]);

// The WAD3 library holding every texture of the description (as the map would embed them).
std::vector<uint8_t> MapC_MakeTextureWad3(const MapDescription& desc);

// Reads the small text form:
//   version 29|30            ambient N             wad NAME            outside TEXTURE
//   box|water|slime|lava|sky X0 Y0 Z0 X1 Y1 Z1 [TEXTURE [LIGHT]]
//   light X Y Z INTENSITY [R G B [STYLE]]
//   world "key" "value"
//   entity  then  "key" "value"  and  brush X0 Y0 Z0 X1 Y1 Z1 [TEXTURE]  lines, then  end
// with '#' starting a comment. Returns false with the line's number in *error.
bool MapC_ParseText(const std::string& text, MapDescription& desc, std::string* error = nullptr);

// Ready-made maps, each with an "info_player_start" standing on the floor (its origin is the
// version's standing hull depth plus one unit above the floor: z 25 for version 29, 37 for
// 30). Walls, floors and ceilings are 16 thick; floors are at z 0.
MapDescription MapC_BoxRoom(int version = 29);       // inside x, y -128..128, z 0..192; a
                                                      // light of 250 at (0 0 160); start (0 0)
MapDescription MapC_DoorwayRooms(int version = 29);  // rooms x -264..-8 and 8..264, y -128..128,
                                                      // z 0..192; the wall between has a doorway
                                                      // y -32..32, z 0..128; start (-136 0)
MapDescription MapC_DoorRooms(int version = 29);     // the same, the doorway filled by the
                                                      // "func_door" submodel *1
MapDescription MapC_WalledRooms(int version = 29);   // the same rooms, the wall without doorway
MapDescription MapC_Steps(int version = 29);         // inside x -256..256, y -128..128: a step
                                                      // 18 high at x 0..64, y < 0, one 19 high
                                                      // at y >= 0; start (-128 -64)
MapDescription MapC_Ledge(int version = 29);         // the same room, a ledge 64 high over
                                                      // x 64..256; start (-64 0)
MapDescription MapC_WaterPool(int version = 29);     // inside x, y -256..256: water x, y
                                                      // -64..64, z -128..0; start (-160 0)
MapDescription MapC_SkyCeiling(int version = 29);    // the box room with a sky box for ceiling
// A grid of rooms 128 x 128 x 128 inside (room r, c from x = 16 + 144 c, y = 16 + 144 r),
// each inner wall with a doorway 40 wide and 96 high in one of three places so that lines of
// doorways rarely line up; for benchmarks (24 x 24 rooms make about 3800 boxes; 32 x 32 is
// about the largest the format's tables hold). Start in room 0, 0 at (80 80).
MapDescription MapC_RoomGrid(int rows, int columns, int version = 29);
