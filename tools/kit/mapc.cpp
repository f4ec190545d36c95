// Map compiler: description of boxes -> brush map file (versions 29 and 30) and ".lit" file.
// Steps: check the description; per model (the world, then each brush entity) build the point
// tree, its faces and the three clip hulls; sample the world's visibility; light the faces;
// then lay out the fifteen lumps field by field.
#include "tools/kit/mapc.h"

#include "tools/kit/bytes.h"
#include "tools/kit/map_tree.h"
#include "tools/kit/wad.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>

namespace {

// Tables of the format, bounded by the width of the fields that index them.
constexpr int MAX_MAP_PLANES = 32767;      // face plane index is int16
constexpr int MAX_MAP_NODES = 32767;       // node children are int16
constexpr int MAX_MAP_LEAFS = 32767;       // a leaf child is -1 - leaf in an int16
constexpr int MAX_MAP_CLIPNODES = 32767;   // clip-node children are int16
constexpr int MAX_MAP_FACES = 65535;       // mark surfaces and node face ranges are uint16
constexpr int MAX_MAP_MARKSURFACES = 65535;
constexpr int MAX_MAP_VERTEXES = 65535;    // edge vertex indices are uint16
constexpr int MAX_MAP_TEXINFO = 32767;     // face texinfo index is int16
constexpr int MAX_TEXTURE_NAME = 15;       // 16-byte field with its terminator
constexpr int FACE_GRID = 256;             // faces are cut on this grid: at most 17 x 17 luxels
constexpr int LUXEL_SIZE = 16;
constexpr int MAX_FACE_STYLES = 4;         // light maps a face can carry
constexpr int HEADER_LUMPS = 15;
constexpr int AMBIENT_WATER = 0, AMBIENT_SKY = 1;  // the engine's first two ambient channels
constexpr uint8_t AMBIENT_LEVEL = 48;

enum Lump {
    LUMP_ENTITIES, LUMP_PLANES, LUMP_TEXTURES, LUMP_VERTEXES, LUMP_VISIBILITY, LUMP_NODES,
    LUMP_TEXINFO, LUMP_FACES, LUMP_LIGHTING, LUMP_CLIPNODES, LUMP_LEAFS, LUMP_MARKSURFACES,
    LUMP_EDGES, LUMP_SURFEDGES, LUMP_MODELS
};

bool Fail(std::string* error, const char* fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    if (error)
        *error = text;
    return false;
}

std::string Lowered(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

bool IsSkyName(const std::string& name) { return Lowered(name).compare(0, 3, "sky") == 0; }
bool IsLiquidName(const std::string& name) { return !name.empty() && (name[0] == '*' || name[0] == '!'); }

// The s and t axes of the texture on a face of each axis: world-aligned, t running down
// the walls so that textures stand upright.
const float TEX_S[3][3] = {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}};
const float TEX_T[3][3] = {{0, 0, -1}, {0, 0, -1}, {0, -1, 0}};

// --- generated textures -----------------------------------------------------------------------

uint32_t NameHash(const std::string& name)
{
    uint32_t h = 2166136261u;
    for (char c : Lowered(name))
        h = (h ^ uint8_t(c)) * 16777619u;
    return h;
}

struct Noise {
    uint32_t state;
    int Next(int range)
    {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) % uint32_t(range));
    }
};

KitPicture TexturePicture(const std::string& name)
{
    std::string lower = Lowered(name);
    uint32_t hash = NameHash(name);
    Noise noise{hash};
    if (IsSkyName(name)) {
        // Two layers side by side: the back layer of clouds on the right, the front layer on
        // the left with index 0 where the back shows through.
        KitPicture pic = Kit_SolidPicture(256, 128, 0);
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 256; x++) {
                int wave = (x * 3 + y * 5 + noise.Next(24)) % 48;
                uint8_t index;
                if (x >= 128)
                    index = uint8_t(Kit_RampColour(KIT_RAMP_SKY, 4 + wave / 8));
                else
                    index = wave < 14 ? uint8_t(Kit_RampColour(KIT_RAMP_GREY, 12 + wave / 5)) : 0;
                pic.pixels[size_t(y) * 256 + x] = index;
            }
        return pic;
    }
    KitPicture pic = Kit_SolidPicture(64, 64, 0);
    if (IsLiquidName(name)) {
        int ramp = KIT_RAMP_TEAL;
        if (lower.find("lava") != std::string::npos)
            ramp = KIT_RAMP_FIRE;
        else if (lower.find("slime") != std::string::npos)
            ramp = KIT_RAMP_MOSS;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                int wave = int(6 + 3 * std::sin((x + y * 0.5) * 0.3926991) + noise.Next(3));
                pic.pixels[size_t(y) * 64 + x] = uint8_t(Kit_RampColour(ramp, std::clamp(wave, 0, 15)));
            }
        return pic;
    }
    // Walls: a lit ramp chosen by the name, as bricks or as tiles, with grain.
    int ramp = int(hash % 8);
    bool bricks = (hash >> 8) & 1;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            int shade = 7 + noise.Next(3);
            if (bricks) {
                int row = y / 16, offset = (row & 1) * 16;
                if (y % 16 == 15 || (x + offset) % 32 == 31)
                    shade = 3;
            } else if ((x / 32 + y / 32) & 1) {
                shade -= 2;
            }
            pic.pixels[size_t(y) * 64 + x] = uint8_t(Kit_RampColour(ramp, shade));
        }
    return pic;
}

// A picture the description paints for the name, else the generated one.
KitPicture TexturePictureOf(const MapDescription& desc, const std::string& name)
{
    for (const auto& [painted, picture] : desc.pictures)
        if (Lowered(painted) == Lowered(name) && picture.width > 0 && picture.height > 0)
            return picture;
    return TexturePicture(name);
}

// --- per-model build ------------------------------------------------------------------------

struct ModelBuild {
    std::vector<MapBBox> boxes;   // hull 0 boxes
    int mins[3], maxs[3];         // bounds of the boxes
    int outside;                  // contents outside the bounds
    MapBTree hull0;
    std::vector<MapBFace> faces;
    MapBTree clip[MAPC_HULLS];    // 1..3 used
    int headnode[MAPC_HULLS];
    int firstface = 0, numfaces = 0;
};

