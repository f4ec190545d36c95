// Map compiler, inside: kd-tree over boxes, faces between regions, sampled visibility.
// The visibility rays are the compiler's inner loop (millions of them for a large map), so
// this file is optimised even in debug builds, where the tests compile the benchmark maps.
#if defined(__GNUC__) && !defined(__clang__) && !defined(__OPTIMIZE__)
#pragma GCC optimize("O2")
#endif
#include "tools/kit/map_tree.h"

#include "tools/kit/mapc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// Where boxes of different contents overlap, the more opaque one holds the space.
int ContentsRank(int contents)
{
    switch (contents) {
    case MAPC_SOLID: return 5;
    case MAPC_SKY: return 4;
    case MAPC_LAVA: return 3;
    case MAPC_SLIME: return 2;
    case MAPC_WATER: return 1;
    default: return 0;
    }
}

struct Decided {
    int rank;
    int contents;
    int source;
};

struct TreeBuilder {
    MapBTree& tree;
    const std::vector<MapBBox>& boxes;

    int AddLeaf(int contents, int source, int parent, int depth, const int lo[3], const int hi[3])
    {
        MapBLeaf leaf;
        leaf.contents = contents;
        leaf.source = source;
        leaf.parent = parent;
        leaf.depth = depth;
        for (int a = 0; a < 3; a++) {
            leaf.mins[a] = lo[a];
            leaf.maxs[a] = hi[a];
        }
        tree.leafs.push_back(leaf);
        return -1 - int(tree.leafs.size() - 1);
    }

    int AddNode(int axis, int dist, int parent, int depth, const int lo[3], const int hi[3])
    {
        MapBNode node;
        node.axis = axis;
        node.dist = dist;
        node.child[0] = node.child[1] = 0;
        node.parent = parent;
        node.depth = depth;
        for (int a = 0; a < 3; a++) {
            node.mins[a] = lo[a];
            node.maxs[a] = hi[a];
        }
        tree.nodes.push_back(node);
        return int(tree.nodes.size() - 1);
    }

    // `live` holds the boxes that overlap the region and outrank what already covers it.
    int Build(const int lo[3], const int hi[3], const std::vector<int>& live, Decided best,
              int parent, int depth)
    {
        std::vector<int> inside;
        inside.reserve(live.size());
        for (int i : live) {
            const MapBBox& b = boxes[i];
            bool overlaps = true, covers = true;
            for (int a = 0; a < 3; a++) {
                if (b.mins[a] >= hi[a] || b.maxs[a] <= lo[a])
                    overlaps = false;
                if (b.mins[a] > lo[a] || b.maxs[a] < hi[a])
                    covers = false;
            }
            if (!overlaps)
                continue;
            int rank = ContentsRank(b.contents);
            if (covers) {
                if (rank > best.rank)
                    best = {rank, b.contents, b.source};
            } else {
                inside.push_back(i);
            }
        }
        std::vector<int> next;
        next.reserve(inside.size());
        for (int i : inside)
            if (ContentsRank(boxes[i].contents) > best.rank)
                next.push_back(i);
        if (next.empty())
            return AddLeaf(best.contents, best.source, parent, depth, lo, hi);

        // Split the longest axis that has a box face inside the region, at the median face.
        int axis = -1;
        std::vector<int> candidates;
        int order[3] = {0, 1, 2};
        std::sort(order, order + 3, [&](int x, int y) {
            return (hi[x] - lo[x]) > (hi[y] - lo[y]) || ((hi[x] - lo[x]) == (hi[y] - lo[y]) && x < y);
        });
        for (int k = 0; k < 3 && axis < 0; k++) {
            int a = order[k];
            candidates.clear();
            for (int i : next) {
                const MapBBox& b = boxes[i];
                if (b.mins[a] > lo[a] && b.mins[a] < hi[a])
                    candidates.push_back(b.mins[a]);
                if (b.maxs[a] > lo[a] && b.maxs[a] < hi[a])
                    candidates.push_back(b.maxs[a]);
            }
            if (!candidates.empty())
                axis = a;
        }
        // Every overlapping box that does not cover the region has a face inside it.
        if (axis < 0)
            return AddLeaf(best.contents, best.source, parent, depth, lo, hi);
        size_t middle = candidates.size() / 2;
        std::nth_element(candidates.begin(), candidates.begin() + middle, candidates.end());
        int dist = candidates[middle];

        int node = AddNode(axis, dist, parent, depth, lo, hi);
        int front_lo[3] = {lo[0], lo[1], lo[2]};
        int back_hi[3] = {hi[0], hi[1], hi[2]};
        front_lo[axis] = dist;
        back_hi[axis] = dist;
        int front = Build(front_lo, hi, next, best, node, depth + 1);
        tree.nodes[node].child[0] = front;
        int back = Build(lo, back_hi, next, best, node, depth + 1);
        tree.nodes[node].child[1] = back;
        return node;
    }
};

