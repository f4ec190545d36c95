// Light styles, dynamic-light marking and the light under a point.
// A light marks a surface by setting its bit in the surface's 256-bit mask; the mask belongs
// to the frame of its last marking, so marks from an earlier frame read as clear.
// Depends on: the model table and brush records, the client's light pool and style table, the
// scene's frame counter, the visibility marks of the world walk, cvars.
#include "render/gl_rlight.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "client/client_state.h"
#include "common/brush_model.h"
#include "common/model_table.h"
#include "foundation/cvar.h"
#include "render/render_state.h"

int r_lightstyle_values[MAX_LIGHTSTYLE_VALUES];
int r_dlight_stamp = 0;
LightSample r_lightsample;
ConsoleVar r_ambient = {"r_ambient", "2", CVAR_FLAG_ARCHIVE};

namespace {

// The stamp of the last marking call that examined each surface of the world, by index. A
// stamp counter set back to 0 (new map) clears them, so a stale stamp never hides a surface.
std::vector<int> surface_stamps;

constexpr float LIGHT_PROBE_DEPTH = 2048;

}  // namespace

void R_UpdateLightStyles()
{
    int tenth = int(cl.time * 10);
    for (int j = 0; j < ANIMATED_LIGHTSTYLES && j < MAX_LIGHTSTYLES; j++) {
        const LightStyle& style = light_styles[j];
        int length = style.length;
        // The client keeps patterns shorter than their buffer; never read past it anyway.
        if (length > LIGHTSTYLE_TEXT - 1)
            length = LIGHTSTYLE_TEXT - 1;
        if (length <= 0) {
            r_lightstyle_values[j] = 256;
            continue;
        }
        // A time before zero (a demo rewound to its start) still picks a letter of the pattern.
        int k = tenth % length;
        if (k < 0)
            k += length;
        r_lightstyle_values[j] = (int(static_cast<signed char>(style.map[k])) - 'a') * 25;
    }
}

void R_SetSurfaceLightMark(BrushSurface* surface, int index)
{
    if (surface->lightframe != r_framecount) {
        memset(surface->dlightbits, 0, sizeof surface->dlightbits);
        surface->lightframe = r_framecount;
    }
    surface->dlightbits[index >> 5] |= 1u << (index & 31);
}

int R_SurfaceLitBy(const BrushSurface* surface, int index)
{
    if (surface->lightframe != r_framecount || index < 0 || index >= MAX_DLIGHTS)
        return 0;
    return (surface->dlightbits[index >> 5] >> (index & 31)) & 1;
}

void R_ApplyDynamicLights()
{
    ModelRecord* world = cl.worldmodel;
    if (!world || !world->nodes)
        return;
    for (int i = 0; i < MAX_DLIGHTS; i++) {
        const DynamicLight* light = &dynamic_lights[i];
        if (light->die < cl.time || light->radius == 0)
            continue;
        R_MarkLitSurfaces(light, i, world);
    }
}

namespace {

int BoxesOverlap(const float* leaf_minmaxs, const Vector3& mins, const Vector3& maxs)
{
    for (int j = 0; j < 3; j++) {
        if (leaf_minmaxs[j] > maxs[j] || leaf_minmaxs[3 + j] < mins[j])
            return 0;
    }
    return 1;
}

// The squared distance from the projected light to the surface's luxel rectangle along one
// axis, added to total.
float AxisReach(int position, int extent)
{
    if (position < 0)
        return float(position) * float(position);
    if (position > extent + 16) {
        float over = float(position - (extent + 16));
        return over * over;
    }
    return 0;
}

void MarkLeafSurfaces(const DynamicLight* light, int index, ModelRecord* model, BrushLeaf* leaf,
                      float reach)
{
    for (int m = 0; m < leaf->nummarksurfaces; m++) {
        BrushSurface* surface = leaf->firstmarksurface[m];
        int64_t number = surface - model->surfaces;
        if (number < 0 || number >= model->numsurfaces)
            continue;
        if (surface_stamps.size() < size_t(model->numsurfaces))
            surface_stamps.resize(size_t(model->numsurfaces), 0);
        if (surface_stamps[size_t(number)] == r_dlight_stamp)
            continue;
        surface_stamps[size_t(number)] = r_dlight_stamp;

        const BrushPlane* plane = surface->plane;
        float dist = Math_Dot(light->origin, plane->normal) - plane->dist;
        float d = (surface->flags & SURF_PLANEBACK) ? -dist : dist;
        if (d < -0.25f || d >= reach)
            continue;
        Vector3 impact = Math_MultiplyAdd(light->origin, -dist, plane->normal);
        const BrushTexMapping* tex = surface->texinfo;
        float total = d * d;
        float limit = reach * reach;
        int axis;
        for (axis = 0; axis < 2; axis++) {
            const float* v = tex->vecs[axis];
            int position = int(impact.x * v[0] + impact.y * v[1] + impact.z * v[2] + v[3]) -
                           surface->texturemins[axis];
            total += AxisReach(position, surface->extents[axis]);
            if (total >= limit)
                break;
        }
        if (axis == 2)
            R_SetSurfaceLightMark(surface, index);
    }
}

}  // namespace

