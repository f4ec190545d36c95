// Brush maps of both versions load into the model table with the counts the compiler wrote,
// hulls that agree with the boxes they came from, one entry per submodel, coloured light from
// a ".lit" side file (and grey light when the side file is bad), texture animation chains,
// and every kind of broken map refused with a recoverable error.
#include "render/gl_model.h"

#include "foundation/common.h"
#include "foundation/filesys.h"
#include "foundation/host_error.h"
#include "foundation/zone.h"
#include "tests/render/model_fixture.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// On-disk lump numbers and record sizes, as the file format lays them out.
enum { L_ENTITIES, L_PLANES, L_TEXTURES, L_VERTEXES, L_VISIBILITY, L_NODES, L_TEXINFO, L_FACES,
       L_LIGHTING, L_CLIPNODES, L_LEAFS, L_MARKSURFACES, L_EDGES, L_SURFEDGES, L_MODELS };

// Each test compiles a description in memory, may patch the bytes, writes them out with Write and
// loads the map by the same relative name through Mod_FindOrLoad.
class BrushLoad : public ModelFixture {
protected:
    BrushLoad() : ModelFixture(48 << 20) {}

    // The ASSERT ends only this helper, not the calling test: after a failed write the test goes
    // on to its load. Names are relative to "yv1/", so "maps/x.bsp" here is also the name to load.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(Kit_WriteFile(base.file("yv1/" + name), bytes));
    }

    // EXPECT is used because ASSERT cannot return from a function with a result. A failed compile
    // therefore still hands back whatever out holds, and the test continues with it.
    MapCompiled Compile(const MapDescription& desc)
    {
        MapCompiled out;
        std::string error;
        EXPECT_TRUE(MapC_Compile(desc, out, &error)) << error;
        return out;
    }
};

// The header is a 4-byte version followed by one offset and length pair of 8 bytes per lump, so
// the enum's order must stay the file's order. L_NODES is 5: its offset is read at byte 4 + 40 =
// 44 and its length at byte 48.
int32_t LumpOffset(const std::vector<uint8_t>& bsp, int lump) { return Kit_GetI32(bsp, 4 + 8 * size_t(lump)); }
int32_t LumpLength(const std::vector<uint8_t>& bsp, int lump) { return Kit_GetI32(bsp, 8 + 8 * size_t(lump)); }

// Stores the low byte first, as the map file does. Going through uint16_t keeps the bit pattern of
// negative values: -32000 is 0x8300 and is written as 00 83. The offset is not checked, so the
// caller must keep both bytes inside the vector.
void PutI16(std::vector<uint8_t>& bytes, size_t offset, int16_t v)
{
    bytes[offset] = uint8_t(uint16_t(v));
    bytes[offset + 1] = uint8_t(uint16_t(v) >> 8);
}

// Walks a box hull from its head to the contents at a point.
int HullContents(const ClipHull& hull, int num, const Vector3& p)
{
    // Zero and above are node indices, negative values are contents, so the first negative child
    // is the answer. A head that is already negative is returned at once. The walk ends only if
    // the tree has no loop.
    while (num >= 0) {
        const HullNode& node = hull.clipnodes[num];
        const BrushPlane& plane = hull.planes[node.planenum];
        // Types 0 to 2 are planes across x, y or z, where the distance is simply that coordinate;
        // other types need the full dot product.
        float d = plane.type < 3 ? p[plane.type] : Math_Dot(plane.normal, p);
        // A point exactly on the plane goes to child 0, the front side. With dist 64, a coordinate
        // of 64 goes to the front and 63.9 to the back.
        num = node.children[d < plane.dist ? 1 : 0];
    }
    return num;
}

// A plain array, so that a point can be passed directly to MapC_DescriptionContents; the tree
// walks get a Vector3 made from it.
struct HullCase {
    float point[3];
};
// No expected contents are stored with the points: the test asks the description for them, for
// each hull, so a point can be added without working out its answer.
const HullCase hull_points[] = {
    {{0, 0, 24}},   {{-100, 40, 60}}, {{100, -40, 120}}, {{0, 0, 100}},   {{-120, 0, 4}},
    {{0, 0, -40}},  {{0, 500, 40}},   {{0, 0, 300}},     {{-20, 30, 180}}, {{300, 0, 40}},
    {{-200, 90, 30}}, {{60, 100, 150}},
};

