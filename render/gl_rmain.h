// Scene rendering and entity passes: turns the filled view (r_viewdef) and the client's
// visible entities into a 3-D picture. Frame set-up, the frustum and projection, the world,
// terrain, sky and liquids, the entities sorted far to near in two passes around the liquid
// surfaces, the particles and coronas, the weapon model, the screen tint and brightness, and the
// OpenGL fog. Every OpenGL call is made only while a context exists, so the decisions can run
// headless.
// Depends on: the client state (entities, lights, level state, the view's blend), the client
// through the renderer's call-up table (contents shift and blend, lights, HUD pictures), the
// model table and drawers, world surfaces, lights, fog zones, the particle systems, coronas,
// the mirror pass, cvars, the host (errors, clock).
#pragma once

#include "render/render.h"

struct BrushPlane;
struct ConsoleVar;
struct ModelRecord;
struct RenderEntity;

// The four frustum planes of the current view.
extern BrushPlane r_frustum[4];
// The previous frame's view leaf.
extern BrushLeaf* r_oldviewleaf;
// Depth range of the scene (0..1, or 0..0.5 while mirrors are drawn).
extern float r_depth_min, r_depth_max;
// Set while the weapon model is drawn: entities are placed where they are, not interpolated.
extern int r_no_interpolation;
// The sun's offset from the view origin.
extern Vector3 r_sun_offset;
// The contents of the world leaf at each visible entity's origin this frame, by its place in
// the visible list (-1 open air); pass 0 draws the open-air ones.
constexpr int SCENE_MAX_ENTITIES = 1024;
extern int r_entity_contents[SCENE_MAX_ENTITIES];
// The saved model-view matrix of the view.
extern float r_world_matrix[16];

void R_DrawScene();
void R_DrawEntityPass(int pass);
void R_DrawAliasEntity(RenderEntity* ent, int cull);
void R_InterpolatedTransform(RenderEntity* ent, int yaw_only);
float R_TraceFraction(const Vector3& start, const Vector3& end);

void R_PrepareFrame();
void R_BuildFrustum();
void R_SetupProjection();
void R_PrepareEntities();
void R_DrawViewModel();
// The tint of the screen blend and the brightness pass over the finished scene; sets every
// state it relies on and hands back the base state.
void R_DrawViewBlend();
// The state each drawing path of the scene may count on at its start and hands back, the one
// the context starts with: blending source-alpha / one-minus-source-alpha on, depth test and
// depth writes on, alpha test off, texturing on with the texture replacing the colour, white.
// The scene puts it back between its steps, so a path that leaves something changed cannot
// spoil the next one.
void R_SetBaseDrawState();
void R_DrawSunFlare();
void R_DrawLaserSight();
void R_UpdateFocusLight();
void R_DrawCloudPlane();

// Pieces of the above that make no OpenGL calls.
// r_mirroralpha clamped into 0..1 (stored back when it changed).
void R_ClampMirrorAlpha();
// The viewport of a view rectangle (2-D space w x h) inside a GL window of gw x gh.
struct ViewportRect {
    int x, y, width, height;
};
ViewportRect R_ViewportFor(int x, int y, int width, int height, int w, int h, int gw, int gh);
// The fade of an alias entity by distance (gl_fademodels): sets its alpha and effect number;
// 0 when it is too far to be drawn.
int R_FadeByDistance(RenderEntity* ent);
// 1 when the weapon model is to be drawn this frame.
int R_ViewModelVisible();
// The sun brightness drift of gl_sun 2: dbrightness falls while the sun is seen, else rises.
void R_SunBrightnessStep(int sun_visible);
// The interpolated placement of an entity now (updates its interpolation fields).
void R_InterpolatedPlacement(RenderEntity* ent, Vector3* origin, Vector3* angles);
// The light colour of an alias entity (world light, dynamic lights, smoothing); fills
// alias_light and the shading rows.
void R_LightAliasEntity(RenderEntity* ent);

// How the passes draw each model type (the renderer's drawers by default; a test puts its own
// here to see the order).
struct SceneEntityDrawers {
    void (*brush)(RenderEntity* ent);
    void (*sprite)(RenderEntity* ent);
    void (*alias)(RenderEntity* ent);
    void (*picture)(RenderEntity* ent);
    void (*tagged)(RenderEntity* ent);
};
extern SceneEntityDrawers scene_drawers;