void R_MarkLitSurfaces(const DynamicLight* light, int index, ModelRecord* model)
{
    if (!model || !model->nodes || index < 0 || index >= MAX_DLIGHTS)
        return;
    BrushLeaf* leaf = Mod_PointInLeaf(light->origin, model);
    if (!leaf->compressed_vis) {
        R_MarkLitSurfacesNode(light, index, &model->nodes[model->hulls[0].firstclipnode]);
        return;
    }
    if (r_dlight_stamp == 0)
        surface_stamps.assign(surface_stamps.size(), 0);
    r_dlight_stamp++;
    float reach = 2 * light->radius;
    Vector3 mins = {light->origin.x - reach, light->origin.y - reach, light->origin.z - reach};
    Vector3 maxs = {light->origin.x + reach, light->origin.y + reach, light->origin.z + reach};

    const uint8_t* row = Mod_LeafVisibility(leaf, model);
    for (int i = 0; i < model->numleafs; i++) {
        if (!(row[i >> 3] & (1 << (i & 7))))
            continue;
        BrushLeaf* other = &model->leafs[i + 1];
        if (other->visframe != r_visframecount || other->contents == CONTENTS_SOLID)
            continue;
        if (!BoxesOverlap(other->minmaxs, mins, maxs))
            continue;
        MarkLeafSurfaces(light, index, model, other, reach);
    }
}

namespace {

// Rounds to nearest and clamps into 0..extent; returns the signed distance outside.
int OutsideRectangle(float position, int extent)
{
    int rounded = int(std::lround(position));
    int clamped = rounded < 0 ? 0 : rounded > extent ? extent : rounded;
    return rounded - clamped;
}

}  // namespace

void R_MarkLitSurfacesNode(const DynamicLight* light, int index, BrushNode* node)
{
    ModelRecord* world = cl.worldmodel;
    if (!world || index < 0 || index >= MAX_DLIGHTS)
        return;
    float radius = light->radius;
    while (node && node->contents == 0) {
        const BrushPlane* plane = node->plane;
        float d = (plane->type < 3 ? light->origin[plane->type]
                                   : Math_Dot(light->origin, plane->normal)) - plane->dist;
        if (d > radius) {
            node = node->children[0];
            continue;
        }
        if (d < -radius) {
            node = node->children[1];
            continue;
        }
        // The loader checked every node's surface range against the world's surfaces.
        for (int k = 0; k < node->numsurfaces; k++) {
            int number = node->firstsurface + k;
            if (number >= world->numsurfaces)
                break;
            BrushSurface* surface = &world->surfaces[number];
            const BrushPlane* own = surface->plane;
            Vector3 impact = Math_MultiplyAdd(light->origin, -d, own->normal);
            const BrushTexMapping* tex = surface->texinfo;
            int outside[2];
            for (int axis = 0; axis < 2; axis++) {
                const float* v = tex->vecs[axis];
                float position = impact.x * v[0] + impact.y * v[1] + impact.z * v[2] + v[3] -
                                 surface->texturemins[axis];
                outside[axis] = OutsideRectangle(position, surface->extents[axis]);
            }
            float reach = float(outside[0]) * outside[0] + float(outside[1]) * outside[1] + d * d;
            if (reach < radius * radius)
                R_SetSurfaceLightMark(surface, index);
        }
        BrushNode* front = node->children[0];
        BrushNode* back = node->children[1];
        int front_node = front && front->contents == 0;
        int back_node = back && back->contents == 0;
        if (!front_node && !back_node)
            return;
        if (front_node && back_node)
            R_MarkLitSurfacesNode(light, index, front);
        node = back_node ? back : front;
    }
}