// The two versions of the same rooms: counts, hulls, submodel entries.
TEST_F(BrushLoad, MapsOfBothVersionsLoadWithTheirCountsHullsAndSubmodels)
{
    // Both passes run in one fixture, so each version needs its own file name. The "*1" entry has
    // the same name in both passes, and the pointer checks below require it to belong to the map
    // just loaded.
    for (int version : {29, 30}) {
        SCOPED_TRACE(version);
        MapDescription desc = MapC_DoorRooms(version);
        MapCompiled map = Compile(desc);
        std::string name = "maps/door" + std::to_string(version) + ".bsp";
        Write(name, map.bsp);

        ModelRecord* world = Mod_FindOrLoad(name.c_str(), 0);
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(world->type, ModelBrush);
        EXPECT_EQ(world->needload, 0);
        EXPECT_EQ(world->map_version30, version == 30 ? 1 : 0);
        EXPECT_EQ(world->numplanes, map.stats.planes);
        EXPECT_EQ(world->numnodes, map.stats.nodes);
        EXPECT_EQ(world->numsurfaces, map.stats.faces);
        EXPECT_EQ(world->numclipnodes, map.stats.clipnodes);
        EXPECT_EQ(world->numvertexes, map.stats.vertexes);
        EXPECT_EQ(world->numtextures, map.stats.textures);
        EXPECT_EQ(world->numsubmodels, map.stats.submodels);
        EXPECT_EQ(world->numframes, 2);
        ASSERT_NE(world->entities, nullptr);
        EXPECT_NE(strstr(world->entities, "func_door"), nullptr);
        ASSERT_NE(world->lightdata, nullptr);
        // A version 30 map stores three bytes per light sample and keeps its size. A version 29
        // map stores one, which the loader expands to three: 1000 bytes in the lump become 3000 in
        // memory.
        EXPECT_EQ(world->lightdata_size, version == 30 ? LumpLength(map.bsp, L_LIGHTING)
                                                       : 3 * LumpLength(map.bsp, L_LIGHTING));

        int mins[3], maxs[3];
        // Starts at 1 because hull 0 is the point hull and has no box to compare.
        for (int h = 1; h < MAX_MAP_HULLS; h++) {
            MapC_HullBox(version, h, mins, maxs);
            for (int j = 0; j < 3; j++) {
                EXPECT_EQ(world->hulls[h].clip_mins[j], float(mins[j]));
                EXPECT_EQ(world->hulls[h].clip_maxs[j], float(maxs[j]));
                // Only version 30 maps record a box size; for version 29 it has to stay zero.
                EXPECT_EQ(world->hulls[h].box_size[j], version == 30 ? float(maxs[j] - mins[j]) : 0.0f);
            }
        }
        for (const HullCase& c : hull_points) {
            Vector3 p{c.point[0], c.point[1], c.point[2]};
            SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
            // The same point is answered by separate routes: the leaf found through the drawing
            // nodes, hull 0, and then each clip hull. All are compared with the description, so a
            // fault in one tree shows even when the others agree.
            EXPECT_EQ(Mod_PointInLeaf(p, world)->contents, MapC_DescriptionContents(desc, 0, 0, c.point));
            EXPECT_EQ(HullContents(world->hulls[0], world->hulls[0].firstclipnode, p),
                      MapC_DescriptionContents(desc, 0, 0, c.point));
            for (int h = 1; h < MAX_MAP_HULLS; h++)
                EXPECT_EQ(HullContents(world->hulls[h], world->hulls[h].firstclipnode, p),
                          MapC_DescriptionContents(desc, 0, h, c.point));
        }

        // The door is the first submodel: its own entry, sharing the map's arrays.
        ModelRecord* door = Mod_FindEntry("*1");
        EXPECT_EQ(door->needload, 0);
        EXPECT_EQ(door->type, ModelBrush);
        EXPECT_EQ(door->planes, world->planes);
        EXPECT_EQ(door->nodes, world->nodes);
        // The arrays are shared, but the range of faces is the door's own: it must hold some faces
        // and start elsewhere than the world's.
        EXPECT_GT(door->nummodelsurfaces, 0);
        EXPECT_NE(door->firstmodelsurface, world->firstmodelsurface);
        Vector3 in_door{0, 0, 60};
        EXPECT_EQ(HullContents(door->hulls[0], door->hulls[0].firstclipnode, in_door), CONTENTS_SOLID);
        // Passing &in_door.x as a float array relies on x, y and z lying next to each other in
        // Vector3.
        EXPECT_EQ(HullContents(door->hulls[1], door->hulls[1].firstclipnode, in_door),
                  MapC_DescriptionContents(desc, 1, 1, &in_door.x));
        // Looking up a name that was never loaded still yields an entry, with needload set, so the
        // result can be read without a null check.
        EXPECT_EQ(Mod_FindEntry("*2")->needload, 1) << "no entry past the last submodel is loaded";
    }
}

