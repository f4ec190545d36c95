// The map compiler writes maps the engine's loader takes: every lump and index in range, the
// point and clip hulls agree with the boxes they came from, light samples have the size the
// renderer works out, and visibility separates walled rooms but not rooms with a doorway.
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// --- a small reader of the written file, checking as it goes --------------------------------

struct Lump {
    // A lump is a byte range of the file, counted from the file's start. ReadMap checks that the
    // range lies inside the file before it reads the table behind it.
    int32_t offset, length;
};
// CheckStructure holds planes to the three axes, with type naming the axis and the normal 1 along
// it. That is why the walks in this test subtract dist from one coordinate and do no dot product.
struct Plane {
    float normal[3], dist;
    int32_t type;
};
// A child of 0 or more is another node; a negative child is a leaf, numbered -1 - child. So -1 is
// leaf 0 and -4 is leaf 3.
struct Node {
    int32_t plane;
    int16_t child[2];
    uint16_t firstface, numfaces;
};
// Unlike a Node's, a negative child here is no leaf number but the contents value itself, so a
// clip hull needs no leafs.
struct ClipNode {
    int32_t plane;
    int16_t child[2];
};
// firstmark and nummarks pick a run of Map::marks, whose entries are face numbers. visofs is a
// byte offset into the visibility lump, or negative when the leaf has no row there.
struct Leaf {
    int32_t contents, visofs;
    uint16_t firstmark, nummarks;
    uint8_t ambient[4];
};
// The outline is a run of surfedges from firstedge on. styles lists the light styles that have a
// lightmap, with 255 for an unused slot. lightofs counts bytes, not samples, into the light lump,
// and is negative for a face with no samples.
struct Face {
    int16_t plane, side;
    int32_t firstedge;
    int16_t numedges, texinfo;
    uint8_t styles[4];
    int32_t lightofs;
};
// Row j of vecs turns a point into texture coordinate j: the dot product with the first three
// numbers plus the fourth. Bit 0 of flags marks surfaces such as sky and liquids that carry no
// light samples.
struct TexInfo {
    float vecs[2][4];
    int32_t miptex, flags;
};
// Model 0 is the world; the others come from entities with brushes, in entity order. headnode[0]
// indexes the nodes and headnode[1] to [3] the clip nodes, where a negative head means the hull
// has one contents value throughout.
struct Model {
    float mins[3], maxs[3];
    int32_t headnode[4], visleafs, firstface, numfaces;
};
// The offsets count from the start of this texture's own 40-byte header, not from the lump. A
// first offset of 0 means the pixels are not stored in the map.
struct MipTex {
    std::string name;
    uint32_t width, height, offsets[4];
};

// Holds copies of the tables, so it stays usable after the file's bytes are gone. light is kept as
// raw bytes: one byte a sample in version 29, three in version 30.
struct Map {
    int32_t version = 0;
    Lump lumps[15];
    std::vector<Plane> planes;
    std::vector<Node> nodes;
    std::vector<ClipNode> clipnodes;
    std::vector<Leaf> leafs;
    std::vector<Face> faces;
    std::vector<TexInfo> texinfo;
    std::vector<Model> models;
    std::vector<uint16_t> marks;
    std::vector<int32_t> surfedges;
    std::vector<std::array<uint16_t, 2>> edges;
    std::vector<std::array<float, 3>> vertexes;
    std::vector<MipTex> textures;
    std::vector<uint8_t> light, vis;
    std::string entities;
};

// Reads the map, failing the test on anything out of range.
void ReadMap(const std::vector<uint8_t>& bytes, Map& m)
{
    // The function returns nothing and fills m because a fatal gtest assertion can be used only in
    // a function returning void. Such an assertion leaves this function at once, before a bad
    // offset is used to read.
    KitReader r(bytes);
    m.version = r.i32();
    for (Lump& l : m.lumps) {
        l.offset = r.i32();
        l.length = r.i32();
        // The header is the version and 15 pairs of 32-bit numbers, 4 + 15 * 8 = 124 bytes, so no
        // lump may begin before that.
        ASSERT_GE(l.offset, 124);
        ASSERT_GE(l.length, 0);
        // Both numbers are known not to be negative here. Widening them before the addition keeps
        // two large values from overflowing a 32-bit int and slipping under the limit.
        ASSERT_LE(size_t(l.offset) + size_t(l.length), bytes.size());
    }
    // Checks that the lump is a whole number of records, moves r to its start and returns the
    // record count. Each loop below calls it once, in its initialiser, and then reads on from
    // there, so a loop body must consume exactly the size given: for a plane, four floats and an
    // int, 20 bytes.
    auto records = [&](int lump, int size) {
        EXPECT_EQ(m.lumps[lump].length % size, 0) << "lump " << lump;
        r.seek(size_t(m.lumps[lump].offset));
        return m.lumps[lump].length / size;
    };
    for (int n = records(1, 20); n > 0; n--) {
        Plane p;
        for (float& f : p.normal)
            f = r.f32();
        p.dist = r.f32();
        p.type = r.i32();
        m.planes.push_back(p);
    }
    // A braced list is evaluated from left to right, so x, y and z are read in file order.
    // Ordinary function arguments would give no such promise.
    for (int n = records(3, 12); n > 0; n--)
        m.vertexes.push_back({r.f32(), r.f32(), r.f32()});
    for (int n = records(5, 24); n > 0; n--) {
        Node d;
        d.plane = r.i32();
        d.child[0] = r.i16();
        d.child[1] = r.i16();
        // These 12 bytes are not used by the tests but must be consumed: 4 + 2 + 2 + 12 + 2 + 2
        // makes the 24 bytes of the record, and without the step the next fields and nodes would
        // be read from the wrong place.
        r.raw(12);
        d.firstface = r.u16();
        d.numfaces = r.u16();
        m.nodes.push_back(d);
    }
    for (int n = records(6, 40); n > 0; n--) {
        TexInfo t;
        for (auto& v : t.vecs)
            for (float& f : v)
                f = r.f32();
        t.miptex = r.i32();
        t.flags = r.i32();
        m.texinfo.push_back(t);
    }
    for (int n = records(7, 20); n > 0; n--) {
        Face f;
        f.plane = r.i16();
        f.side = r.i16();
        f.firstedge = r.i32();
        f.numedges = r.i16();
        f.texinfo = r.i16();
        for (uint8_t& s : f.styles)
            s = r.u8();
        f.lightofs = r.i32();
        m.faces.push_back(f);
    }
    for (int n = records(9, 8); n > 0; n--) {
        ClipNode c;
        c.plane = r.i32();
        c.child[0] = r.i16();
        c.child[1] = r.i16();
        m.clipnodes.push_back(c);
    }
    // The record adds up to 4 + 4 + 12 + 2 + 2 + 4 = 28 bytes, with the 12 in the middle read and
    // dropped.
    for (int n = records(10, 28); n > 0; n--) {
        Leaf l;
        l.contents = r.i32();
        l.visofs = r.i32();
        r.raw(12);
        l.firstmark = r.u16();
        l.nummarks = r.u16();
        for (uint8_t& a : l.ambient)
            a = r.u8();
        m.leafs.push_back(l);
    }
    for (int n = records(11, 2); n > 0; n--)
        m.marks.push_back(r.u16());
    for (int n = records(12, 4); n > 0; n--)
        m.edges.push_back({r.u16(), r.u16()});
    for (int n = records(13, 4); n > 0; n--)
        m.surfedges.push_back(r.i32());
    // The record is 24 bytes of bounds, 12 dropped, 16 of head nodes and 12 of counts, 64 in all.
    for (int n = records(14, 64); n > 0; n--) {
        Model d;
        for (float& f : d.mins)
            f = r.f32();
        for (float& f : d.maxs)
            f = r.f32();
        r.raw(12);
        for (int32_t& h : d.headnode)
            h = r.i32();
        d.visleafs = r.i32();
        d.firstface = r.i32();
        d.numfaces = r.i32();
        m.models.push_back(d);
    }
    // Light and visibility have no fixed record, so they are copied as bytes. The range checks at
    // the top make these iterators valid.
    m.light = std::vector<uint8_t>(bytes.begin() + m.lumps[8].offset,
                                   bytes.begin() + m.lumps[8].offset + m.lumps[8].length);
    m.vis = std::vector<uint8_t>(bytes.begin() + m.lumps[4].offset,
                                 bytes.begin() + m.lumps[4].offset + m.lumps[4].length);
    m.entities.assign(bytes.begin() + m.lumps[0].offset, bytes.begin() + m.lumps[0].offset + m.lumps[0].length);
    // Guards the back() and pop_back() below, which must not run on an empty string. The closing
    // zero byte is checked and then removed, so that m.entities holds just the text.
    ASSERT_FALSE(m.entities.empty());
    EXPECT_EQ(m.entities.back(), '\0');
    m.entities.pop_back();

    // Textures: a count, offsets from the lump's start, 40-byte headers inside the lump.
    const Lump& tl = m.lumps[2];
    ASSERT_GE(tl.length, 4);
    // This second reader sees the texture lump alone, so the directory's offsets can be used for
    // seeking as they stand.
    KitReader t(bytes.data() + tl.offset, size_t(tl.length));
    int32_t count = t.i32();
    ASSERT_GE(count, 0);
    // The directory is the count and one 4-byte offset per texture: three textures need 16 bytes
    // before any header.
    ASSERT_LE(size_t(count) * 4 + 4, size_t(tl.length));
    for (int32_t i = 0; i < count; i++) {
        t.seek(4 + 4 * size_t(i));
        int32_t offset = t.i32();
        ASSERT_GE(offset, 0);
        // A header is a 16-byte name, two sizes and four offsets, 16 + 8 + 16 = 40 bytes, and must
        // fit whole before it is read.
        ASSERT_LE(size_t(offset) + 40, size_t(tl.length));
        t.seek(size_t(offset));
        MipTex mt;
        mt.name = t.str(16);
        mt.width = t.u32();
        mt.height = t.u32();
        for (uint32_t& o : mt.offsets)
            o = t.u32();
        EXPECT_EQ(mt.width % 16, 0u);
        EXPECT_EQ(mt.height % 16, 0u);
        if (mt.offsets[0] != 0) {
            // The picture is stored at four sizes, each with a quarter of the pixels of the one
            // before: 1 + 1/4 + 1/16 + 1/64 = 85/64. For 64 by 64 that is 4096 * 85 / 64 = 5440
            // bytes. Sides that are multiples of 16 make the division exact.
            size_t end = size_t(offset) + mt.offsets[0] + size_t(mt.width) * mt.height * 85 / 64;
            // In version 30 a palette follows the pixels, a two-byte colour count and 256 colours
            // of three bytes, which brings the 5440 bytes above to 6210.
            if (m.version == 30)
                end += 2 + 768;
            EXPECT_LE(end, size_t(tl.length)) << mt.name;
        }
        m.textures.push_back(mt);
    }
    EXPECT_FALSE(r.bad);
    EXPECT_FALSE(t.bad);
}