namespace {

// The light of one luxel of a surface, summed over its styles; per channel.
void LuxelLight(const BrushSurface* surface, int smax, int tmax, int s, int t, int out[3])
{
    out[0] = out[1] = out[2] = 0;
    const uint8_t* samples = surface->samples;
    int64_t luxels = int64_t(smax) * tmax;
    for (int k = 0; k < MAXLIGHTMAPS && surface->styles[k] != 255; k++) {
        int scale = r_lightstyle_values[surface->styles[k]];
        const uint8_t* luxel = samples + (k * luxels + int64_t(t) * smax + s) * 3;
        for (int c = 0; c < 3; c++)
            out[c] += luxel[c] * scale / 256;
    }
}

void AddSurfaceLight(const BrushSurface* surface, int ds, int dt)
{
    if (!surface->samples)
        return;
    int smax = (surface->extents[0] >> LUXEL_SHIFT) + 1;
    int tmax = (surface->extents[1] >> LUXEL_SHIFT) + 1;
    int s0 = ds >> 4, t0 = dt >> 4;
    // A point on the far edge of the rectangle has no next column or row: it takes the edge
    // luxel again rather than a luxel of the next row or past the face's samples.
    int s1 = s0 + 1 < smax ? s0 + 1 : s0;
    int t1 = t0 + 1 < tmax ? t0 + 1 : t0;
    int fs = ds & 15, ft = dt & 15;
    int l00[3], l01[3], l10[3], l11[3];
    LuxelLight(surface, smax, tmax, s0, t0, l00);
    LuxelLight(surface, smax, tmax, s1, t0, l01);
    LuxelLight(surface, smax, tmax, s0, t1, l10);
    LuxelLight(surface, smax, tmax, s1, t1, l11);
    for (int c = 0; c < 3; c++) {
        int top = (l00[c] * (16 - fs) + l01[c] * fs) >> 4;
        int bottom = (l10[c] * (16 - fs) + l11[c] * fs) >> 4;
        r_lightsample.colour[c] += float((top * (16 - ft) + bottom * ft) >> 4);
    }
}

// 1 when the segment met a surface (lit or not) below the start.
int RecursiveLightPoint(const ModelRecord* world, BrushNode* node, const Vector3& start,
                        const Vector3& end)
{
    while (node && node->contents == 0) {
        const BrushPlane* plane = node->plane;
        float front = Math_Dot(start, plane->normal) - plane->dist;
        float back = Math_Dot(end, plane->normal) - plane->dist;
        int side = front < 0;
        if (side == (back < 0)) {
            node = node->children[side];
            continue;
        }
        float frac = front / (front - back);
        Vector3 mid = Math_MultiplyAdd(start, frac, Math_Subtract(end, start));
        if (RecursiveLightPoint(world, node->children[side], start, mid))
            return 1;
        r_lightsample.spot = mid;
        r_lightsample.plane = plane;
        for (int k = 0; k < node->numsurfaces; k++) {
            int number = node->firstsurface + k;
            if (number >= world->numsurfaces)
                break;
            const BrushSurface* surface = &world->surfaces[number];
            if (surface->flags & SURF_DRAWTILED)
                continue;
            const BrushTexMapping* tex = surface->texinfo;
            int s = int(Math_Dot(mid, {tex->vecs[0][0], tex->vecs[0][1], tex->vecs[0][2]}) + tex->vecs[0][3]);
            int t = int(Math_Dot(mid, {tex->vecs[1][0], tex->vecs[1][1], tex->vecs[1][2]}) + tex->vecs[1][3]);
            if (s < surface->texturemins[0] || t < surface->texturemins[1])
                continue;
            int ds = s - surface->texturemins[0];
            int dt = t - surface->texturemins[1];
            if (ds > surface->extents[0] || dt > surface->extents[1])
                continue;
            AddSurfaceLight(surface, ds, dt);
            return 1;
        }
        // The far side is searched with the whole segment again, as the start side was not.
        node = node->children[!side];
    }
    return 0;
}

}  // namespace

void R_SampleLightAt(const Vector3& point)
{
    ModelRecord* world = cl.worldmodel;
    r_lightsample.plane = nullptr;
    if (!world || !world->nodes || !world->lightdata) {
        r_lightsample.colour[0] = r_lightsample.colour[1] = r_lightsample.colour[2] = 255;
        return;
    }
    for (float& c : r_lightsample.colour)
        c = r_ambient.value;
    Vector3 end = {point.x, point.y, point.z - LIGHT_PROBE_DEPTH};
    RecursiveLightPoint(world, &world->nodes[world->hulls[0].firstclipnode], point, end);
}