TEST_F(BrushLoad, WorldLeafsSeeOnlyWhatTheWallsLetThrough)
{
    MapDescription desc = MapC_WalledRooms();
    Write("maps/walled.bsp", Compile(desc).bsp);
    ModelRecord* world = Mod_FindOrLoad("maps/walled.bsp", 0);
    ASSERT_NE(world, nullptr);
    BrushLeaf* west = Mod_PointInLeaf({-100, 0, 40}, world);
    BrushLeaf* east = Mod_PointInLeaf({100, 0, 40}, world);
    // These must stop the test on failure. A point in solid would give leaf 0, for which the
    // lambda below computes bit -1 and reads before the row.
    ASSERT_EQ(west->contents, CONTENTS_EMPTY);
    ASSERT_EQ(east->contents, CONTENTS_EMPTY);
    auto sees = [&](BrushLeaf* from, BrushLeaf* to) {
        // Leaf 0 is the shared solid leaf and has no bit of its own. Leaf 11, for example, is bit
        // 10: byte 1, bit 2.
        int bit = int(to - world->leafs) - 1;  // row bit i is leaf i + 1
        return (Mod_LeafVisibility(from, world)[bit >> 3] >> (bit & 7)) & 1;
    };
    EXPECT_EQ(sees(west, west), 1);
    EXPECT_EQ(sees(west, east), 0);
    EXPECT_EQ(Mod_LeafVisibility(&world->leafs[0], world)[0], 0xff) << "leaf 0 sees everything";
}