// Every index a loader and a walk follow lies inside its table.
void CheckStructure(const Map& m)
{
    // The sizes are taken as int because child numbers are signed; compared with an unsigned size,
    // a negative child would turn into a huge number.
    const int nodes = int(m.nodes.size()), leafs = int(m.leafs.size()), faces = int(m.faces.size());
    ASSERT_FALSE(m.models.empty());
    ASSERT_FALSE(leafs == 0);
    // Leaf 0 is the shared solid leaf that child -1 leads to. It has no visibility row, and the
    // rows of other leafs hold no bit for it.
    EXPECT_EQ(m.leafs[0].contents, MAPC_SOLID);
    EXPECT_EQ(m.leafs[0].visofs, -1);
    for (const Plane& p : m.planes) {
        // The range of type is a fatal check because the next expectation uses type as an index.
        // The normal must be +1, never -1: the walks take child 0 for the side where the
        // coordinate is at or above dist.
        ASSERT_GE(p.type, 0);
        ASSERT_LE(p.type, 2);
        EXPECT_EQ(p.normal[p.type], 1.0f);
    }
    for (const Node& n : m.nodes) {
        ASSERT_GE(n.plane, 0);
        ASSERT_LT(n.plane, int(m.planes.size()));
        for (int16_t c : n.child) {
            if (c >= 0)
                EXPECT_LT(c, nodes);
            else
                EXPECT_LT(-1 - c, leafs);
        }
        EXPECT_LE(int(n.firstface) + n.numfaces, faces);
    }
    for (const ClipNode& c : m.clipnodes) {
        ASSERT_GE(c.plane, 0);
        ASSERT_LT(c.plane, int(m.planes.size()));
        // A clip hull tells just empty from solid, so no liquid or sky contents may turn up as a
        // child.
        for (int16_t child : c.child) {
            if (child >= 0)
                EXPECT_LT(child, int(m.clipnodes.size()));
            else
                EXPECT_TRUE(child == MAPC_EMPTY || child == MAPC_SOLID) << child;
        }
    }
    for (const Leaf& l : m.leafs) {
        EXPECT_LE(int(l.firstmark) + l.nummarks, int(m.marks.size()));
        EXPECT_LT(l.visofs, int(m.vis.size()) + 1);
    }
    for (uint16_t mark : m.marks)
        EXPECT_LT(mark, faces);
    for (const auto& e : m.edges) {
        EXPECT_LT(e[0], m.vertexes.size());
        EXPECT_LT(e[1], m.vertexes.size());
    }
    for (int32_t se : m.surfedges) {
        // The sign of a surface edge gives its direction, and 0 has no negative. Edge 0 therefore
        // must not be used by a face.
        EXPECT_NE(se, 0);
        EXPECT_LT(std::abs(se), int(m.edges.size()));
    }
    for (const TexInfo& t : m.texinfo) {
        EXPECT_GE(t.miptex, 0);
        EXPECT_LT(t.miptex, int(m.textures.size()));
    }
    for (const Face& f : m.faces) {
        EXPECT_GE(f.plane, 0);
        EXPECT_LT(f.plane, int(m.planes.size()));
        EXPECT_GE(f.texinfo, 0);
        EXPECT_LT(f.texinfo, int(m.texinfo.size()));
        EXPECT_GE(f.firstedge, 0);
        EXPECT_GE(f.numedges, 3);
        EXPECT_LE(size_t(f.firstedge) + size_t(f.numedges), m.surfedges.size());
    }
    for (const Model& d : m.models) {
        EXPECT_GE(d.headnode[0], 0);
        EXPECT_LT(d.headnode[0], nodes);
        // Only the upper bound is checked, since a negative head node is valid and stands for the
        // contents of the whole hull.
        for (int h = 1; h < 4; h++)
            EXPECT_LT(d.headnode[h], int(m.clipnodes.size()));
        EXPECT_GE(d.firstface, 0);
        EXPECT_LE(d.firstface + d.numfaces, faces);
    }
    // visleafs leaves out the solid leaf 0, hence the + 1. When there are submodels, one more leaf
    // is expected, however many there are: a world with 6 visible leafs and a door has 8.
    EXPECT_EQ(m.models[0].visleafs + 1 + (m.models.size() > 1 ? 1 : 0), leafs);
    EXPECT_EQ(m.models[0].headnode[0], 0) << "parent links start from node 0";

    // The engine walks a hull only between its head node and the last node of the table.
    for (const Model& d : m.models) {
        // Visits the nodes reachable from the head with a list instead of recursion. Finding a
        // node numbered below the head means that the model's tree reaches back into another
        // model's part of the table.
        std::vector<int> todo = {d.headnode[0]};
        while (!todo.empty()) {
            int n = todo.back();
            todo.pop_back();
            ASSERT_GE(n, d.headnode[0]);
            for (int16_t c : m.nodes[size_t(n)].child)
                if (c >= 0)
                    todo.push_back(c);
        }
        for (int h = 1; h < 4; h++) {
            // A negative head is a contents value, with no clip nodes to visit.
            if (d.headnode[h] < 0)
                continue;
            todo = {d.headnode[h]};
            while (!todo.empty()) {
                int n = todo.back();
                todo.pop_back();
                ASSERT_GE(n, d.headnode[h]) << "hull " << h;
                for (int16_t c : m.clipnodes[size_t(n)].child)
                    if (c >= 0)
                        todo.push_back(c);
            }
        }
    }
}