struct Built {
    const MapDescription* desc;
    // Boxes of every model by (model, box index): model 0 the world's, model k entity k's.
    std::vector<const std::vector<MapBox>*> model_boxes;
    std::vector<ModelBuild> models;

    std::map<std::pair<int, int>, int> plane_index;
    std::vector<std::pair<int, int>> planes;  // axis, dist
    std::map<std::tuple<int, int, int>, int> vertex_index;
    std::vector<std::array<int, 3>> vertexes;
    std::map<std::pair<int, int>, int> edge_index;
    std::vector<std::pair<int, int>> edges;
    std::vector<int32_t> surfedges;

    std::map<std::string, int> texture_index;
    std::vector<std::string> textures;
    std::map<std::pair<int, int>, int> texinfo_index;
    std::vector<std::pair<int, int>> texinfos;  // texture, axis

    struct FileFace {
        int plane, side, firstedge, numedges, texinfo, lightofs;  // lightofs: sample index
        bool lit;
        uint8_t styles[4];  // the steady map first (style 0), then styled ones; 255 unused
    };
    std::vector<FileFace> faces;
    std::vector<std::array<uint8_t, 3>> samples;  // RGB light samples, in face order
    std::vector<int> face_leaf;  // world faces: the tree leaf each one faces; -1 otherwise

    struct FileNode {
        int plane, child[2], mins[3], maxs[3], firstface, numfaces;
    };
    std::vector<FileNode> nodes;
    struct FileLeaf {
        int contents, visofs, mins[3], maxs[3], firstmark, nummarks;
        uint8_t ambient[4];
    };
    std::vector<FileLeaf> leafs;
    std::vector<int> marksurfaces;
    struct ClipNode {
        int plane, child[2];
    };
    std::vector<ClipNode> clipnodes;
    std::vector<uint8_t> visibility;
    int visleaf_count = 0;
    std::string entities;
};

const MapBox* SourceBox(const Built& b, int model, int source)
{
    if (source < 0)
        return nullptr;
    return &(*b.model_boxes[model])[source];
}

int PlaneFor(Built& b, int axis, int dist)
{
    auto key = std::make_pair(axis, dist);
    auto it = b.plane_index.find(key);
    if (it != b.plane_index.end())
        return it->second;
    int index = int(b.planes.size());
    b.planes.push_back(key);
    b.plane_index.emplace(key, index);
    return index;
}

int VertexFor(Built& b, int x, int y, int z)
{
    auto key = std::make_tuple(x, y, z);
    auto it = b.vertex_index.find(key);
    if (it != b.vertex_index.end())
        return it->second;
    int index = int(b.vertexes.size());
    b.vertexes.push_back({x, y, z});
    b.vertex_index.emplace(key, index);
    return index;
}

// A surface edge from vertex a to vertex b: an edge shared in the other direction is used
// negated. Edge 0 is never used, since its negation would read as itself.
int32_t SurfEdgeFor(Built& b, int from, int to)
{
    auto back = b.edge_index.find(std::make_pair(to, from));
    if (back != b.edge_index.end())
        return -back->second;
    auto it = b.edge_index.find(std::make_pair(from, to));
    if (it != b.edge_index.end())
        return it->second;
    int index = int(b.edges.size());
    b.edges.push_back({from, to});
    b.edge_index.emplace(std::make_pair(from, to), index);
    return index;
}

int TextureFor(Built& b, const std::string& name)
{
    auto it = b.texture_index.find(name);
    if (it != b.texture_index.end())
        return it->second;
    int index = int(b.textures.size());
    b.textures.push_back(name);
    b.texture_index.emplace(name, index);
    return index;
}

int TexinfoFor(Built& b, int texture, int axis)
{
    auto key = std::make_pair(texture, axis);
    auto it = b.texinfo_index.find(key);
    if (it != b.texinfo_index.end())
        return it->second;
    int index = int(b.texinfos.size());
    b.texinfos.push_back(key);
    b.texinfo_index.emplace(key, index);
    return index;
}

void SampleLight(const std::vector<MapLight>& lights, int base, const double point[3],
                 const double normal[3], uint8_t out[3])
{
    double rgb[3] = {double(base), double(base), double(base)};
    for (const MapLight& light : lights) {
        double d[3], dist2 = 0;
        for (int a = 0; a < 3; a++) {
            d[a] = light.origin[a] - point[a];
            dist2 += d[a] * d[a];
        }
        double dist = std::sqrt(dist2);
        if (dist >= light.intensity)
            continue;
        double cosine = dist > 0 ? (d[0] * normal[0] + d[1] * normal[1] + d[2] * normal[2]) / dist : 1.0;
        if (cosine <= 0)
            continue;
        double add = (light.intensity - dist) * cosine;
        for (int c = 0; c < 3; c++)
            rgb[c] += add * light.colour[c] / 255.0;
    }
    for (int c = 0; c < 3; c++)
        out[c] = uint8_t(std::clamp(int(std::lround(rgb[c])), 0, 255));
}

// Distance from a point to a face rectangle (for skipping lights that cannot reach it).
double RectDistance(const int lo[3], const int hi[3], const int p[3])
{
    double sum = 0;
    for (int a = 0; a < 3; a++) {
        double d = 0;
        if (p[a] < lo[a])
            d = lo[a] - p[a];
        else if (p[a] > hi[a])
            d = p[a] - hi[a];
        sum += d * d;
    }
    return std::sqrt(sum);
}