TEST_F(BrushLoad, SideFileGivesColouredLightAndABadOneLeavesGrey)
{
    MapDescription desc = MapC_BoxRoom();
    MapLight red;
    red.origin[2] = 96;
    // Green and blue are zeroed while red keeps its default, so lit samples have unequal channels
    // and can be told from grey.
    red.colour[1] = red.colour[2] = 0;
    desc.lights.push_back(red);
    MapCompiled map = Compile(desc);
    ASSERT_FALSE(map.lit.empty());

    // One sample with differing channels is enough to call the map coloured. The i + 2 bound keeps
    // the last read inside the data even if the size is not a multiple of three.
    auto coloured = [](const ModelRecord* m) {
        for (int i = 0; i + 2 < m->lightdata_size; i += 3)
            if (m->lightdata[i] != m->lightdata[i + 1] || m->lightdata[i] != m->lightdata[i + 2])
                return true;
        return false;
    };
    // Each bad copy differs from the good file in one respect: three bytes, one colour sample,
    // missing at the end; the version at byte 4 set to 2; or the first byte of the magic changed.
    std::vector<uint8_t> short_lit(map.lit.begin(), map.lit.end() - 3);
    std::vector<uint8_t> version2 = map.lit;
    Kit_PutI32(version2, 4, 2);
    std::vector<uint8_t> bad_magic = map.lit;
    bad_magic[0] = 'X';
    struct Case {
        const char* name;
        const std::vector<uint8_t>* lit;
        bool expect_colour;
    } cases[] = {
        {"good", &map.lit, true},
        {"short", &short_lit, false},
        {"version2", &version2, false},
        {"magic", &bad_magic, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The side file is found by the map's name, so each case writes its own pair. A shared
        // name could also meet the record left by the previous case.
        std::string bsp = std::string("maps/lit_") + c.name + ".bsp";
        Write(bsp, map.bsp);
        Write(std::string("maps/lit_") + c.name + ".lit", *c.lit);
        ModelRecord* m = Mod_FindOrLoad(bsp.c_str(), 0);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(coloured(m), c.expect_colour);
        // Grey light must still be complete, three bytes for each sample of the lump, and not just
        // whatever was read before the side file was refused.
        if (!c.expect_colour) {
            EXPECT_EQ(m->lightdata_size, 3 * LumpLength(map.bsp, L_LIGHTING));
        }
        for (int i = 0; i < m->numsurfaces; i++) {
            const BrushSurface& s = m->surfaces[i];
            // A face without light has no samples pointer. For the others only the start is
            // checked to lie in the light data, not the end of their samples.
            if (s.samples) {
                EXPECT_GE(s.samples, m->lightdata);
                EXPECT_LT(s.samples, m->lightdata + m->lightdata_size);
            }
        }
    }
}

TEST_F(BrushLoad, AnimatedTexturesFormChainsAndAMissingFrameIsRefused)
{
    MapDescription desc = MapC_BoxRoom();
    // A digit after the plus puts a texture in the main chain, a letter in the alternate one: here
    // two main frames and one alternate.
    const char* names[] = {"+0slime", "+1slime", "+aslime"};
    for (int i = 0; i < 3; i++) {
        MapBox box;
        // The boxes cover x from -100 to -80, -60 to -40 and -20 to 0. The gaps keep them from
        // touching, so each texture keeps faces of its own.
        box.mins[0] = -100 + 40 * i;
        box.mins[1] = -20;
        box.mins[2] = 0;
        box.maxs[0] = -80 + 40 * i;
        box.maxs[1] = 20;
        box.maxs[2] = 20;
        box.texture = names[i];
        desc.boxes.push_back(box);
    }
    Write("maps/anim.bsp", Compile(desc).bsp);
    ModelRecord* m = Mod_FindOrLoad("maps/anim.bsp", 0);
    ASSERT_NE(m, nullptr);
    auto find = [&](const char* name) -> BrushTexture* {
        // The texture table can hold null entries, so each is tested before its name is read.
        for (int i = 0; i < m->numtextures; i++)
            if (m->textures[i] && !strcmp(m->textures[i]->name, name))
                return m->textures[i];
        return nullptr;
    };
    BrushTexture* f0 = find("+0slime");
    BrushTexture* f1 = find("+1slime");
    BrushTexture* alt = find("+aslime");
    ASSERT_TRUE(f0 && f1 && alt);
    EXPECT_EQ(f0->anim_next, f1);
    EXPECT_EQ(f1->anim_next, f0);
    // Each frame lasts two ticks, so two frames give a total of 4, and frame 1 holds from tick 2
    // up to 4.
    EXPECT_EQ(f0->anim_total, 4);
    EXPECT_EQ(f1->anim_min, 2);
    EXPECT_EQ(f1->anim_max, 4);
    EXPECT_EQ(f0->alternate_anims, alt);
    // A chain of one frame points to itself, so following anim_next never meets a null. The
    // alternate links go both ways, each to the other chain's first frame.
    EXPECT_EQ(alt->anim_next, alt);
    EXPECT_EQ(alt->alternate_anims, f0);

    MapDescription lone = MapC_BoxRoom();
    // Frame 2 with no frames 0 and 1 cannot form a chain.
    lone.boxes[0].texture = "+2lava";
    Write("maps/lone.bsp", Compile(lone).bsp);
    EXPECT_THROW(Mod_FindOrLoad("maps/lone.bsp", 0), HostAbort);
    EXPECT_EQ(Mod_FindEntry("maps/lone.bsp")->needload, 1) << "a refused map stays unloaded";
}

TEST_F(BrushLoad, FaceKindsComeFromTheirTextureNames)
{
    MapDescription pool = MapC_WaterPool();
    MapDescription sky = MapC_SkyCeiling();
    for (MapBox& box : sky.boxes)
        if (box.contents == MAPC_SKY)
            box.texture = "SKY4";  // names are lowered when loaded
    int liquid = 0, skies = 0, underwater = 0;
    for (const MapDescription* desc : {&pool, &sky}) {
        MapCompiled map = Compile(*desc);
        // Liquids hold no extent limit of their own: the mapping flags are cleared here.
        int32_t texinfo = LumpOffset(map.bsp, L_TEXINFO);
        // Texinfo records are 40 bytes long with the flags in the last four, at byte 36.
        for (int32_t i = 0; i < LumpLength(map.bsp, L_TEXINFO) / 40; i++)
            Kit_PutI32(map.bsp, size_t(texinfo + 40 * i + 36), 0);
        std::string name = desc == &pool ? "maps/pool.bsp" : "maps/sky.bsp";
        Write(name, map.bsp);
        ModelRecord* m = Mod_FindOrLoad(name.c_str(), 0);
        ASSERT_NE(m, nullptr);
        for (int i = 0; i < m->numsurfaces; i++) {
            const BrushSurface& s = m->surfaces[i];
            if (s.flags & SURF_DRAWTURB) {
                liquid++;
                EXPECT_EQ(s.flags & SURF_DRAWTILED, SURF_DRAWTILED);
                // Liquid faces get fixed extents in place of ones computed from their vertices:
                // 16384 wide, starting at -8192, and so centred on zero.
                EXPECT_EQ(s.extents[0], 16384);
                EXPECT_EQ(s.texturemins[1], -8192);
            }
            if (s.flags & SURF_DRAWSKY) {
                skies++;
                EXPECT_STREQ(s.texinfo->texture->name, "sky4");
            }
            // The comparison adds 0 or 1 per face, counted over both maps. The totals are checked
            // after the loop, since neither map alone has to show every kind.
            underwater += (s.flags & SURF_UNDERWATER) != 0;
        }
        if (desc == &pool) {
            EXPECT_EQ(Mod_PointInLeaf({0, 0, -64}, m)->contents, CONTENTS_WATER);
        }
    }
    EXPECT_GT(liquid, 0);
    EXPECT_GT(skies, 0);
    EXPECT_GT(underwater, 0);
}

// Traces and drawing walk the trees recursively: a chain of nodes far deeper than any real
// map's tree is refused rather than left to exhaust the stack.
TEST_F(BrushLoad, ATreeDeeperThanAnyRealMapIsRefused)
{
    MapCompiled map = Compile(MapC_RoomGrid(12, 12));
    int32_t nodes = LumpOffset(map.bsp, L_NODES);
    int32_t count = LumpLength(map.bsp, L_NODES) / 24;
    // The chain is as long as the node count, so the grid must supply enough nodes; a smaller grid
    // could leave a tree that is merely deep and still accepted.
    ASSERT_GT(count, 2100);
    // Node i gets node i + 1 as front child, and the last gets -1, which is leaf 0; each back
    // child is leaf 0 too. Links only lead forward and stay in range, so neither a loop nor a bad
    // index can cause the refusal, only the depth.
    for (int32_t i = 0; i < count; i++) {
        PutI16(map.bsp, size_t(nodes + 24 * i + 4), int16_t(i + 1 < count ? i + 1 : -1));
        PutI16(map.bsp, size_t(nodes + 24 * i + 6), -1);
    }
    Write("maps/deep.bsp", map.bsp);
    EXPECT_THROW(Mod_FindOrLoad("maps/deep.bsp", 0), HostAbort);
}

TEST_F(BrushLoad, AnUnknownVersionIsMarkedAndNotLoaded)
{
    std::vector<uint8_t> bsp = Compile(MapC_BoxRoom()).bsp;
    // Unlike a broken map, an unknown version does not throw: the call returns the record with
    // numvertexes at -1 as the mark, and callers have to look for it.
    Kit_PutI32(bsp, 0, 28);
    Write("maps/old.bsp", bsp);
    ModelRecord* m = Mod_FindOrLoad("maps/old.bsp", 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->numvertexes, -1);
    EXPECT_EQ(m->nodes, nullptr);
}

TEST_F(BrushLoad, EntityTextWithoutItsZeroIsTerminated)
{
    std::vector<uint8_t> bsp = Compile(MapC_BoxRoom()).bsp;
    int32_t offset = LumpOffset(bsp, L_ENTITIES);
    int32_t length = LumpLength(bsp, L_ENTITIES);
    // Drop the zero and put a letter after the lump: the text must end at the lump's end.
    while (length > 0 && bsp[size_t(offset + length - 1)] == 0)
        length--;
    // The directory now gives the length without the zero, and the letter takes the place of the
    // byte after it. A loader that relied on the file's own terminator would run on into the
    // letter, and strlen would exceed length.
    Kit_PutI32(bsp, 8 + 8 * L_ENTITIES, length);
    bsp[size_t(offset + length)] = 'X';
    Write("maps/ents.bsp", bsp);
    ModelRecord* m = Mod_FindOrLoad("maps/ents.bsp", 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(strlen(m->entities), size_t(length));
}

// One broken field each; every one ends the load with a recoverable error and touches no
// memory outside the file (the sanitizers watch).
TEST_F(BrushLoad, BrokenMapsAreRefusedCleanly)
{
    // Offsets are taken from the good map and hold for each copy, since the patches change values
    // in place. The one that shortens the file uses no offset.
    const std::vector<uint8_t> good = Compile(MapC_DoorRooms()).bsp;
    auto at = [&](int lump, int record_size, int index, int field) {
        return size_t(LumpOffset(good, lump)) + size_t(record_size * index + field);
    };
    // Some values pass a simple range check. INT32_MIN has no positive counterpart, which matters
    // because a negative surface edge means edge -n reversed. Light starting on the last byte
    // begins inside the lump but runs out of it. In "node loop" node 1 gets node 0 as a child: a
    // valid index, yet a walk would never end.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> patch;
    } cases[] = {
        {"header cut short", [](auto& b) { b.resize(60); }},
        {"lump beyond the file", [&](auto& b) { Kit_PutI32(b, 8 + 8 * L_FACES, int32_t(b.size())); }},
        {"negative lump offset", [&](auto& b) { Kit_PutI32(b, 4 + 8 * L_NODES, -8); }},
        {"plane lump size", [&](auto& b) { Kit_PutI32(b, 8 + 8 * L_PLANES, LumpLength(good, L_PLANES) - 1); }},
        {"edge vertex", [&](auto& b) { PutI16(b, at(L_EDGES, 4, 1, 0), int16_t(30000)); }},
        {"surface edge", [&](auto& b) { Kit_PutI32(b, at(L_SURFEDGES, 4, 0, 0), 1 << 30); }},
        {"surface edge minimum", [&](auto& b) { Kit_PutI32(b, at(L_SURFEDGES, 4, 0, 0), INT32_MIN); }},
        {"face plane", [&](auto& b) { PutI16(b, at(L_FACES, 20, 0, 0), int16_t(-1)); }},
        {"face edge range", [&](auto& b) { Kit_PutI32(b, at(L_FACES, 20, 0, 4), 1 << 28); }},
        {"face edge count", [&](auto& b) { PutI16(b, at(L_FACES, 20, 0, 8), 0); }},
        {"face texinfo", [&](auto& b) { PutI16(b, at(L_FACES, 20, 0, 10), int16_t(30000)); }},
        {"face light offset", [&](auto& b) { Kit_PutI32(b, at(L_FACES, 20, 0, 16), 1 << 29); }},
        {"face light at the end", [&](auto& b) { Kit_PutI32(b, at(L_FACES, 20, 0, 16), LumpLength(good, L_LIGHTING) - 1); }},
        {"texinfo texture", [&](auto& b) { Kit_PutI32(b, at(L_TEXINFO, 40, 0, 32), 9999); }},
        {"mark surface", [&](auto& b) { PutI16(b, at(L_MARKSURFACES, 2, 0, 0), int16_t(-1)); }},
        {"leaf contents", [&](auto& b) { Kit_PutI32(b, at(L_LEAFS, 28, 1, 0), 0); }},
        {"leaf visibility", [&](auto& b) { Kit_PutI32(b, at(L_LEAFS, 28, 1, 4), LumpLength(good, L_VISIBILITY)); }},
        {"leaf mark surfaces", [&](auto& b) { PutI16(b, at(L_LEAFS, 28, 1, 22), int16_t(-1)); }},
        {"node plane", [&](auto& b) { Kit_PutI32(b, at(L_NODES, 24, 0, 0), 1 << 20); }},
        {"node child", [&](auto& b) { PutI16(b, at(L_NODES, 24, 0, 4), int16_t(32000)); }},
        {"node leaf", [&](auto& b) { PutI16(b, at(L_NODES, 24, 0, 4), int16_t(-32000)); }},
        {"node loop", [&](auto& b) { PutI16(b, at(L_NODES, 24, 1, 6), 0); }},
        {"node face range", [&](auto& b) { PutI16(b, at(L_NODES, 24, 0, 22), int16_t(-1)); }},
        {"clip node plane", [&](auto& b) { Kit_PutI32(b, at(L_CLIPNODES, 8, 0, 0), -5); }},
        {"clip node child", [&](auto& b) { PutI16(b, at(L_CLIPNODES, 8, 0, 4), int16_t(32000)); }},
        {"clip node loop", [&](auto& b) { PutI16(b, at(L_CLIPNODES, 8, 1, 6), 0); }},
        {"model head node", [&](auto& b) { Kit_PutI32(b, at(L_MODELS, 64, 0, 36), 1 << 20); }},
        {"model clip head", [&](auto& b) { Kit_PutI32(b, at(L_MODELS, 64, 1, 40), 1 << 20); }},
        {"model leaf count", [&](auto& b) { Kit_PutI32(b, at(L_MODELS, 64, 0, 52), 1 << 20); }},
        {"model face range", [&](auto& b) { Kit_PutI32(b, at(L_MODELS, 64, 1, 60), 1 << 20); }},
        {"no models", [&](auto& b) { Kit_PutI32(b, 8 + 8 * L_MODELS, 0); }},
        {"texture count", [&](auto& b) { Kit_PutI32(b, at(L_TEXTURES, 4, 0, 0), 1 << 28); }},
        {"texture offset", [&](auto& b) { Kit_PutI32(b, at(L_TEXTURES, 4, 1, 0), LumpLength(good, L_TEXTURES) - 8); }},
        {"texture size", [&](auto& b) {
             // The texture lump starts with its count, followed by offsets from the lump's start,
             // so index 1 is the first texture's offset. In the record the name takes 16 bytes,
             // then come width at 16, height at 20 and the first pixel offset at 24.
             size_t mip = size_t(LumpOffset(good, L_TEXTURES) + Kit_GetI32(good, at(L_TEXTURES, 4, 1, 0)));
             // 0xFFFFFFF0 is a multiple of 16, so an alignment check alone lets it through; the
             // size itself has to be refused.
             Kit_PutU32(b, mip + 16, 0xFFFFFFF0u);
         }},
        {"texture alignment", [&](auto& b) {
             size_t mip = size_t(LumpOffset(good, L_TEXTURES) + Kit_GetI32(good, at(L_TEXTURES, 4, 1, 0)));
             // 24 is a small size but not a multiple of 16.
             Kit_PutU32(b, mip + 20, 24);
         }},
        {"texture pixels", [&](auto& b) {
             size_t mip = size_t(LumpOffset(good, L_TEXTURES) + Kit_GetI32(good, at(L_TEXTURES, 4, 1, 0)));
             // Pixel offsets count from the texture record, which lies after the start of the
             // lump, so an offset equal to the lump's length always points past its end.
             Kit_PutU32(b, mip + 24, uint32_t(LumpLength(good, L_TEXTURES)));
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Patching a fresh copy keeps the faults apart: each load meets exactly one.
        std::vector<uint8_t> bsp = good;
        c.patch(bsp);
        std::string name = "maps/bad" + std::to_string(n++) + ".bsp";
        Write(name, bsp);
        EXPECT_THROW(Mod_FindOrLoad(name.c_str(), 0), HostAbort);
        // The entry made for the refused name must still be marked as not loaded, so that a
        // half-built model is not taken for a usable one.
        EXPECT_EQ(Mod_FindEntry(name.c_str())->needload, 1);
    }
    // Loading the unpatched bytes last shows that the refusals came from the patches, and that the
    // loader still works after a long run of aborted loads.
    Write("maps/good.bsp", good);
    EXPECT_NE(Mod_FindOrLoad("maps/good.bsp", 0), nullptr) << "the unpatched map loads";
}

}  // namespace