// The vertex a surface edge starts from: a negative edge runs backwards.
int FaceVertex(const Map& m, int32_t se)
{
    // For se = 7 this is the first vertex of edge 7, for se = -7 the second. Taking the start of
    // each surface edge in turn gives the outline's corners once each, so the end vertices need
    // not be read.
    return se >= 0 ? m.edges[size_t(se)][0] : m.edges[size_t(-se)][1];
}

// The light samples each face needs by the renderer's rules lie inside the light lump, no
// two faces share a sample, and every lightmap fits a 128-luxel block.
void CheckLightSamples(const Map& m)
{
    // owner has one slot per sample, not per byte, and holds the number of the face that claimed
    // it, or -1 while it is free.
    const int bytes_per_sample = m.version == 30 ? 3 : 1;
    std::vector<int> owner(m.light.size() / size_t(bytes_per_sample), -1);
    for (size_t fi = 0; fi < m.faces.size(); fi++) {
        const Face& f = m.faces[fi];
        const TexInfo& ti = m.texinfo[size_t(f.texinfo)];
        double mins[2] = {99999, 99999}, maxs[2] = {-99999, -99999};
        for (int k = 0; k < f.numedges; k++) {
            const auto& v = m.vertexes[size_t(FaceVertex(m, m.surfedges[size_t(f.firstedge + k)]))];
            for (int j = 0; j < 2; j++) {
                // The corner's texture coordinate j. The least and greatest of these over the
                // outline decide the size of the lightmap.
                double val = v[0] * ti.vecs[j][0] + v[1] * ti.vecs[j][1] + v[2] * ti.vecs[j][2] + ti.vecs[j][3];
                mins[j] = std::min(mins[j], val);
                maxs[j] = std::max(maxs[j], val);
            }
        }
        int extents[2];
        // The range is widened outwards to whole steps of 16. Coordinates from -8 to 120 give
        // floor(-0.5) = -1 and ceil(7.5) = 8, so the extent is 9 * 16 = 144.
        for (int j = 0; j < 2; j++)
            extents[j] = int((std::ceil(maxs[j] / 16) - std::floor(mins[j] / 16)) * 16);
        if (!(ti.flags & 1)) {
            EXPECT_LE(extents[0], 4095);
            EXPECT_LE(extents[1], 4095);
        }
        // A face without samples must say so in its styles as well, and it has nothing to claim in
        // the light lump.
        if (f.lightofs < 0) {
            EXPECT_EQ(f.styles[0], 255);
            continue;
        }
        EXPECT_EQ(ti.flags & 1, 0) << "sky and liquids carry no samples";
        // Samples sit on the corners of the 16-unit squares, so there is one more than there are
        // squares: an extent of 144 has 9 squares and 10 samples.
        int smax = (extents[0] >> 4) + 1, tmax = (extents[1] >> 4) + 1;
        EXPECT_LT(smax, 128);
        EXPECT_LT(tmax, 128);
        // lightofs counts bytes, so in version 30 it must fall on a multiple of three; otherwise
        // the division below would land inside another sample.
        ASSERT_EQ(f.lightofs % bytes_per_sample, 0);
        int first = f.lightofs / bytes_per_sample;
        ASSERT_LE(size_t(first) + size_t(smax * tmax), owner.size()) << "face " << fi;
        // The range covers the face's first lightmap. Maps for further styles come after it and
        // are measured in the styled-light test.
        for (int s = first; s < first + smax * tmax; s++) {
            EXPECT_EQ(owner[size_t(s)], -1) << "sample " << s << " of faces " << owner[size_t(s)] << " and " << fi;
            owner[size_t(s)] = int(fi);
        }
    }
}

// Uses a non-fatal expectation because a function that returns a value cannot hold a fatal one. A
// refused description is thus reported with the compiler's own reason.
MapCompiled Compile(const MapDescription& desc)
{
    MapCompiled out;
    std::string error;
    EXPECT_TRUE(MapC_Compile(desc, out, &error)) << error;
    return out;
}

// Contents by walking the point hull (drawing nodes) or a clip hull, as the engine does.
int HullContents(const Map& m, int model, int hull, const float p[3])
{
    // Works for axial planes, where the distance is a single coordinate less dist. A result of 0,
    // a point on the plane, counts as the front side, child 0.
    auto distance = [&](int plane) {
        const Plane& pl = m.planes[size_t(plane)];
        return p[pl.type] - pl.dist;
    };
    if (hull == 0) {
        int node = m.models[size_t(model)].headnode[0];
        // The step limit ends the walk even if damaged nodes form a circle, so that the test fails
        // instead of hanging.
        for (int steps = 0; steps < 100000; steps++) {
            const Node& n = m.nodes[size_t(node)];
            int child = n.child[distance(n.plane) >= 0 ? 0 : 1];
            if (child < 0)
                return m.leafs[size_t(-1 - child)].contents;
            node = child;
        }
        return 0;
    }
    int node = m.models[size_t(model)].headnode[hull];
    // If the head is already negative the loop does not run and the head itself is the answer.
    // Otherwise the walk ends at the first negative child, which is the contents.
    for (int steps = 0; node >= 0 && steps < 100000; steps++) {
        const ClipNode& c = m.clipnodes[size_t(node)];
        node = c.child[distance(c.plane) >= 0 ? 0 : 1];
    }
    return node;
}

// Unpacks the visibility row of a leaf, one bit per visible leaf with bit 0 for leaf 1. A byte
// other than zero stands for itself; a zero is followed by a count of zero bytes, so 5, 0, 3
// unpacks to 5, 0, 0, 0. A leaf without a row gets all bits set and sees everything.
std::vector<uint8_t> LeafRow(const Map& m, int leaf)
{
    // Rounds up to whole bytes: 10 visible leafs need 2.
    size_t row_bytes = (size_t(m.models[0].visleafs) + 7) / 8;
    std::vector<uint8_t> row(row_bytes, 0xff);
    if (leaf == 0 || m.leafs[size_t(leaf)].visofs < 0)
        return row;
    size_t in = size_t(m.leafs[size_t(leaf)].visofs), out = 0;
    while (out < row_bytes && in < m.vis.size()) {
        uint8_t b = m.vis[in++];
        if (b) {
            row[out++] = b;
            continue;
        }
        // A zero at the very end of the lump has no count after it and is taken as a run of none.
        // A run longer than the row is cut off at the row's end.
        int run = in < m.vis.size() ? m.vis[in++] : 0;
        for (; run > 0 && out < row_bytes; run--)
            row[out++] = 0;
    }
    return row;
}