// The light maps of a face whose rectangle is lo..hi: map 0 of the steady lights, then one map
// for each of up to three more styles (those of the nearest styled lights), with the lights
// that reach the face in each. The engine reads the maps' sample blocks one after the other.
// Returns the number of maps; `styles` gets their style numbers, 255 for the unused ones.
int FaceLightMaps(const MapDescription& desc, const int lo[3], const int hi[3], uint8_t styles[MAX_FACE_STYLES],
                  std::vector<MapLight> reach[MAX_FACE_STYLES])
{
    std::vector<std::pair<double, int>> styled;  // distance, style
    for (const MapLight& light : desc.lights) {
        const double distance = RectDistance(lo, hi, light.origin);
        if (distance < light.intensity && light.style != 0)
            styled.push_back({distance, light.style});
    }
    std::sort(styled.begin(), styled.end());
    int style_of_map[MAX_FACE_STYLES] = {0, -1, -1, -1};
    int maps = 1;
    for (const auto& entry : styled) {
        const int style = entry.second;
        if (maps < MAX_FACE_STYLES && std::find(style_of_map, style_of_map + maps, style) == style_of_map + maps)
            style_of_map[maps++] = style;
    }
    for (const MapLight& light : desc.lights) {
        if (RectDistance(lo, hi, light.origin) >= light.intensity)
            continue;
        for (int k = 0; k < maps; k++)
            if (light.style == style_of_map[k])
                reach[k].push_back(light);
    }
    for (int k = 0; k < MAX_FACE_STYLES; k++)
        styles[k] = k < maps ? uint8_t(style_of_map[k]) : 255;
    return maps;
}

// The point on the plane `dist` across axis `a` at texture coordinates s, t. The s and t axes
// are world axes (t negated), so a luxel maps back directly.
void LuxelPoint(int a, double dist, double s, double t, double p[3])
{
    p[a] = dist;
    for (int w = 0; w < 3; w++) {
        if (w == a)
            continue;
        if (TEX_S[a][w] != 0)
            p[w] = s * TEX_S[a][w];
        else
            p[w] = t * TEX_T[a][w];
    }
}

// One face piece: edges, texture mapping and light samples.
bool EmitFace(Built& b, int model, const MapBFace& f, int umin, int umax, int vmin, int vmax,
              std::string* error)
{
    const MapDescription& desc = *b.desc;
    const MapBox* box = SourceBox(b, model, f.source);
    const std::string& texture = box ? box->texture : desc.outside_texture;
    int a = f.axis, u = (a + 1) % 3, v = (a + 2) % 3;

    // Corners, wound clockwise as seen from the side the face looks to.
    int corner_uv[4][2];
    if (f.facing > 0) {
        int order[4][2] = {{umin, vmin}, {umin, vmax}, {umax, vmax}, {umax, vmin}};
        memcpy(corner_uv, order, sizeof order);
    } else {
        int order[4][2] = {{umin, vmin}, {umax, vmin}, {umax, vmax}, {umin, vmax}};
        memcpy(corner_uv, order, sizeof order);
    }
    int vert[4];
    for (int k = 0; k < 4; k++) {
        int p[3];
        p[a] = f.dist;
        p[u] = corner_uv[k][0];
        p[v] = corner_uv[k][1];
        vert[k] = VertexFor(b, p[0], p[1], p[2]);
    }
    Built::FileFace face;
    face.plane = PlaneFor(b, a, f.dist);
    face.side = f.facing > 0 ? 0 : 1;
    face.firstedge = int(b.surfedges.size());
    face.numedges = 4;
    for (int k = 0; k < 4; k++)
        b.surfedges.push_back(SurfEdgeFor(b, vert[k], vert[(k + 1) % 4]));
    face.texinfo = TexinfoFor(b, TextureFor(b, texture), a);
    face.lightofs = -1;
    face.lit = false;
    memset(face.styles, 255, sizeof face.styles);

    if (!IsSkyName(texture) && !IsLiquidName(texture)) {
        // Texture extents exactly as the engine works them out from the corners.
        double smin = 99999, smax = -99999, tmin = 99999, tmax = -99999;
        for (int k = 0; k < 4; k++) {
            double p[3];
            p[a] = f.dist;
            p[u] = corner_uv[k][0];
            p[v] = corner_uv[k][1];
            double s = p[0] * TEX_S[a][0] + p[1] * TEX_S[a][1] + p[2] * TEX_S[a][2];
            double t = p[0] * TEX_T[a][0] + p[1] * TEX_T[a][1] + p[2] * TEX_T[a][2];
            smin = std::min(smin, s);
            smax = std::max(smax, s);
            tmin = std::min(tmin, t);
            tmax = std::max(tmax, t);
        }
        int s_lo = int(std::floor(smin / LUXEL_SIZE)), t_lo = int(std::floor(tmin / LUXEL_SIZE));
        int s_count = int(std::ceil(smax / LUXEL_SIZE)) - s_lo + 1;
        int t_count = int(std::ceil(tmax / LUXEL_SIZE)) - t_lo + 1;
        face.lit = true;
        face.lightofs = int(b.samples.size());
        double normal[3] = {0, 0, 0};
        normal[a] = f.facing;
        int light_level = box && box->light >= 0 ? box->light : desc.ambient_light;
        // Only lights that can reach the face are summed.
        int lo[3], hi[3];
        lo[a] = hi[a] = f.dist;
        lo[u] = umin;
        hi[u] = umax;
        lo[v] = vmin;
        hi[v] = vmax;
        std::vector<MapLight> reach[MAX_FACE_STYLES];
        const int maps = FaceLightMaps(desc, lo, hi, face.styles, reach);
        for (int k = 0; k < maps; k++)
            for (int j = 0; j < t_count; j++)
                for (int i = 0; i < s_count; i++) {
                    double p[3];
                    LuxelPoint(a, f.dist, (s_lo + i) * LUXEL_SIZE, (t_lo + j) * LUXEL_SIZE, p);
                    std::array<uint8_t, 3> rgb;
                    // The box's own level is part of the steady map only.
                    SampleLight(reach[k], k == 0 ? light_level : 0, p, normal, rgb.data());
                    b.samples.push_back(rgb);
                }
    }
    b.faces.push_back(face);
    if (int(b.faces.size()) > MAX_MAP_FACES)
        return Fail(error, "too many faces (more than %d)", MAX_MAP_FACES);
    return true;
}

