// Map compiler, inside: the kd-tree over axis-aligned boxes that every hull of a map is built
// from, the faces between its regions, and the sampled leaf-to-leaf visibility.
// A node splits on an axis at an integer distance: points at or above it go to child 0 (the
// engine's "front", distance >= 0), points below to child 1, so every region is half-open,
// [mins, maxs). Six nodes around the boxes' bounding box give the outside its own leafs.
// Used by tools/kit/mapc.cpp only.
#pragma once

#include <cstdint>
#include <vector>

constexpr int MAPB_INFINITY = 1 << 24;  // region bound of the outside leafs

struct MapBBox {
    int mins[3];
    int maxs[3];
    int contents;  // MapContents
    int source;    // index of the description box it came from (textures, light), -1 none
};

// A child reference: >= 0 a node, < 0 the leaf number -1 - child.
struct MapBNode {
    int axis;
    int dist;
    int child[2];
    int parent;  // -1 for the root
    int depth;
    int mins[3], maxs[3];  // the node's region
};

struct MapBLeaf {
    int contents;
    int source;  // the box that decided the contents, -1 for none or the outside
    int parent;
    int depth;
    int mins[3], maxs[3];
};

struct MapBTree {
    std::vector<MapBNode> nodes;
    std::vector<MapBLeaf> leafs;
    int root = 0;  // a child reference
};

// A face rectangle on the plane `axis` = `dist`, seen from the side `facing` (+1: the normal
// points up the axis, -1 down it). u and v are the two other axes in the order (axis+1)%3,
// (axis+2)%3.
struct MapBFace {
    int axis, dist, facing;
    int umin, umax, vmin, vmax;
    int source;  // box whose texture and light the face shows, -1 the outside
    int leaf;    // the leaf it faces (its mark surfaces list it)
    int node;    // the node whose plane holds it
};

// Builds the tree of `boxes` inside their bounding box [mins, maxs); everything outside is
// `outside_contents`. Contents rank solid, sky, lava, slime, water, empty: where boxes
// overlap the higher rank wins.
void MapB_BuildTree(MapBTree& tree, const std::vector<MapBBox>& boxes, const int mins[3],
                    const int maxs[3], int outside_contents);
// The faces of every non-solid, non-sky leaf against its more opaque neighbours.
void MapB_MakeFaces(const MapBTree& tree, std::vector<MapBFace>& faces);
// Visibility among the leafs listed in `visleafs` (tree leaf numbers, none solid): rows[i]
// is a bit row over the positions in `visleafs` of the leafs seen from visleafs[i] (itself
// included). Returns the number of visible ordered pairs.
long MapB_Visibility(const MapBTree& tree, const std::vector<int>& visleafs,
                     std::vector<std::vector<uint8_t>>& rows);
// Contents at a point, walking the tree.
int MapB_PointContents(const MapBTree& tree, const float point[3]);