// Goes down the world's drawing nodes and returns the leaf's number, where HullContents returns
// its contents. A point in solid gives 0.
int PointLeaf(const Map& m, const float p[3])
{
    int node = m.models[0].headnode[0];
    for (;;) {
        const Node& n = m.nodes[size_t(node)];
        const Plane& pl = m.planes[size_t(n.plane)];
        int child = n.child[p[pl.type] - pl.dist >= 0 ? 0 : 1];
        if (child < 0)
            return -1 - child;
        node = child;
    }
}

// Looks up the bit for the leaf of one point in the row of the other's. Leaf b has bit b - 1: for
// leaf 10 that is bit 9, so byte 1, bit 1. Both points have to lie outside solid, because leaf 0
// has no bit.
bool Sees(const Map& m, const float from[3], const float to[3])
{
    int a = PointLeaf(m, from), b = PointLeaf(m, to);
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    std::vector<uint8_t> row = LeafRow(m, a);
    return (row[size_t(b - 1) >> 3] >> ((b - 1) & 7)) & 1;
}

// make takes the map version. It is a std::function so that the room grid, which needs its size as
// well, can be wrapped in a lambda beside the plain functions.
struct Sample {
    const char* name;
    std::function<MapDescription(int)> make;
};

const Sample kSamples[] = {
    {"box room", MapC_BoxRoom},         {"doorway", MapC_DoorwayRooms},
    {"door", MapC_DoorRooms},           {"steps", MapC_Steps},
    {"ledge", MapC_Ledge},              {"water pool", MapC_WaterPool},
    {"sky ceiling", MapC_SkyCeiling},   {"walled rooms", MapC_WalledRooms},
    {"room grid", [](int v) { return MapC_RoomGrid(2, 2, v); }},
};

}  // namespace

TEST(MapCompile, ReadyMadeMapsAreWellFormedInBothVersions)
{
    // Each ready-made map is compiled for both versions. The trace names the map and version in a
    // failure reported from inside the shared checks, whose own lines would not tell.
    for (const Sample& s : kSamples)
        for (int version : {29, 30}) {
            SCOPED_TRACE(std::string(s.name) + " version " + std::to_string(version));
            MapDescription desc = s.make(version);
            MapCompiled out = Compile(desc);
            Map m;
            ReadMap(out.bsp, m);
            ASSERT_EQ(m.version, version);
            CheckStructure(m);
            CheckLightSamples(m);
            EXPECT_NE(m.entities.find("\"classname\" \"worldspawn\""), std::string::npos);
            EXPECT_NE(m.entities.find("\"classname\" \"info_player_start\""), std::string::npos);
            if (version == 29) {
                // Version 29 keeps one brightness byte per sample in the map and the colours in a
                // side file: a 4-byte mark, a 4-byte version, then three bytes per sample. A map
                // with 100 samples has a side file of 308 bytes.
                ASSERT_EQ(out.lit.size(), 8 + 3 * m.light.size());
                EXPECT_EQ(std::string(out.lit.begin(), out.lit.begin() + 4), "KLIT");
                EXPECT_EQ(Kit_GetI32(out.lit, 4), 1);
            } else {
                // Version 30 has the colours in the map itself, three bytes a sample, so no side
                // file is made.
                EXPECT_EQ(m.light.size() % 3, 0u);
                EXPECT_TRUE(out.lit.empty());
            }
        }
}

// Coordinates worth probing on one axis for a hull: half a unit each side of every plane the
// boxes of that hull have (boxes grown by the hull's box, and the map's bounds shrunk by it).
std::vector<float> ProbeCoordinates(const MapDescription& desc, int model, int hull, int axis)
{
    // Hull 0 is a point, so its box stays zero and the grown planes below coincide with the boxes'
    // own.
    int hmins[3] = {0, 0, 0}, hmaxs[3] = {0, 0, 0};
    if (hull > 0)
        MapC_HullBox(desc.version, hull, hmins, hmaxs);
    const std::vector<MapBox>* boxes = &desc.boxes;
    // Finds the boxes of a submodel by counting the entities that have brushes, the rule by which
    // models are numbered. With a player start first and a door second, model 1 is the door
    // although it is entity 1 and not 0 in the list.
    for (int k = 0, e = 0; model > 0 && e < int(desc.entities.size()); e++)
        if (!desc.entities[size_t(e)].brushes.empty() && ++k == model)
            boxes = &desc.entities[size_t(e)].brushes;
    std::vector<int> planes;
    int lo = (*boxes)[0].mins[axis], hi = (*boxes)[0].maxs[axis];
    for (const MapBox& b : *boxes) {
        // The hull's origin meets a box before the box's own face does, by the hull's reach on
        // that side. A wall starting at x 128 stops a hull reaching 16 units at 128 - 16 = 112; a
        // floor with its top at 0 holds one reaching 24 down at 0 + 24 = 24.
        planes.push_back(b.mins[axis] - hmaxs[axis]);
        planes.push_back(b.maxs[axis] - hmins[axis]);
        planes.push_back(b.mins[axis]);
        planes.push_back(b.maxs[axis]);
        lo = std::min(lo, b.mins[axis]);
        hi = std::max(hi, b.maxs[axis]);
    }
    // At the map's outer bounds the hull must stay inside, so the planes move inwards: bounds
    // starting at -144 with a hull minimum of -16 give -144 + 16 = -128.
    planes.push_back(lo - hmins[axis]);
    planes.push_back(hi - hmaxs[axis]);
    // unique drops equal neighbours only, so the list is sorted first. Duplicates matter because
    // the three axes are combined, and the number of probes grows with the product of the lists.
    std::sort(planes.begin(), planes.end());
    planes.erase(std::unique(planes.begin(), planes.end()), planes.end());
    std::vector<float> out;
    // The planes are whole numbers, so a probe half a unit off lies on none of them. The result
    // then never depends on which side a point exactly on a plane belongs to.
    for (int p : planes) {
        out.push_back(float(p) - 0.5f);
        out.push_back(float(p) + 0.5f);
    }
    // Two probes well outside the outermost planes cover the space beyond the map; the quarter
    // keeps them off whole numbers too.
    out.push_back(float(planes.front()) - 20.25f);
    out.push_back(float(planes.back()) + 20.25f);
    return out;
}