// Converts a clip tree to clip nodes; a subtree of one contents becomes that contents. The
// nodes of a hull are written parent first: the engine refuses any node below the hull's head
// node (and beyond the last clip node).
int EmitClip(Built& b, const MapBTree& tree)
{
    // Children come after their parents in the tree, so one backward pass finds the subtrees
    // of one contents (0 where they are mixed).
    std::vector<int> uniform(tree.nodes.size(), 0);
    auto contents_of = [&](int ref) {
        if (ref >= 0)
            return uniform[ref];
        return tree.leafs[-1 - ref].contents == MAPC_EMPTY ? int(MAPC_EMPTY) : int(MAPC_SOLID);
    };
    for (int n = int(tree.nodes.size()) - 1; n >= 0; n--) {
        int front = contents_of(tree.nodes[n].child[0]), back = contents_of(tree.nodes[n].child[1]);
        uniform[n] = front == back ? front : 0;
    }
    std::function<int(int)> emit = [&](int ref) -> int {
        int c = contents_of(ref);
        if (c != 0)
            return c;
        const MapBNode& n = tree.nodes[ref];
        int index = int(b.clipnodes.size());
        b.clipnodes.push_back({PlaneFor(b, n.axis, n.dist), {0, 0}});
        int front = emit(n.child[0]);
        int back = emit(n.child[1]);
        b.clipnodes[index].child[0] = front;
        b.clipnodes[index].child[1] = back;
        return index;
    };
    return emit(tree.root);
}

void ClampBounds(const int region_lo[3], const int region_hi[3], const int model_lo[3],
                 const int model_hi[3], int out_lo[3], int out_hi[3])
{
    for (int a = 0; a < 3; a++) {
        out_lo[a] = std::clamp(region_lo[a], model_lo[a], model_hi[a]);
        out_hi[a] = std::clamp(region_hi[a], model_lo[a], model_hi[a]);
    }
}

bool CheckBox(const MapBox& box, const char* what, size_t index, std::string* error)
{
    for (int a = 0; a < 3; a++) {
        if (box.mins[a] >= box.maxs[a])
            return Fail(error, "%s %zu is empty on axis %d", what, index, a);
        if (box.mins[a] < -MAPC_MAX_COORD || box.maxs[a] > MAPC_MAX_COORD)
            return Fail(error, "%s %zu lies outside +-%d", what, index, MAPC_MAX_COORD);
    }
    switch (box.contents) {
    case MAPC_EMPTY: case MAPC_SOLID: case MAPC_WATER: case MAPC_SLIME: case MAPC_LAVA: case MAPC_SKY:
        break;
    default:
        return Fail(error, "%s %zu has unknown contents %d", what, index, box.contents);
    }
    if (box.texture.empty() || box.texture.size() > size_t(MAX_TEXTURE_NAME))
        return Fail(error, "%s %zu: texture name \"%s\" must have 1 to %d characters", what, index,
                    box.texture.c_str(), MAX_TEXTURE_NAME);
    if (box.light > 255)
        return Fail(error, "%s %zu: light level %d above 255", what, index, box.light);
    return true;
}

// The entity text carries keys and values in double quotes, which they cannot contain.
bool CheckKeys(const MapKeyValues& keys, const char* what, std::string* error)
{
    for (const auto& kv : keys) {
        if (kv.first.empty())
            return Fail(error, "%s has an empty key", what);
        if (kv.first.find('"') != std::string::npos || kv.second.find('"') != std::string::npos)
            return Fail(error, "%s key \"%s\": keys and values cannot hold a double quote", what,
                        kv.first.c_str());
        if (kv.first.find('\n') != std::string::npos || kv.first.size() > 255)
            return Fail(error, "%s key \"%s\" is not a single short word", what, kv.first.c_str());
    }
    return true;
}

void AppendPair(std::string& text, const std::string& key, const std::string& value)
{
    text += "\"" + key + "\" \"" + value + "\"\n";
}

bool HasKey(const MapKeyValues& keys, const char* key)
{
    for (const auto& kv : keys)
        if (kv.first == key)
            return true;
    return false;
}

bool CheckDescription(const MapDescription& desc, std::string* error)
{
    if (desc.version != 29 && desc.version != 30)
        return Fail(error, "map version %d: only 29 and 30 are written", desc.version);
    if (desc.boxes.empty())
        return Fail(error, "the map has no boxes");
    if (desc.ambient_light < 0 || desc.ambient_light > 255)
        return Fail(error, "ambient light %d outside 0..255", desc.ambient_light);
    for (size_t i = 0; i < desc.boxes.size(); i++)
        if (!CheckBox(desc.boxes[i], "box", i, error))
            return false;
    if (desc.outside_texture.empty() || desc.outside_texture.size() > size_t(MAX_TEXTURE_NAME))
        return Fail(error, "outside texture name must have 1 to %d characters", MAX_TEXTURE_NAME);
    if (!CheckKeys(desc.worldspawn, "worldspawn", error))
        return false;
    if (HasKey(desc.worldspawn, "classname"))
        return Fail(error, "worldspawn keys must not set the classname");
    if (!desc.wad.empty() && desc.version != 30)
        return Fail(error, "only version-30 maps take textures from a WAD3 library");
    if (desc.wad.find('"') != std::string::npos)
        return Fail(error, "the wad name cannot hold a double quote");
    for (size_t e = 0; e < desc.entities.size(); e++) {
        const MapEntity& ent = desc.entities[e];
        if (!CheckKeys(ent.keys, "entity", error))
            return false;
        if (!ent.brushes.empty() && HasKey(ent.keys, "model"))
            return Fail(error, "entity %zu has brushes and its own \"model\" key", e);
        for (size_t i = 0; i < ent.brushes.size(); i++)
            if (!CheckBox(ent.brushes[i], "brush", i, error))
                return false;
    }
    for (const MapLight& light : desc.lights) {
        if (light.intensity <= 0 || light.intensity > 65536)
            return Fail(error, "light intensity %d outside 1..65536", light.intensity);
        if (light.style < 0 || light.style > 63)
            return Fail(error, "light style %d outside 0..63", light.style);
    }
    return true;
}

void BoundsOf(const std::vector<MapBBox>& boxes, int mins[3], int maxs[3])
{
    for (int a = 0; a < 3; a++) {
        mins[a] = boxes[0].mins[a];
        maxs[a] = boxes[0].maxs[a];
    }
    for (const MapBBox& box : boxes)
        for (int a = 0; a < 3; a++) {
            mins[a] = std::min(mins[a], box.mins[a]);
            maxs[a] = std::max(maxs[a], box.maxs[a]);
        }
}