void RefParentDepth(const MapBTree& tree, int ref, int& parent, int& depth)
{
    if (ref >= 0) {
        parent = tree.nodes[ref].parent;
        depth = tree.nodes[ref].depth;
    } else {
        parent = tree.leafs[-1 - ref].parent;
        depth = tree.leafs[-1 - ref].depth;
    }
}

// The lowest node holding both leafs: for two leafs that touch across a plane, the node that
// splits on that plane.
int CommonNode(const MapBTree& tree, int leaf_a, int leaf_b)
{
    int pa, da, pb, db;
    RefParentDepth(tree, -1 - leaf_a, pa, da);
    RefParentDepth(tree, -1 - leaf_b, pb, db);
    // Step both up to nodes, then to equal depth.
    da -= 1;
    db -= 1;
    while (da > db) {
        pa = tree.nodes[pa].parent;
        da--;
    }
    while (db > da) {
        pb = tree.nodes[pb].parent;
        db--;
    }
    while (pa != pb) {
        pa = tree.nodes[pa].parent;
        pb = tree.nodes[pb].parent;
    }
    return pa;
}

// Visits the leafs on the far side of one side of a leaf: the side lies on the plane `axis`
// = `coord`; `above` looks at the region at or above it (the leaf's max side), otherwise
// below it. `r` is the rectangle still to cover on the axes u, v.
template <typename Visit>
void WalkSide(const MapBTree& tree, int ref, int axis, int coord, bool above, int r[4], Visit& visit)
{
    while (ref >= 0) {
        const MapBNode& n = tree.nodes[ref];
        if (n.axis == axis) {
            if (above)
                ref = coord >= n.dist ? n.child[0] : n.child[1];
            else
                ref = coord <= n.dist ? n.child[1] : n.child[0];
            continue;
        }
        int k = n.axis == (axis + 1) % 3 ? 0 : 2;  // which pair of r
        if (r[k + 1] <= n.dist) {
            ref = n.child[1];
        } else if (r[k] >= n.dist) {
            ref = n.child[0];
        } else {
            int split[4] = {r[0], r[1], r[2], r[3]};
            split[k] = n.dist;
            WalkSide(tree, n.child[0], axis, coord, above, split, visit);
            r[k + 1] = n.dist;
            ref = n.child[1];
        }
    }
    visit(-1 - ref, r);
}

bool IsLiquid(int contents)
{
    return contents == MAPC_WATER || contents == MAPC_SLIME || contents == MAPC_LAVA;
}

