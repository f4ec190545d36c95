// Classic alias model drawing: the shading tables and light of the model being drawn, the
// per-entity animation state, pose selection and blending, the blended frame and its shadow.
// Depends on: the alias model records.
#pragma once

#include "render/alias_model.h"

struct ModelRecord;
struct RenderEntity;

// Brightness of a vertex by the model's yaw sector (16 rows of 22.5 degrees) and its
// light-normal index.
constexpr int SHADEDOT_ROWS = 16;
extern float r_avertexnormal_dots[SHADEDOT_ROWS][256];

// What the entity pass sets before drawing an alias entity: the shaded light colour, the two
// shading rows chosen by yaw and the fraction that moves the first toward the second.
extern float alias_light[3];
extern const float* alias_shadedots;
extern const float* alias_shadedots2;
extern float alias_shade_blend;

// The animation state the drawers keep per entity (the entity record has no room for it): the
// classic pose pair and its start time, and the second-generation frame pair.
struct AliasAnimState {
    const RenderEntity* entity;
    double pose_time;  // real time the current pose began
    int pose1, pose2;  // previous and current pose
    float frame_interval;
    const ModelRecord* k2_model;
    int k2_previous, k2_current;
    double k2_start;  // client time
};
// The state of an entity, made (all zero) on first use.
AliasAnimState* Alias_AnimState(const RenderEntity* ent);
// Forgets every entity's state (a new level).
void Alias_ClearAnimStates();

// The pose of a frame at a client time, and the interval the blend runs over: a group of two
// or more poses steps through them at its interval; anything else lasts 0.1 s.
int Alias_SelectPose(const AliasFrameDesc* frame, double client_time, float* interval);
// Moves the entity to a pose and gives the blend toward it: 0 on a change, then the real time
// since it began x slowmo / interval, at most 1, and 1 while paused.
float Alias_PoseBlend(AliasAnimState* state, int pose, float interval, double real_time,
                      float slow_motion, int paused);

// Draws the interpolated pose (the entity pass sets the transform, texture and light first).
void GL_DrawAliasBlendedFrame(int frame, AliasHeader* header, RenderEntity* ent);
// Draws the flattened shadow (the caller sets colour, blending and depth state).
void R_DrawModelShadow(AliasHeader* header, int pose1, int pose2, RenderEntity* ent);