// Builds the trees of one model: hull 0 from its boxes, hulls 1..3 from the solid and sky
// boxes grown by each hull's box. A version-29 hull 3 is the same box as hull 1 and shares
// its tree.
void BuildModel(ModelBuild& m, const std::vector<MapBox>& boxes, bool world, int version)
{
    m.boxes.clear();
    for (size_t i = 0; i < boxes.size(); i++) {
        MapBBox bb;
        for (int a = 0; a < 3; a++) {
            bb.mins[a] = boxes[i].mins[a];
            bb.maxs[a] = boxes[i].maxs[a];
        }
        bb.contents = world ? boxes[i].contents : MAPC_SOLID;
        bb.source = int(i);
        m.boxes.push_back(bb);
    }
    BoundsOf(m.boxes, m.mins, m.maxs);
    m.outside = world ? MAPC_SOLID : MAPC_EMPTY;
    MapB_BuildTree(m.hull0, m.boxes, m.mins, m.maxs, m.outside);
    m.faces.clear();
    MapB_MakeFaces(m.hull0, m.faces);

    for (int hull = 1; hull < MAPC_HULLS; hull++) {
        if (hull == 3 && version == 29)
            continue;
        int hmins[3], hmaxs[3];
        MapC_HullBox(version, hull, hmins, hmaxs);
        std::vector<MapBBox> grown;
        for (const MapBBox& bb : m.boxes) {
            if (bb.contents != MAPC_SOLID && bb.contents != MAPC_SKY)
                continue;
            MapBBox g = bb;
            for (int a = 0; a < 3; a++) {
                g.mins[a] = bb.mins[a] - hmaxs[a];
                g.maxs[a] = bb.maxs[a] - hmins[a];
            }
            g.contents = MAPC_SOLID;
            grown.push_back(g);
        }
        int lo[3], hi[3];
        if (world) {
            for (int a = 0; a < 3; a++) {
                lo[a] = m.mins[a] - hmins[a];
                hi[a] = m.maxs[a] - hmaxs[a];
            }
        } else {
            BoundsOf(grown, lo, hi);
        }
        MapB_BuildTree(m.clip[hull], grown, lo, hi, m.outside);
    }
}

// Assigns file numbers to the point tree of a model, in preorder (the root of the world is
// node 0, where the loader starts its parent links), and lays out its faces node by node.
bool EmitPointTree(Built& b, int model, std::vector<int>& leaf_number, std::string* error)
{
    ModelBuild& m = b.models[model];
    const MapBTree& tree = m.hull0;
    std::vector<std::vector<int>> faces_of_node(tree.nodes.size());
    for (int i = 0; i < int(m.faces.size()); i++)
        faces_of_node[m.faces[i].node].push_back(i);

    // A subtree with nothing but solid below it holds no faces: it becomes leaf 0. Children
    // always come after their parent in the tree, so one backward pass settles it.
    std::vector<char> all_solid(tree.nodes.size(), 0);
    auto solid_ref = [&](int ref) {
        return ref >= 0 ? all_solid[ref] != 0 : tree.leafs[-1 - ref].contents == MAPC_SOLID;
    };
    for (int n = int(tree.nodes.size()) - 1; n >= 0; n--)
        all_solid[n] = solid_ref(tree.nodes[n].child[0]) && solid_ref(tree.nodes[n].child[1]);
    all_solid[tree.root] = 0;  // the head node stays a node, even of a map solid throughout

    std::vector<int> file_node(tree.nodes.size(), -1);
    std::vector<int> stack = {tree.root};
    std::vector<int> preorder;
    while (!stack.empty()) {
        int ref = stack.back();
        stack.pop_back();
        if (ref < 0 || all_solid[ref])
            continue;
        file_node[ref] = int(b.nodes.size() + preorder.size());
        preorder.push_back(ref);
        stack.push_back(tree.nodes[ref].child[1]);
        stack.push_back(tree.nodes[ref].child[0]);
    }
    if (b.nodes.size() + preorder.size() > size_t(MAX_MAP_NODES))
        return Fail(error, "too many nodes (more than %d)", MAX_MAP_NODES);
    m.headnode[0] = file_node[tree.root];
    m.firstface = int(b.faces.size());

    for (int ref : preorder) {
        const MapBNode& n = tree.nodes[ref];
        Built::FileNode fn;
        fn.plane = PlaneFor(b, n.axis, n.dist);
        for (int c = 0; c < 2; c++) {
            int child = n.child[c];
            if (child >= 0 && all_solid[child])
                fn.child[c] = -1;  // leaf 0
            else if (child >= 0)
                fn.child[c] = file_node[child];
            else
                fn.child[c] = -1 - leaf_number[-1 - child];
        }
        ClampBounds(n.mins, n.maxs, m.mins, m.maxs, fn.mins, fn.maxs);
        fn.firstface = int(b.faces.size());
        for (int fi : faces_of_node[ref]) {
            const MapBFace& f = m.faces[fi];
            // Cut on the face grid so that no face needs more than 17 luxels a side.
            auto cut = [](int lo) { return int(std::floor(double(lo) / FACE_GRID)) * FACE_GRID + FACE_GRID; };
            for (int u0 = f.umin; u0 < f.umax;) {
                int u1 = std::min(f.umax, cut(u0));
                for (int v0 = f.vmin; v0 < f.vmax;) {
                    int v1 = std::min(f.vmax, cut(v0));
                    if (!EmitFace(b, model, f, u0, u1, v0, v1, error))
                        return false;
                    // The leaf the piece looks into lists it among its mark surfaces.
                    b.face_leaf.push_back(model == 0 ? f.leaf : -1);
                    v0 = v1;
                }
                u0 = u1;
            }
        }
        fn.numfaces = int(b.faces.size()) - fn.firstface;
        b.nodes.push_back(fn);
    }
    m.numfaces = int(b.faces.size()) - m.firstface;
    return true;
}

}  // namespace