// Whether the segment p..q meets no solid (nor sky other than the two end leafs), walking
// from `ref`, whose region must hold the whole segment.
bool SegmentClear(const MapBNode* nodes, const MapBLeaf* leafs, int ref, const double p[3],
                  const double q[3], int leaf_a, int leaf_b)
{
    while (ref >= 0) {
        const MapBNode& n = nodes[ref];
        double t1 = p[n.axis] - n.dist, t2 = q[n.axis] - n.dist;
        if (t1 >= 0 && t2 >= 0) {
            ref = n.child[0];
            continue;
        }
        if (t1 < 0 && t2 < 0) {
            ref = n.child[1];
            continue;
        }
        double frac = t1 / (t1 - t2);
        double mid[3];
        for (int a = 0; a < 3; a++)
            mid[a] = p[a] + frac * (q[a] - p[a]);
        mid[n.axis] = n.dist;  // exactly on the plane: the front side holds it
        int near_side = t1 >= 0 ? 0 : 1;
        if (!SegmentClear(nodes, leafs, n.child[near_side], p, mid, leaf_a, leaf_b))
            return false;
        return SegmentClear(nodes, leafs, n.child[1 - near_side], mid, q, leaf_a, leaf_b);
    }
    int leaf = -1 - ref;
    int c = leafs[leaf].contents;
    if (c == MAPC_SOLID)
        return false;
    if (c == MAPC_SKY && leaf != leaf_a && leaf != leaf_b)
        return false;
    return true;
}

// Nine points of a leaf: its centre and its corners drawn in a little.
void LeafSamples(const MapBLeaf& leaf, double out[9][3])
{
    double lo[3], hi[3];
    for (int a = 0; a < 3; a++) {
        double extent = leaf.maxs[a] - leaf.mins[a];
        double inset = std::min(1.0, extent / 4);
        lo[a] = leaf.mins[a] + inset;
        hi[a] = leaf.maxs[a] - inset;
        out[0][a] = (leaf.mins[a] + leaf.maxs[a]) * 0.5;
    }
    for (int k = 0; k < 8; k++)
        for (int a = 0; a < 3; a++)
            out[1 + k][a] = (k >> a) & 1 ? hi[a] : lo[a];
}

}  // namespace

void MapB_BuildTree(MapBTree& tree, const std::vector<MapBBox>& boxes, const int mins[3],
                    const int maxs[3], int outside_contents)
{
    tree.nodes.clear();
    tree.leafs.clear();
    TreeBuilder builder{tree, boxes};
    int lo[3] = {-MAPB_INFINITY, -MAPB_INFINITY, -MAPB_INFINITY};
    int hi[3] = {MAPB_INFINITY, MAPB_INFINITY, MAPB_INFINITY};
    int parent = -1, depth = 0;
    int parent_child = -1;
    // The six planes of the bounding box, each with the outside on one side.
    for (int a = 0; a < 3; a++) {
        for (int side = 0; side < 2; side++) {
            int dist = side == 0 ? mins[a] : maxs[a];
            int node = builder.AddNode(a, dist, parent, depth, lo, hi);
            if (parent < 0)
                tree.root = node;
            else
                tree.nodes[parent].child[parent_child] = node;
            int out_lo[3] = {lo[0], lo[1], lo[2]}, out_hi[3] = {hi[0], hi[1], hi[2]};
            if (side == 0) {
                out_hi[a] = dist;
                tree.nodes[node].child[1] = builder.AddLeaf(outside_contents, -1, node, depth + 1, out_lo, out_hi);
                lo[a] = dist;
                parent_child = 0;
            } else {
                out_lo[a] = dist;
                tree.nodes[node].child[0] = builder.AddLeaf(outside_contents, -1, node, depth + 1, out_lo, out_hi);
                hi[a] = dist;
                parent_child = 1;
            }
            parent = node;
            depth++;
        }
    }
    bool empty_region = false;
    for (int a = 0; a < 3; a++)
        if (lo[a] >= hi[a])
            empty_region = true;
    int inner;
    if (empty_region) {
        inner = builder.AddLeaf(outside_contents, -1, parent, depth, lo, hi);
    } else {
        std::vector<int> live(boxes.size());
        for (size_t i = 0; i < boxes.size(); i++)
            live[i] = int(i);
        inner = builder.Build(lo, hi, live, Decided{0, MAPC_EMPTY, -1}, parent, depth);
    }
    tree.nodes[parent].child[parent_child] = inner;
}

