// Light styles, dynamic-light marking and the light under a point: animates the 64 styles from
// the client's patterns each frame, marks the world surfaces each live dynamic light reaches
// (one bit per light per surface, valid for the frame of the marking), and samples the world's
// lightmaps straight below a point to light models.
// Depends on: the model table and brush records, the client's light pool and style table, the
// scene's frame counter and visibility marks, cvars.
#pragma once

#include "foundation/mathlib.h"

struct BrushNode;
struct BrushPlane;
struct BrushSurface;
struct ConsoleVar;
struct DynamicLight;
struct ModelRecord;

// Light-style brightnesses (256 = normal); the first 64 follow the client's patterns.
constexpr int MAX_LIGHTSTYLE_VALUES = 256;
constexpr int ANIMATED_LIGHTSTYLES = 64;
extern int r_lightstyle_values[MAX_LIGHTSTYLE_VALUES];

// One new stamp per marking call; the map set-up sets it back to 0.
extern int r_dlight_stamp;

// What R_SampleLightAt leaves for the model drawer: the colour (0..255 scale per channel
// plus r_ambient), and the point and plane where the downward segment met the world.
struct LightSample {
    float colour[3];
    Vector3 spot;
    const BrushPlane* plane;
};
extern LightSample r_lightsample;

// Registered by the renderer set-up ("2", archived).
extern ConsoleVar r_ambient;

void R_UpdateLightStyles();
void R_ApplyDynamicLights();
void R_MarkLitSurfaces(const DynamicLight* light, int index, ModelRecord* model);
void R_MarkLitSurfacesNode(const DynamicLight* light, int index, BrushNode* node);
// Sets the light's bit on the surface, clearing the other bits first when they are from an
// earlier frame.
void R_SetSurfaceLightMark(BrushSurface* surface, int index);
// 1 when the light's bit is set on the surface in the current frame.
int R_SurfaceLitBy(const BrushSurface* surface, int index);
void R_SampleLightAt(const Vector3& point);