void MapC_HullBox(int version, int hull, int mins[3], int maxs[3])
{
    static const int k1[MAPC_HULLS][2][3] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{-16, -16, -24}, {16, 16, 32}},
        {{-32, -32, -24}, {32, 32, 64}},
        {{-16, -16, -24}, {16, 16, 32}},
    };
    static const int hl[MAPC_HULLS][2][3] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{-16, -16, -36}, {16, 16, 36}},
        {{-32, -32, -32}, {32, 32, 32}},
        {{-16, -16, -18}, {16, 16, 18}},
    };
    if (hull < 0 || hull >= MAPC_HULLS)
        hull = 0;
    const auto& table = version == 30 ? hl : k1;
    for (int a = 0; a < 3; a++) {
        mins[a] = table[hull][0][a];
        maxs[a] = table[hull][1][a];
    }
}

namespace {

// Visibility rows are run-length coded: a zero byte is followed by how many zero bytes it
// stands for.
void CompressRow(const std::vector<uint8_t>& row, std::vector<uint8_t>& out)
{
    for (size_t i = 0; i < row.size();) {
        if (row[i] != 0) {
            out.push_back(row[i++]);
            continue;
        }
        size_t run = 0;
        while (i < row.size() && row[i] == 0 && run < 255) {
            run++;
            i++;
        }
        out.push_back(0);
        out.push_back(uint8_t(run));
    }
}

std::string EntityText(const MapDescription& desc)
{
    std::string text = "{\n";
    AppendPair(text, "classname", "worldspawn");
    if (!desc.wad.empty())
        AppendPair(text, "wad", desc.wad);
    for (const auto& kv : desc.worldspawn)
        AppendPair(text, kv.first, kv.second);
    text += "}\n";
    int submodel = 0;
    for (const MapEntity& ent : desc.entities) {
        text += "{\n";
        for (const auto& kv : ent.keys)
            AppendPair(text, kv.first, kv.second);
        if (!ent.brushes.empty())
            AppendPair(text, "model", std::string("*").append(std::to_string(++submodel)));
        text += "}\n";
    }
    return text;
}

std::vector<uint8_t> TexturesLump(const Built& b, const MapDescription& desc)
{
    KitWriter w;
    w.i32(int32_t(b.textures.size()));
    size_t offsets = w.mark();
    for (size_t i = 0; i < b.textures.size(); i++)
        w.i32(0);
    for (size_t i = 0; i < b.textures.size(); i++) {
        w.align(4);
        w.patch_i32(offsets + 4 * i, int32_t(w.size()));
        KitMipTex tex;
        tex.name = b.textures[i];
        tex.picture = TexturePictureOf(desc, b.textures[i]);
        if (!desc.wad.empty()) {
            // Named only: the loader finds the pixels in the WAD3 libraries.
            w.str(tex.name, KIT_WAD_NAME_SIZE);
            w.u32(uint32_t(tex.picture.width));
            w.u32(uint32_t(tex.picture.height));
            w.pad(4 * KIT_MIP_LEVELS);
        } else {
            w.raw(Kit_MakeMipTex(tex, desc.version == 30));
        }
    }
    return w.bytes;
}

bool IsTextureFlagged(const std::string& name) { return IsSkyName(name) || IsLiquidName(name); }

std::vector<uint8_t> WriteBsp(const Built& b, const MapDescription& desc)
{
    KitWriter w;
    w.i32(desc.version);
    size_t directory = w.mark();
    w.pad(HEADER_LUMPS * 8);
    auto lump = [&](int which, const std::vector<uint8_t>& bytes) {
        w.align(4);
        w.patch_i32(directory + which * 8, int32_t(w.size()));
        w.patch_i32(directory + which * 8 + 4, int32_t(bytes.size()));
        w.raw(bytes);
    };

    KitWriter l;
    for (const auto& p : b.planes) {
        for (int a = 0; a < 3; a++)
            l.f32(a == p.first ? 1.0f : 0.0f);
        l.f32(float(p.second));
        l.i32(p.first);
    }
    lump(LUMP_PLANES, l.bytes);

    l = KitWriter();
    for (const Built::FileLeaf& leaf : b.leafs) {
        l.i32(leaf.contents);
        l.i32(leaf.visofs);
        for (int a = 0; a < 3; a++)
            l.i16(int16_t(leaf.mins[a]));
        for (int a = 0; a < 3; a++)
            l.i16(int16_t(leaf.maxs[a]));
        l.u16(uint16_t(leaf.firstmark));
        l.u16(uint16_t(leaf.nummarks));
        l.raw(leaf.ambient, 4);
    }
    lump(LUMP_LEAFS, l.bytes);

    l = KitWriter();
    for (const auto& v : b.vertexes)
        for (int a = 0; a < 3; a++)
            l.f32(float(v[a]));
    lump(LUMP_VERTEXES, l.bytes);

    l = KitWriter();
    for (const Built::FileNode& n : b.nodes) {
        l.i32(n.plane);
        l.i16(int16_t(n.child[0]));
        l.i16(int16_t(n.child[1]));
        for (int a = 0; a < 3; a++)
            l.i16(int16_t(n.mins[a]));
        for (int a = 0; a < 3; a++)
            l.i16(int16_t(n.maxs[a]));
        l.u16(uint16_t(n.firstface));
        l.u16(uint16_t(n.numfaces));
    }
    lump(LUMP_NODES, l.bytes);

    l = KitWriter();
    for (const auto& ti : b.texinfos) {
        for (int a = 0; a < 3; a++)
            l.f32(TEX_S[ti.second][a]);
        l.f32(0);
        for (int a = 0; a < 3; a++)
            l.f32(TEX_T[ti.second][a]);
        l.f32(0);
        l.i32(ti.first);
        // Sky and liquids are drawn without light samples and with no extent limit.
        l.i32(IsTextureFlagged(b.textures[ti.first]) ? 1 : 0);
    }
    lump(LUMP_TEXINFO, l.bytes);

    l = KitWriter();
    for (const Built::FileFace& f : b.faces) {
        l.i16(int16_t(f.plane));
        l.i16(int16_t(f.side));
        l.i32(f.firstedge);
        l.i16(int16_t(f.numedges));
        l.i16(int16_t(f.texinfo));
        l.raw(f.styles, 4);
        l.i32(f.lit ? (desc.version == 30 ? 3 * f.lightofs : f.lightofs) : -1);
    }
    lump(LUMP_FACES, l.bytes);

    l = KitWriter();
    for (const Built::ClipNode& c : b.clipnodes) {
        l.i32(c.plane);
        l.i16(int16_t(c.child[0]));
        l.i16(int16_t(c.child[1]));
    }
    lump(LUMP_CLIPNODES, l.bytes);

    l = KitWriter();
    for (int m : b.marksurfaces)
        l.u16(uint16_t(m));
    lump(LUMP_MARKSURFACES, l.bytes);

    l = KitWriter();
    for (int32_t e : b.surfedges)
        l.i32(e);
    lump(LUMP_SURFEDGES, l.bytes);

    l = KitWriter();
    for (const auto& e : b.edges) {
        l.u16(uint16_t(e.first));
        l.u16(uint16_t(e.second));
    }
    lump(LUMP_EDGES, l.bytes);

    l = KitWriter();
    for (const ModelBuild& m : b.models) {
        for (int a = 0; a < 3; a++)
            l.f32(float(m.mins[a]));
        for (int a = 0; a < 3; a++)
            l.f32(float(m.maxs[a]));
        l.pad(12);  // origin: brush entities are built where they stand
        for (int h = 0; h < MAPC_HULLS; h++)
            l.i32(m.headnode[h]);
        l.i32(&m == &b.models[0] ? b.visleaf_count : 0);
        l.i32(m.firstface);
        l.i32(m.numfaces);
    }
    lump(LUMP_MODELS, l.bytes);

    l = KitWriter();
    for (const auto& s : b.samples) {
        if (desc.version == 30)
            l.raw(s.data(), 3);
        else
            l.u8(std::max({s[0], s[1], s[2]}));
    }
    lump(LUMP_LIGHTING, l.bytes);

    lump(LUMP_VISIBILITY, b.visibility);
    std::vector<uint8_t> text(b.entities.begin(), b.entities.end());
    text.push_back(0);
    lump(LUMP_ENTITIES, text);
    lump(LUMP_TEXTURES, TexturesLump(b, desc));
    return w.bytes;
}

const std::vector<MapBox>* ModelBoxes(const MapDescription& desc, int model)
{
    if (model == 0)
        return &desc.boxes;
    int k = 0;
    for (const MapEntity& ent : desc.entities)
        if (!ent.brushes.empty() && ++k == model)
            return &ent.brushes;
    return nullptr;
}

}  // namespace