void MapB_MakeFaces(const MapBTree& tree, std::vector<MapBFace>& faces)
{
    for (int l = 0; l < int(tree.leafs.size()); l++) {
        const MapBLeaf& leaf = tree.leafs[l];
        if (leaf.contents == MAPC_SOLID || leaf.contents == MAPC_SKY)
            continue;
        for (int a = 0; a < 3; a++) {
            int u = (a + 1) % 3, v = (a + 2) % 3;
            for (int side = 0; side < 2; side++) {
                int coord = side == 0 ? leaf.mins[a] : leaf.maxs[a];
                if (std::abs(coord) >= MAPB_INFINITY)
                    continue;
                int r[4] = {leaf.mins[u], leaf.maxs[u], leaf.mins[v], leaf.maxs[v]};
                auto visit = [&](int other, const int* rect) {
                    const MapBLeaf& n = tree.leafs[other];
                    int source;
                    if (n.contents == MAPC_SOLID || n.contents == MAPC_SKY)
                        source = n.source;
                    else if (IsLiquid(n.contents) && n.contents != leaf.contents)
                        source = n.source;
                    else if (n.contents == MAPC_EMPTY && IsLiquid(leaf.contents))
                        source = leaf.source;  // the surface seen from under it
                    else
                        return;
                    for (int k = 0; k < 4; k++)
                        if (std::abs(rect[k]) >= MAPB_INFINITY)
                            return;
                    if (rect[0] >= rect[1] || rect[2] >= rect[3])
                        return;
                    MapBFace f;
                    f.axis = a;
                    f.dist = coord;
                    f.facing = side == 0 ? 1 : -1;
                    f.umin = rect[0];
                    f.umax = rect[1];
                    f.vmin = rect[2];
                    f.vmax = rect[3];
                    f.source = source;
                    f.leaf = l;
                    f.node = CommonNode(tree, l, other);
                    faces.push_back(f);
                };
                WalkSide(tree, tree.root, a, coord, side == 1, r, visit);
            }
        }
    }
}