// Every hull of every model says what the boxes say, probed on both sides of every plane.
TEST(MapCompile, HullsMatchTheBoxesForEveryHullAndVersion)
{
    for (const Sample& s : kSamples)
        for (int version : {29, 30}) {
            SCOPED_TRACE(std::string(s.name) + " version " + std::to_string(version));
            MapDescription desc = s.make(version);
            MapCompiled out = Compile(desc);
            Map m;
            ReadMap(out.bsp, m);
            for (int model = 0; model < int(m.models.size()); model++) {
                for (int hull = 0; hull < 4; hull++) {
                    std::vector<float> xs = ProbeCoordinates(desc, model, hull, 0);
                    std::vector<float> ys = ProbeCoordinates(desc, model, hull, 1);
                    std::vector<float> zs = ProbeCoordinates(desc, model, hull, 2);
                    int mismatches = 0;
                    for (float x : xs)
                        for (float y : ys)
                            for (float z : zs) {
                                float p[3] = {x, y, z};
                                // The expected value is worked out from the boxes, without the
                                // compiled tree, so the two answers check each other.
                                int want = MapC_DescriptionContents(desc, model, hull, p);
                                int got = HullContents(m, model, hull, p);
                                // The counter goes up for each mismatch, but only the first three
                                // of a hull are printed, as one misplaced plane can spoil a great
                                // many probes. The total is checked after the loops.
                                if (want != got && mismatches++ < 3)
                                    ADD_FAILURE() << "model " << model << " hull " << hull << " at (" << x
                                                  << " " << y << " " << z << "): " << got << ", boxes say " << want;
                            }
                    EXPECT_EQ(mismatches, 0) << "model " << model << " hull " << hull;
                }
            }
        }
}

TEST(MapCompile, HullBoxesFollowTheVersion)
{
    struct Case {
        int version, hull, mins[3], maxs[3];
    } cases[] = {
        {29, 1, {-16, -16, -24}, {16, 16, 32}}, {29, 2, {-32, -32, -24}, {32, 32, 64}},
        {29, 3, {-16, -16, -24}, {16, 16, 32}}, {30, 1, {-16, -16, -36}, {16, 16, 36}},
        {30, 2, {-32, -32, -32}, {32, 32, 32}}, {30, 3, {-16, -16, -18}, {16, 16, 18}},
    };
    for (const Case& c : cases) {
        int mins[3], maxs[3];
        MapC_HullBox(c.version, c.hull, mins, maxs);
        for (int a = 0; a < 3; a++) {
            EXPECT_EQ(mins[a], c.mins[a]) << c.version << " hull " << c.hull;
            EXPECT_EQ(maxs[a], c.maxs[a]) << c.version << " hull " << c.hull;
        }
    }
    // A standing player at the start of a ready-made room is clear of the floor, in both
    // versions, and a point just below the floor is solid.
    for (int version : {29, 30}) {
        MapDescription desc = MapC_BoxRoom(version);
        Map m;
        // The compiled map is a temporary that lives until ReadMap returns. That is enough,
        // because m keeps copies.
        ReadMap(Compile(desc).bsp, m);
        int mins[3], maxs[3];
        MapC_HullBox(version, 1, mins, maxs);
        // Puts the hull's underside one unit above the floor at z 0: a minimum of -24 gives an
        // origin at z 25, and -36 gives 37. The sunk point is two units lower, with the underside
        // at -1.
        float start[3] = {0, 0, float(1 - mins[2])};
        float sunk[3] = {0, 0, float(-1 - mins[2])};
        EXPECT_EQ(HullContents(m, 0, 1, start), MAPC_EMPTY) << version;
        EXPECT_EQ(HullContents(m, 0, 1, sunk), MAPC_SOLID) << version;
    }
}

TEST(MapCompile, VisibilitySeparatesWalledRoomsButNotRoomsWithAnOpening)
{
    const float room_a[3] = {-136, 0, 64}, room_b[3] = {136, 0, 64};
    const float corner_a[3] = {-250, 120, 180}, corner_b[3] = {250, -120, 10};
    struct Case {
        const char* name;
        MapDescription (*make)(int);
        bool visible;
    } cases[] = {
        {"walled rooms", MapC_WalledRooms, false},
        {"doorway", MapC_DoorwayRooms, true},
        {"door submodel", MapC_DoorRooms, true},
    };
    // The door case counts as open because a submodel is not part of the world's tree, so a closed
    // door does not block visibility. Both directions are tested, as each leaf has a row of its
    // own.
    for (const Case& c : cases)
        for (int version : {29, 30}) {
            Map m;
            ReadMap(Compile(c.make(version)).bsp, m);
            EXPECT_EQ(Sees(m, room_a, room_b), c.visible) << c.name << " " << version;
            EXPECT_EQ(Sees(m, room_b, room_a), c.visible) << c.name << " " << version;
            EXPECT_EQ(Sees(m, corner_a, corner_b), c.visible) << c.name << " " << version;
            EXPECT_TRUE(Sees(m, room_a, corner_a)) << c.name << " " << version;
        }
}

TEST(MapCompile, LargeRoomGridCompilesInAFewSeconds)
{
    MapDescription desc = MapC_RoomGrid(24, 24);
    // Makes sure the grid is still large enough for the time limit below to mean something.
    EXPECT_GT(desc.boxes.size(), 3000u);
    // The steady clock cannot be set back or forward while the compiler runs, so the difference is
    // real elapsed time.
    auto start = std::chrono::steady_clock::now();
    MapCompiled out = Compile(desc);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);  // sanitised debug build; a release build is several times faster
    Map m;
    ReadMap(out.bsp, m);
    CheckStructure(m);
    // Rooms far apart do not see each other.
    const float first[3] = {80, 80, 64}, last[3] = {23 * 144 + 80, 23 * 144 + 80, 64};
    // The points lie in opposite corner rooms of the grid: 23 rooms of 144 units further along
    // both axes, 23 * 144 + 80 = 3392.
    EXPECT_FALSE(Sees(m, first, last));
    printf("grid: %d boxes, %d nodes, %d leafs, %d faces, %d clip nodes, %d visible pairs, %.2f s\n",
           int(desc.boxes.size()), out.stats.nodes, out.stats.leafs, out.stats.faces, out.stats.clipnodes,
           out.stats.visible_pairs, seconds);
}