bool MapC_Compile(const MapDescription& desc, MapCompiled& out, std::string* error)
{
    out = MapCompiled();
    if (!CheckDescription(desc, error))
        return false;
    Built b;
    b.desc = &desc;
    for (int model = 0;; model++) {
        const std::vector<MapBox>* boxes = ModelBoxes(desc, model);
        if (!boxes)
            break;
        b.model_boxes.push_back(boxes);
    }
    b.models.resize(b.model_boxes.size());
    for (size_t m = 0; m < b.models.size(); m++)
        BuildModel(b.models[m], *b.model_boxes[m], m == 0, desc.version);
    // Edge 0 is never referenced (its negation would read as itself); its vertex 0 exists
    // so that every edge stays inside the vertex table, even in a map without faces.
    VertexFor(b, 0, 0, 0);
    b.edges.push_back({0, 0});

    // Leaf 0 is the one solid leaf every solid region points at; the world's other leafs
    // follow; the brush entities share one empty leaf after them.
    const ModelBuild& world = b.models[0];
    std::vector<int> visleafs;
    std::vector<std::vector<int>> leaf_numbers(b.models.size());
    b.leafs.push_back({MAPC_SOLID, -1, {world.mins[0], world.mins[1], world.mins[2]},
                       {world.maxs[0], world.maxs[1], world.maxs[2]}, 0, 0, {0, 0, 0, 0}});
    leaf_numbers[0].assign(world.hull0.leafs.size(), 0);
    for (int i = 0; i < int(world.hull0.leafs.size()); i++) {
        const MapBLeaf& leaf = world.hull0.leafs[i];
        if (leaf.contents == MAPC_SOLID)
            continue;
        leaf_numbers[0][i] = int(b.leafs.size());
        visleafs.push_back(i);
        Built::FileLeaf fl{leaf.contents, -1, {}, {}, 0, 0, {0, 0, 0, 0}};
        ClampBounds(leaf.mins, leaf.maxs, world.mins, world.maxs, fl.mins, fl.maxs);
        b.leafs.push_back(fl);
    }
    if (b.models.size() > 1) {
        int shared = int(b.leafs.size());
        b.leafs.push_back({MAPC_EMPTY, -1, {0, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 0}});
        for (size_t m = 1; m < b.models.size(); m++) {
            const MapBTree& tree = b.models[m].hull0;
            leaf_numbers[m].assign(tree.leafs.size(), 0);
            for (size_t i = 0; i < tree.leafs.size(); i++)
                leaf_numbers[m][i] = tree.leafs[i].contents == MAPC_SOLID ? 0 : shared;
        }
    }
    if (int(b.leafs.size()) > MAX_MAP_LEAFS)
        return Fail(error, "too many leafs (more than %d)", MAX_MAP_LEAFS);

    for (size_t m = 0; m < b.models.size(); m++)
        if (!EmitPointTree(b, int(m), leaf_numbers[m], error))
            return false;

    for (ModelBuild& m : b.models) {
        for (int hull = 1; hull < MAPC_HULLS; hull++) {
            if (hull == 3 && desc.version == 29) {
                m.headnode[3] = m.headnode[1];
                continue;
            }
            m.headnode[hull] = EmitClip(b, m.clip[hull]);
            if (int(b.clipnodes.size()) > MAX_MAP_CLIPNODES)
                return Fail(error, "too many clip nodes (more than %d)", MAX_MAP_CLIPNODES);
        }
    }

    // Mark surfaces: each world leaf lists the faces that look into it.
    std::vector<std::vector<int>> faces_of_leaf(world.hull0.leafs.size());
    for (int f = 0; f < int(b.face_leaf.size()); f++)
        if (b.face_leaf[f] >= 0)
            faces_of_leaf[b.face_leaf[f]].push_back(f);
    for (size_t i = 0; i < visleafs.size(); i++) {
        Built::FileLeaf& fl = b.leafs[1 + i];
        fl.firstmark = int(b.marksurfaces.size());
        for (int f : faces_of_leaf[visleafs[i]])
            b.marksurfaces.push_back(f);
        fl.nummarks = int(b.marksurfaces.size()) - fl.firstmark;
        // Ambient sounds: water where a leaf shows water or slime, wind where it shows sky.
        for (int f : faces_of_leaf[visleafs[i]]) {
            const std::string& name = b.textures[size_t(b.texinfos[size_t(b.faces[size_t(f)].texinfo)].first)];
            std::string lower = Lowered(name);
            if (IsLiquidName(name) && lower.find("lava") == std::string::npos)
                fl.ambient[AMBIENT_WATER] = AMBIENT_LEVEL;
            if (IsSkyName(name))
                fl.ambient[AMBIENT_SKY] = AMBIENT_LEVEL;
        }
        if (int(b.marksurfaces.size()) > MAX_MAP_MARKSURFACES)
            return Fail(error, "too many mark surfaces (more than %d)", MAX_MAP_MARKSURFACES);
    }

    b.visleaf_count = int(visleafs.size());
    std::vector<std::vector<uint8_t>> rows;
    long pairs = MapB_Visibility(world.hull0, visleafs, rows);
    for (size_t i = 0; i < rows.size(); i++) {
        b.leafs[1 + i].visofs = int(b.visibility.size());
        CompressRow(rows[i], b.visibility);
    }

    if (int(b.planes.size()) > MAX_MAP_PLANES)
        return Fail(error, "too many planes (more than %d)", MAX_MAP_PLANES);
    if (int(b.vertexes.size()) > MAX_MAP_VERTEXES)
        return Fail(error, "too many vertexes (more than %d)", MAX_MAP_VERTEXES);
    if (int(b.texinfos.size()) > MAX_MAP_TEXINFO)
        return Fail(error, "too many texture mappings (more than %d)", MAX_MAP_TEXINFO);
    if (b.samples.size() * 3 > size_t(INT32_MAX / 2))
        return Fail(error, "too much light data");

    b.entities = EntityText(desc);
    out.bsp = WriteBsp(b, desc);
    if (desc.version == 29) {
        KitWriter lit;
        lit.raw("KLIT", 4);
        lit.i32(1);
        for (const auto& s : b.samples)
            lit.raw(s.data(), 3);
        out.lit = std::move(lit.bytes);
    }
    out.stats.planes = int(b.planes.size());
    out.stats.nodes = int(b.nodes.size());
    out.stats.leafs = int(b.leafs.size());
    out.stats.faces = int(b.faces.size());
    out.stats.clipnodes = int(b.clipnodes.size());
    out.stats.vertexes = int(b.vertexes.size());
    out.stats.edges = int(b.edges.size());
    out.stats.textures = int(b.textures.size());
    out.stats.submodels = int(b.models.size());
    out.stats.visible_pairs = int(pairs);
    return true;
}