long MapB_Visibility(const MapBTree& tree, const std::vector<int>& visleafs,
                     std::vector<std::vector<uint8_t>>& rows)
{
    const int count = int(visleafs.size());
    std::vector<int> position(tree.leafs.size(), -1);
    for (int i = 0; i < count; i++)
        position[visleafs[i]] = i;

    // Openings between leafs: each neighbour across a side that is not solid, with five
    // points of the opening (its centre and corners drawn in), a quarter unit inside the
    // neighbour.
    struct Opening {
        int leaf;
        int axis, coord, direction;  // its plane, and +1 when the neighbour lies above it
        double points[5][3];
    };
    std::vector<std::vector<Opening>> neighbours(count);
    for (int i = 0; i < count; i++) {
        const MapBLeaf& leaf = tree.leafs[visleafs[i]];
        for (int a = 0; a < 3; a++) {
            int u = (a + 1) % 3, v = (a + 2) % 3;
            for (int side = 0; side < 2; side++) {
                int coord = side == 0 ? leaf.mins[a] : leaf.maxs[a];
                if (std::abs(coord) >= MAPB_INFINITY)
                    continue;
                int r[4] = {leaf.mins[u], leaf.maxs[u], leaf.mins[v], leaf.maxs[v]};
                auto visit = [&](int other, const int* rect) {
                    int p = position[other];
                    if (p < 0 || p == i)
                        return;
                    Opening o;
                    o.leaf = p;
                    o.axis = a;
                    o.coord = coord;
                    o.direction = side == 0 ? -1 : 1;
                    double lo[2], hi[2], mid[2];
                    for (int k = 0; k < 2; k++) {
                        double extent = rect[2 * k + 1] - rect[2 * k];
                        double inset = std::min(1.0, extent / 4);
                        lo[k] = rect[2 * k] + inset;
                        hi[k] = rect[2 * k + 1] - inset;
                        mid[k] = (rect[2 * k] + rect[2 * k + 1]) * 0.5;
                    }
                    const double at[5][2] = {{mid[0], mid[1]}, {lo[0], lo[1]}, {hi[0], lo[1]},
                                             {lo[0], hi[1]}, {hi[0], hi[1]}};
                    for (int k = 0; k < 5; k++) {
                        o.points[k][a] = coord + (side == 0 ? -0.25 : 0.25);
                        o.points[k][u] = at[k][0];
                        o.points[k][v] = at[k][1];
                    }
                    neighbours[i].push_back(o);
                };
                WalkSide(tree, tree.root, a, coord, side == 1, r, visit);
            }
        }
    }

    std::vector<std::array<std::array<double, 3>, 9>> samples(count);
    for (int i = 0; i < count; i++) {
        double pts[9][3];
        LeafSamples(tree.leafs[visleafs[i]], pts);
        for (int k = 0; k < 9; k++)
            for (int a = 0; a < 3; a++)
                samples[i][k][a] = pts[k][a];
    }

    // Pairs seen, one bit each.
    const size_t words_per_row = (size_t(count) + 63) / 64;
    std::vector<uint64_t> seen(words_per_row * count, 0);
    auto bit = [&](std::vector<uint64_t>& m, int i, int j) -> bool {
        return (m[size_t(i) * words_per_row + j / 64] >> (j % 64)) & 1;
    };
    auto set = [&](std::vector<uint64_t>& m, int i, int j) {
        m[size_t(i) * words_per_row + j / 64] |= uint64_t(1) << (j % 64);
    };
    // A leaf is seen when a line from a point of the viewing leaf reaches its centre or a
    // point of the opening it was reached through. Such a line crosses the opening's plane
    // towards the leaf, so only points of the viewing leaf on the near side of that plane
    // can start it.
    // Both leafs lie in the region of their lowest common node, and so does every line
    // between them: the walk starts there.
    const MapBNode* nodes = tree.nodes.data();
    const MapBLeaf* leafs = tree.leafs.data();
    auto trace_pair = [&](int i, int j, const Opening& through) {
        int start = CommonNode(tree, visleafs[i], visleafs[j]);
        for (int pi = 0; pi < 9; pi++) {
            const double* from = samples[i][pi].data();
            if ((from[through.axis] - through.coord) * through.direction >= 0)
                continue;
            if (SegmentClear(nodes, leafs, start, from, samples[j][0].data(), visleafs[i], visleafs[j]))
                return true;
            for (int k = 0; k < 5; k++)
                if (SegmentClear(nodes, leafs, start, from, through.points[k], visleafs[i], visleafs[j]))
                    return true;
        }
        return false;
    };

    // From each leaf, flood through the openings, going on only from leafs seen: every leaf
    // on a line of sight is itself seen. A leaf not seen through one opening is tried again
    // through each other opening the flood reaches it by; a pair seen either way round is
    // not traced again.
    std::vector<int> stamp(count, -1), queue;
    for (int a = 0; a < count; a++) {
        queue.clear();
        queue.push_back(a);
        stamp[a] = a;
        set(seen, a, a);
        for (size_t head = 0; head < queue.size(); head++) {
            int from = queue[head];
            for (const Opening& opening : neighbours[from]) {
                int x = opening.leaf;
                if (stamp[x] == a)
                    continue;
                bool visible = from == a || bit(seen, a, x) || trace_pair(a, x, opening);
                if (!visible)
                    continue;
                stamp[x] = a;
                set(seen, a, x);
                set(seen, x, a);
                if (tree.leafs[visleafs[x]].contents != MAPC_SKY)
                    queue.push_back(x);
            }
        }
    }

    long pairs = 0;
    const size_t row_bytes = (size_t(count) + 7) / 8;
    rows.assign(count, std::vector<uint8_t>(row_bytes, 0));
    for (int i = 0; i < count; i++)
        for (int j = 0; j < count; j++)
            if (bit(seen, i, j)) {
                rows[i][j >> 3] |= uint8_t(1 << (j & 7));
                pairs++;
            }
    return pairs;
}

int MapB_PointContents(const MapBTree& tree, const float point[3])
{
    int ref = tree.root;
    while (ref >= 0) {
        const MapBNode& n = tree.nodes[ref];
        ref = point[n.axis] >= float(n.dist) ? n.child[0] : n.child[1];
    }
    return tree.leafs[-1 - ref].contents;
}