TEST(MapCompile, RejectsDescriptionsTheFormatCannotHold)
{
    // spoil makes one change to a valid description, and reason is a piece of text the compiler's
    // error must contain. The long texture name has 16 characters, which would fill the 16-byte
    // name field and leave no room for a closing zero.
    struct Case {
        const char* name;
        std::function<void(MapDescription&)> spoil;
        const char* reason;
    } cases[] = {
        {"version 31", [](MapDescription& d) { d.version = 31; }, "version"},
        {"no boxes", [](MapDescription& d) { d.boxes.clear(); }, "no boxes"},
        {"flat box", [](MapDescription& d) { d.boxes[0].maxs[2] = d.boxes[0].mins[2]; }, "empty"},
        {"far box", [](MapDescription& d) { d.boxes[0].maxs[0] = 20000; }, "outside"},
        {"long texture name", [](MapDescription& d) { d.boxes[0].texture = "sixteen_letters_"; }, "texture name"},
        {"unknown contents", [](MapDescription& d) { d.boxes[0].contents = -7; }, "contents"},
        {"quote in a value", [](MapDescription& d) { d.worldspawn = {{"message", "say \"hi\""}}; }, "double quote"},
        {"worldspawn classname", [](MapDescription& d) { d.worldspawn = {{"classname", "x"}}; }, "classname"},
        {"wad in version 29", [](MapDescription& d) { d.wad = "kit.wad"; }, "WAD3"},
        {"brush entity with a model", [](MapDescription& d) {
             // The compiler itself writes the model key of an entity with brushes, so a
             // description that brings its own is refused.
             MapEntity e;
             e.keys = {{"classname", "func_wall"}, {"model", "*5"}};
             e.brushes.push_back(d.boxes[0]);
             d.entities.push_back(e);
         }, "model"},
        {"too big for the tables", [](MapDescription& d) { d = MapC_RoomGrid(48, 48); }, "too many"},
    };
    for (const Case& c : cases) {
        // A fresh valid room for each case, so that a refusal can come from that case's change
        // alone. A refused map must also leave no bytes in the output.
        MapDescription desc = MapC_BoxRoom();
        c.spoil(desc);
        MapCompiled out;
        std::string error;
        EXPECT_FALSE(MapC_Compile(desc, out, &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_TRUE(out.bsp.empty()) << c.name;
    }
}

// Follows face, texinfo and texture. The pointer is into m's own string, so it is good only while
// m lives and its textures are left alone.
const char* TextureOf(const Map& m, const Face& f)
{
    return m.textures[size_t(m.texinfo[size_t(f.texinfo)].miptex)].name.c_str();
}

TEST(MapCompile, LiquidSurfaceShowsOnBothSidesAndTheWaterLeafListsItsWalls)
{
    Map m;
    ReadMap(Compile(MapC_WaterPool()).bsp, m);
    int from_above = 0, from_below = 0;
    // A face with side 0 looks along the plane's normal, here upwards, and is the one seen from
    // above; side 1 is seen from below. Equal counts show that the surface is there from both
    // sides.
    for (const Face& f : m.faces) {
        const Plane& p = m.planes[size_t(f.plane)];
        if (std::string(TextureOf(m, f)) != "*water1")
            continue;
        EXPECT_EQ(p.type, 2);
        EXPECT_EQ(p.dist, 0.0f) << "the water shows only at its surface";
        EXPECT_EQ(m.texinfo[size_t(f.texinfo)].flags & 1, 1);
        (f.side ? from_below : from_above)++;
    }
    EXPECT_GT(from_above, 0);
    EXPECT_EQ(from_above, from_below);
    const float under[3] = {0, 0, -64};
    int leaf = PointLeaf(m, under);
    ASSERT_EQ(m.leafs[size_t(leaf)].contents, MAPC_WATER);
    int walls = 0, surface = 0;
    // Goes from the leaf through its run of marks to the faces. The leaf may list the pool's walls
    // and the underside of the surface, but not the upper side, which belongs to the space above.
    for (int k = 0; k < m.leafs[size_t(leaf)].nummarks; k++) {
        const Face& f = m.faces[m.marks[size_t(m.leafs[size_t(leaf)].firstmark + k)]];
        std::string name = TextureOf(m, f);
        if (name == "floor1")
            walls++;
        else if (name == "*water1" && f.side == 1)
            surface++;
        else
            ADD_FAILURE() << "the water leaf lists a face of " << name << " side " << f.side;
    }
    EXPECT_GE(walls, 5);  // four sides and the bottom
    EXPECT_GE(surface, 1);
    EXPECT_GT(m.leafs[size_t(leaf)].ambient[0], 0) << "water sounds under water";

    Map sky;
    ReadMap(Compile(MapC_SkyCeiling()).bsp, sky);
    const float under_sky[3] = {0, 0, 190};
    EXPECT_GT(sky.leafs[size_t(PointLeaf(sky, under_sky))].ambient[1], 0) << "wind under the sky";
}

TEST(MapCompile, SubmodelsAreNamedInTheEntityTextAndBoundedByTheirBrushes)
{
    Map m;
    ReadMap(Compile(MapC_DoorRooms()).bsp, m);
    ASSERT_EQ(m.models.size(), 2u);
    // The match covers the entity's keys in order: the description's own come first and the added
    // model key is last, where *1 means model 1.
    EXPECT_NE(m.entities.find("\"classname\" \"func_door\"\n\"angle\" \"-1\"\n\"speed\" \"100\"\n"
                              "\"wait\" \"3\"\n\"model\" \"*1\"\n}"),
              std::string::npos)
        << m.entities;
    const Model& door = m.models[1];
    const float mins[3] = {-8, -32, 0}, maxs[3] = {8, 32, 128};
    for (int a = 0; a < 3; a++) {
        EXPECT_EQ(door.mins[a], mins[a]);
        EXPECT_EQ(door.maxs[a], maxs[a]);
    }
    EXPECT_EQ(door.visleafs, 0);
    // Its faces cover the door's surface once.
    double area = 0;
    // Adds up the size of each face, measured as the rectangle around its corners on the two axes
    // other than its plane's. For a plane across z (axis 2) these are x and y. This equals the
    // face's area because the faces of a box are rectangles, even when split.
    for (int i = door.firstface; i < door.firstface + door.numfaces; i++) {
        const Face& f = m.faces[size_t(i)];
        EXPECT_STREQ(TextureOf(m, f), "door1");
        int axis = m.planes[size_t(f.plane)].type;
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (int k = 0; k < f.numedges; k++) {
            const auto& v = m.vertexes[size_t(FaceVertex(m, m.surfedges[size_t(f.firstedge + k)]))];
            for (int a = 0; a < 3; a++) {
                lo[a] = std::min(lo[a], v[a]);
                hi[a] = std::max(hi[a], v[a]);
            }
        }
        area += double(hi[(axis + 1) % 3] - lo[(axis + 1) % 3]) * (hi[(axis + 2) % 3] - lo[(axis + 2) % 3]);
    }
    // The two sides of each pair: 2 * (1024 + 2048 + 8192) = 22528. Comparing for equality is
    // sound because the sums are of whole numbers, which a double holds exactly.
    EXPECT_EQ(area, 2.0 * (16 * 64 + 16 * 128 + 64 * 128));
    // The world's faces do not include the door's, and the doorway stays open in the world.
    EXPECT_EQ(m.models[0].firstface + m.models[0].numfaces, door.firstface);
    const float in_doorway[3] = {0, 0, 64};
    // The same point is empty in the world's tree and solid in the door's, which shows that the
    // door was left out of the world.
    EXPECT_EQ(HullContents(m, 0, 0, in_doorway), MAPC_EMPTY);
    EXPECT_EQ(HullContents(m, 1, 0, in_doorway), MAPC_SOLID);
}

TEST(MapCompile, Version30TakesTexturesFromTheNamedWadWithoutPixels)
{
    MapDescription desc = MapC_BoxRoom(30);
    Map embedded;
    ReadMap(Compile(desc).bsp, embedded);
    // An offset of 40 puts the full-size picture directly behind the header.
    for (const MipTex& t : embedded.textures)
        EXPECT_EQ(t.offsets[0], 40u) << t.name;

    desc.wad = "kit.wad";
    Map named;
    ReadMap(Compile(desc).bsp, named);
    // Position 0 means the text starts with worldspawn and that the wad key comes straight after
    // the class name.
    EXPECT_EQ(named.entities.find("{\n\"classname\" \"worldspawn\"\n\"wad\" \"kit.wad\"\n"), 0u);
    ASSERT_EQ(named.textures.size(), embedded.textures.size());
    for (size_t i = 0; i < named.textures.size(); i++) {
        const MipTex& t = named.textures[i];
        EXPECT_EQ(t.name, embedded.textures[i].name);
        EXPECT_EQ(t.width, embedded.textures[i].width);
        // With the library named, the headers keep name and size but have no pixels, which zero in
        // all four offsets says.
        for (uint32_t o : t.offsets)
            EXPECT_EQ(o, 0u) << t.name;
    }
    EXPECT_LT(named.lumps[2].length, embedded.lumps[2].length);

    // The library holds each texture once, under its name.
    std::vector<uint8_t> wad = MapC_MakeTextureWad3(desc);
    // The library starts with a mark, an entry count and the place of its directory. Directory
    // entries are 32 bytes with the name at byte 16, so the name of entry 2 is at directory + 2 *
    // 32 + 16 = directory + 80.
    KitReader r(wad);
    EXPECT_EQ(r.str(4), "WAD3");
    int32_t count = r.i32(), directory = r.i32();
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; i++) {
        r.seek(size_t(directory) + 32 * size_t(i) + 16);
        names.push_back(r.str(16));
    }
    EXPECT_FALSE(r.bad);
    for (const MipTex& t : named.textures)
        EXPECT_EQ(std::count(names.begin(), names.end(), t.name), 1) << t.name;
}

TEST(MapCompile, PointLightColoursTheFacesItReaches)
{
    MapDescription desc = MapC_BoxRoom(30);
    // The ambient light is the floor under all three channels. With green and blue taken out of
    // the lamp, those two must stay at exactly 20 everywhere, and whatever exceeds 20 in red came
    // from the lamp.
    desc.ambient_light = 20;
    desc.lights[0].colour[1] = desc.lights[0].colour[2] = 0;  // red, 250 at (0 0 160)
    Map m;
    ReadMap(Compile(desc).bsp, m);
    int brightest = 0, far_red = 255;
    for (const Face& f : m.faces) {
        const Plane& p = m.planes[size_t(f.plane)];
        if (f.lightofs < 0)
            continue;
        // Samples of this face run to the next lit face or the end.
        size_t end = m.light.size();
        // The file does not store how many samples a face has, so the end is the smallest light
        // offset greater than this face's own.
        for (const Face& g : m.faces)
            if (g.lightofs > f.lightofs)
                end = std::min(end, size_t(g.lightofs));
        for (size_t s = size_t(f.lightofs); s < end; s += 3) {
            EXPECT_EQ(m.light[s + 1], 20);
            EXPECT_EQ(m.light[s + 2], 20);
            EXPECT_GE(m.light[s], 20);
            // The ceiling is at z 192 and the floor at z 0. For the ceiling the brightest sample
            // is kept, for the floor the darkest, so the two limits below test the near and far
            // ends of the lamp's reach.
            if (p.type == 2 && p.dist == 192)
                brightest = std::max(brightest, int(m.light[s]));
            if (p.type == 2 && p.dist == 0)
                far_red = std::min(far_red, int(m.light[s]));
        }
    }
    EXPECT_GE(brightest, 20 + 200);  // the ceiling 32 units above the light
    EXPECT_LT(far_red, 20 + 90);     // the floor corners lie beyond most of its reach

    // Version 29 keeps the brightest channel in the map and the colours in the side file,
    // sample for sample the same as version 30's light.
    desc.version = 29;
    MapCompiled k1 = Compile(desc);
    Map m29;
    ReadMap(k1.bsp, m29);
    // Red is never below green or blue here, so it is the brightest channel, and byte s of version
    // 29 must equal byte 3 * s of version 30. The side file is compared from byte 8, after its
    // header.
    ASSERT_EQ(m29.light.size() * 3, m.light.size());
    for (size_t s = 0; s < m29.light.size(); s++)
        ASSERT_EQ(m29.light[s], m.light[3 * s]);
    EXPECT_TRUE(std::equal(m.light.begin(), m.light.end(), k1.lit.begin() + 8));
}

// A light of its own style goes into a second lightmap of the faces it reaches, after the
// steady one, which stays exactly what it is without that light; faces out of its reach keep
// one map. The text form names the style after the colour.
TEST(MapCompile, StyledLightGetsALightmapOfItsOwnAfterTheSteadyOne)
{
    // Version 29 has one byte per sample, so the distances between light offsets below are counts
    // of luxels as well.
    MapDescription steady = MapC_BoxRoom(29);
    steady.ambient_light = 20;
    MapDescription styled = steady;
    MapLight flicker;
    flicker.origin[0] = 100;
    flicker.origin[2] = 40;
    flicker.intensity = 120;  // reaches the wall at x 128, not the one at x -128
    flicker.style = 5;
    styled.lights.push_back(flicker);

    Map plain, lit;
    ReadMap(Compile(steady).bsp, plain);
    ReadMap(Compile(styled).bsp, lit);
    CheckLightSamples(lit);
    // Lights do not change the geometry, so face i is the same face in both maps. The loop below
    // depends on this when it pairs them by index.
    ASSERT_EQ(plain.faces.size(), lit.faces.size());
    int two_maps = 0, brightest_styled = 0;
    for (size_t i = 0; i < lit.faces.size(); i++) {
        const Face& f = lit.faces[i];
        const Face& g = plain.faces[i];
        if (f.lightofs < 0)
            continue;
        const Plane& p = lit.planes[size_t(f.plane)];
        // Samples of the face: up to the next face's, or the end of the lump.
        size_t end = lit.light.size(), plain_end = plain.light.size();
        for (const Face& h : lit.faces)
            if (h.lightofs > f.lightofs)
                end = std::min(end, size_t(h.lightofs));
        for (const Face& h : plain.faces)
            if (h.lightofs > g.lightofs)
                plain_end = std::min(plain_end, size_t(h.lightofs));
        // The plain map has one lightmap per face, so the gap to the next offset is the face's
        // number of luxels. The styled map is measured against it.
        const size_t luxels = plain_end - size_t(g.lightofs);
        EXPECT_EQ(f.styles[0], 0);
        EXPECT_EQ(f.styles[2], 255);
        if (p.type == 0 && p.dist == -128) {
            EXPECT_EQ(f.styles[1], 255) << "out of the styled light's reach";
        }
        // 255 in the second slot means that the styled light added nothing, and the face must take
        // no more room than before.
        if (f.styles[1] == 255) {
            EXPECT_EQ(end - size_t(f.lightofs), luxels);
            continue;
        }
        ++two_maps;
        EXPECT_EQ(f.styles[1], 5);
        // A face of 81 luxels must now take 162 bytes: the first 81 the steady map, the next 81
        // the map for style 5.
        ASSERT_EQ(end - size_t(f.lightofs), 2 * luxels) << "two maps of the face's luxels";
        EXPECT_TRUE(std::equal(lit.light.begin() + f.lightofs, lit.light.begin() + f.lightofs + long(luxels),
                               plain.light.begin() + g.lightofs))
            << "the steady map is the map without the styled light";
        // The second map starts one whole map after lightofs, so the index skips the steady
        // samples.
        for (size_t k = 0; k < luxels; k++)
            brightest_styled = std::max(brightest_styled, int(lit.light[size_t(f.lightofs) + luxels + k]));
    }
    EXPECT_GT(two_maps, 0);
    EXPECT_GT(brightest_styled, 60) << "the wall 28 units from the styled light";

    MapDescription from_text;
    std::string error;
    ASSERT_TRUE(MapC_ParseText("box -16 -16 -16 16 16 0\nlight 0 0 8 100 255 255 255 9\n", from_text, &error)) << error;
    ASSERT_EQ(from_text.lights.size(), 1u);
    EXPECT_EQ(from_text.lights[0].style, 9);
    // Style 64 is out of range. The parser refuses it in text, and the compiler refuses it again
    // below in a description built in code, which never passes the parser.
    EXPECT_FALSE(MapC_ParseText("light 0 0 8 100 255 255 255 64\n", from_text, &error));
    styled.lights.back().style = 64;
    MapCompiled out;
    EXPECT_FALSE(MapC_Compile(styled, out, &error));
}

// A texture the description paints is embedded as painted; other names keep their generated
// pictures.
TEST(MapCompile, PaintedTexturesReplaceTheGeneratedOnes)
{
    KitPicture painted = Kit_SolidPicture(64, 64, 0);
    // The varied pattern of 4096 bytes makes a chance match elsewhere in the file practically
    // impossible, which a plain colour would not.
    for (int i = 0; i < 64 * 64; i++)
        painted.pixels[size_t(i)] = uint8_t((i * 7 + i / 64) % 223);
    MapDescription desc = MapC_BoxRoom(29);
    const std::vector<uint8_t> generated = Compile(desc).bsp;
    desc.pictures.push_back({"floor1", painted});
    const std::vector<uint8_t> bsp = Compile(desc).bsp;
    // Looks for the full-size picture as one unbroken run anywhere in the file, so it is found
    // only if the pixels were stored unchanged.
    auto holds = [&](const std::vector<uint8_t>& bytes) {
        return std::search(bytes.begin(), bytes.end(), painted.pixels.begin(), painted.pixels.end()) != bytes.end();
    };
    EXPECT_TRUE(holds(bsp));
    EXPECT_FALSE(holds(generated));
    EXPECT_EQ(bsp.size(), generated.size()) << "the same texture sizes, only the floor's pixels differ";
}

TEST(MapCompile, TextFormDescribesTheSameMap)
{
    const char* text =
        "# a room with a pool of lava\n"
        "version 29\n"
        "ambient 64\n"
        "box -144 -144 -16 144 144 0 floor1\n"
        "box -144 -144 192 144 144 208 ceil1 90\n"
        "box -144 -144 0 -128 144 192\n"
        "box 128 -144 0 144 144 192\n"
        "box -128 -144 0 128 -128 192\n"
        "box -128 128 0 128 144 192\n"
        "lava -32 -32 0 32 32 16\n"
        "light 0 0 160 300 255 128 0\n"
        "world \"message\" \"Lava room\"\n"
        "entity\n"
        "  classname info_player_start\n"
        "  \"origin\" \"0 -64 25\"\n"
        "end\n";
    MapDescription parsed;
    std::string error;
    ASSERT_TRUE(MapC_ParseText(text, parsed, &error)) << error;
    // Six box lines and the lava line, which becomes a box of its own with liquid contents and its
    // own texture. Boxes keep the order of the text, so lava is number 6 and the ceiling with its
    // light of 90 is number 1.
    ASSERT_EQ(parsed.boxes.size(), 7u);
    EXPECT_EQ(parsed.boxes[6].contents, MAPC_LAVA);
    EXPECT_EQ(parsed.boxes[6].texture, "*lava1");
    EXPECT_EQ(parsed.boxes[1].light, 90);
    ASSERT_EQ(parsed.lights.size(), 1u);
    EXPECT_EQ(parsed.lights[0].colour[1], 128);
    ASSERT_EQ(parsed.entities.size(), 1u);
    // Keys keep the order of the text, and the quotes hold a value with spaces together. The class
    // name on the line before needs no quotes.
    EXPECT_EQ(parsed.entities[0].keys[1].second, "0 -64 25");
    Map m;
    ReadMap(Compile(parsed).bsp, m);
    const float in_lava[3] = {0, 0, 8};
    EXPECT_EQ(HullContents(m, 0, 0, in_lava), MAPC_LAVA);
    EXPECT_NE(m.entities.find("\"message\" \"Lava room\""), std::string::npos);

    struct Bad {
        const char* text;
        const char* line;
    } bad[] = {
        {"box 0 0 0 1 1\n", "line 1"},
        {"version 29\nbox 0 0 0 1 1 x\n", "line 2"},
        {"\n\nwibble 3\n", "line 3"},
        {"world \"message\n", "line 1"},
        {"light 0 0 0 100 300 0 0\n", "line 1"},
        {"entity\n\"classname\" \"x\"\n", "line 3"},
        {"entity\nbrush 0 0 0 8 8\nend\n", "line 2"},
    };
    for (const Bad& b : bad) {
        MapDescription d;
        std::string why;
        EXPECT_FALSE(MapC_ParseText(b.text, d, &why)) << b.text;
        // rfind with position 0 tries the match at the start alone, so a result of 0 means that
        // the message starts with the line number.
        EXPECT_EQ(why.rfind(b.line, 0), 0u) << b.text << " -> " << why;
    }
}

// Odd but valid descriptions still give maps whose hulls say what the boxes say.
TEST(MapCompile, DegenerateDescriptionsStillCompile)
{
    struct Case {
        const char* name;
        std::vector<MapBox> boxes;
    } cases[] = {
        {"one solid box", {[] { MapBox b; b.maxs[0] = b.maxs[1] = b.maxs[2] = 64; return b; }()}},
        {"only water", {[] { MapBox b; b.maxs[0] = b.maxs[1] = b.maxs[2] = 64; b.contents = MAPC_WATER;
                             b.texture = "*water1"; return b; }()}},
        {"room smaller than the big hull", {}},
    };
    // Shrinks the room to an eighth in x and y and leaves its height. Walls at x -128 and 128 come
    // to -16 and 16, so the room is 32 wide, while hull 2 is 64 wide and fits nowhere in it.
    MapDescription small = MapC_BoxRoom();
    for (MapBox& b : small.boxes)
        for (int a = 0; a < 2; a++) {
            b.mins[a] = b.mins[a] / 8;
            b.maxs[a] = b.maxs[a] / 8;
        }
    cases[2].boxes = small.boxes;
    for (const Case& c : cases)
        for (int version : {29, 30}) {
            // The description has nothing but a version and boxes, so entities and lights are
            // shown not to be needed.
            MapDescription desc;
            desc.version = version;
            desc.boxes = c.boxes;
            Map m;
            ReadMap(Compile(desc).bsp, m);
            CheckStructure(m);
            for (int hull = 0; hull < 4; hull++)
                for (float x : ProbeCoordinates(desc, 0, hull, 0))
                    for (float z : ProbeCoordinates(desc, 0, hull, 2)) {
                        // y is held at 0.5, which limits the check to one slice of the map. The
                        // assertion is fatal, so the first wrong point ends the test.
                        float p[3] = {x, 0.5f, z};
                        ASSERT_EQ(HullContents(m, 0, hull, p), MapC_DescriptionContents(desc, 0, hull, p))
                            << c.name << " version " << version << " hull " << hull << " at " << x << " " << z;
                    }
        }
}

TEST(MapCompile, WriteMapPutsTheSideFileBesideTheMap)
{
    TempDir dir;
    MapDescription desc = MapC_BoxRoom(29);
    ASSERT_TRUE(MapC_WriteMap(desc, dir.file("maps/room.bsp"), true));
    // Compiles the description a second time and compares it byte for byte with the written files,
    // so the compiler has to give the same output for the same input.
    MapCompiled out = Compile(desc);
    EXPECT_EQ(Kit_ReadFile(dir.file("maps/room.bsp")), out.bsp);
    EXPECT_EQ(Kit_ReadFile(dir.file("maps/room.lit")), out.lit);

    // Version 30 carries its colours inside; an unwritable path or a bad map is refused.
    ASSERT_TRUE(MapC_WriteMap(MapC_BoxRoom(30), dir.file("maps/hl.bsp"), true));
    EXPECT_TRUE(Kit_ReadFile(dir.file("maps/hl.lit")).empty());
    // Version 28 is not supported. Besides the refusal, the test wants nothing readable left at
    // the map's path.
    desc.version = 28;
    EXPECT_FALSE(MapC_WriteMap(desc, dir.file("maps/bad.bsp")));
    EXPECT_TRUE(Kit_ReadFile(dir.file("maps/bad.bsp")).empty());
}