bool MapC_WriteMap(const MapDescription& desc, const std::string& path, bool write_lit)
{
    MapCompiled compiled;
    std::string error;
    if (!MapC_Compile(desc, compiled, &error)) {
        fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    if (!Kit_WriteFile(path, compiled.bsp))
        return false;
    if (write_lit && desc.version == 29) {
        size_t slash = path.find_last_of('/');
        size_t dot = path.find_last_of('.');
        std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? path.substr(0, dot) : path;
        if (!Kit_WriteFile(base + ".lit", compiled.lit))
            return false;
    }
    return true;
}

int MapC_DescriptionContents(const MapDescription& desc, int model, int hull, const float point[3])
{
    const std::vector<MapBox>* boxes = ModelBoxes(desc, model);
    if (!boxes || boxes->empty())
        return MAPC_EMPTY;
    int hmins[3] = {0, 0, 0}, hmaxs[3] = {0, 0, 0};
    if (hull > 0)
        MapC_HullBox(desc.version, hull, hmins, hmaxs);
    // One pass: the bounds of the boxes, and the highest-ranked box holding the point (a
    // hull box grown by the hull's size, [mins - hull maxs, maxs - hull mins)).
    static const int by_rank[] = {MAPC_EMPTY, MAPC_WATER, MAPC_SLIME, MAPC_LAVA, MAPC_SKY, MAPC_SOLID};
    int lo[3], hi[3], best = 0;
    for (int a = 0; a < 3; a++) {
        lo[a] = (*boxes)[0].mins[a];
        hi[a] = (*boxes)[0].maxs[a];
    }
    for (const MapBox& box : *boxes) {
        bool holds = true;
        for (int a = 0; a < 3; a++) {
            lo[a] = std::min(lo[a], box.mins[a]);
            hi[a] = std::max(hi[a], box.maxs[a]);
            if (point[a] < float(box.mins[a] - hmaxs[a]) || point[a] >= float(box.maxs[a] - hmins[a]))
                holds = false;
        }
        if (!holds)
            continue;
        int c = model == 0 ? box.contents : MAPC_SOLID;
        if (hull > 0)
            c = c == MAPC_SOLID || c == MAPC_SKY ? MAPC_SOLID : MAPC_EMPTY;
        int rank = 0;
        while (rank < 5 && by_rank[rank] != c)
            rank++;
        best = std::max(best, rank);
    }
    if (model == 0)
        for (int a = 0; a < 3; a++)
            if (point[a] < float(lo[a] - hmins[a]) || point[a] >= float(hi[a] - hmaxs[a]))
                return MAPC_SOLID;
    return by_rank[best];
}

std::vector<uint8_t> MapC_MakeTextureWad3(const MapDescription& desc)
{
    std::vector<std::string> names;
    auto add = [&](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    for (const MapBox& box : desc.boxes)
        add(box.texture);
    for (const MapEntity& ent : desc.entities)
        for (const MapBox& box : ent.brushes)
            add(box.texture);
    add(desc.outside_texture);
    std::vector<KitWadLump> lumps;
    for (const std::string& name : names) {
        KitMipTex tex;
        tex.name = name;
        tex.picture = TexturePictureOf(desc, name);
        lumps.push_back(Kit_Wad3Texture(tex));
    }
    return Kit_MakeWad3(lumps);
}
