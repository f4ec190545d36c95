// Scene rendering and entity passes: the frame set-up, frustum and projection, the scene order
// around the liquid surfaces, the far-to-near entity passes, alias entities with their light,
// fade, shadow and placement, the weapon model, the screen tint and brightness, the sun, the
// laser sight, the focus light and the cloud plane.
#include "render/gl_rmain.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "client/chase.h"
#include "client/client_state.h"
#include "common/brush_model.h"
#include "common/collision.h"
#include "common/model_table.h"
#include "common/protocol.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/rng.h"
#include "foundation/sys.h"
#include "fx/corona.h"
#include "fx/gl_part2.h"
#include "fx/haze.h"
#include "render/gl_fog.h"
#include "render/gl_md3.h"
#include "render/gl_mdl_draw.h"
#include "render/gl_modelfx.h"
#include "render/gl_rlight.h"
#include "render/gl_rmisc.h"
#include "render/gl_rsurf.h"
#include "render/gl_screen.h"
#include "render/gl_texman.h"
#include "render/render.h"
#include "render/render_hooks.h"
#include "render/terrain.h"
#include "render/vid_state.h"
#include "server/server.h"
#include "sound/sound.h"

// --- Frame state (the shared scene state is in render_state.cpp) ----------------------------

BrushLeaf* r_oldviewleaf = nullptr;
// The four side planes of the view, all passing through the eye with normals pointing inwards.
// R_BuildFrustum refills them for each scene, and their normals need not have length 1, because
// only the side a box lies on is asked.
BrushPlane r_frustum[4];
// The depth range in use. R_DrawViewModel narrows it to its first 30 per cent for the weapon and
// then puts it back.
float r_depth_min = 0, r_depth_max = 1;
// Set only while the weapon model is drawn; EntityPlacement reads it.
int r_no_interpolation = 0;
Vector3 r_sun_offset = {30, 40, 800};
// The modelview matrix as R_SetupProjection leaves it: the view transform alone, before an
// entity's own transform is multiplied in.
float r_world_matrix[16];

// The items bit of the invisibility power-up.
constexpr int ITEM_INVISIBILITY = 0x80000;
// Effect numbers the passes look at.
constexpr int EFFECTNUM_ALWAYS_INTERPOLATE = 51;
// Contents codes read here.
constexpr int CONTENTS_OPEN_AIR = -1;
constexpr int CONTENTS_IN_WATER = -3;
constexpr int CONTENTS_OF_SKY = -6;

// The entity passes ask for the frustum test (1); R_DrawViewModel calls R_DrawAliasEntity with 0
// instead.
static void DefaultAlias(RenderEntity* ent) { R_DrawAliasEntity(ent, 1); }
static void DefaultPicture(RenderEntity* ent) { CallUp(render_hooks.add_entity_picture, ent); }
// R_DrawEntityPass draws through this table, one entry per model type, so replacing an entry
// changes how that type is drawn without touching the pass.
SceneEntityDrawers scene_drawers = {R_DrawBrushEntity, R_DrawSpriteEntity, DefaultAlias, DefaultPicture,
                                    R_DrawK3Model};

// The smoothed light of each entity: the entity record has no room for it, so it is kept here
// by the entity's place in the client's arrays (one spare slot for any other record).
static Vector3 smoothed_client[MAX_CLIENT_ENTITIES];
static Vector3 smoothed_static[MAX_STATIC_ENTITIES];
static Vector3 smoothed_other;

// The slot is found by address range, so the entity must be the record in the client's array and
// not a copy. Records outside both arrays, such as the weapon's, share the one spare slot.
static Vector3* SmoothedLight(const RenderEntity* ent)
{
    if (ent >= client_entities && ent < client_entities + MAX_CLIENT_ENTITIES)
        return &smoothed_client[ent - client_entities];
    if (ent >= static_entities && ent < static_entities + MAX_STATIC_ENTITIES)
        return &smoothed_static[ent - static_entities];
    return &smoothed_other;
}

static ModelRecord* WorldModel() { return cl.worldmodel; }

// Contents of the world leaf holding the point; without a loaded world every point counts as open
// air.
static int PointContents(const Vector3& point)
{
    ModelRecord* world = WorldModel();
    if (!world || !world->nodes)
        return CONTENTS_OPEN_AIR;
    BrushLeaf* leaf = Mod_PointInLeaf(point, world);
    return leaf ? leaf->contents : CONTENTS_OPEN_AIR;
}

// A line trace through hull 0 of the client's world model.
static TraceResult WorldTrace(const Vector3& start, const Vector3& end)
{
    // Without a world or clip nodes the caller gets the trace just as SV_InitTrace set it up.
    TraceResult trace;
    SV_InitTrace(&trace, end);
    ModelRecord* world = WorldModel();
    if (!world || !world->hulls[0].clipnodes)
        return trace;
    SV_RecursiveHullCheck(&world->hulls[0], world->hulls[0].firstclipnode, 0, 1, start, end, &trace);
    return trace;
}

float R_TraceFraction(const Vector3& start, const Vector3& end) { return WorldTrace(start, end).fraction; }

// --- View and frustum -----------------------------------------------------------------------

void R_ClampMirrorAlpha()
{
    // The cvar is written only when its value differs from the limit, so a settled value causes no
    // write per frame. The negated test below also catches a value that is not a number, which
    // ends as 0. R_RenderView later compares with exactly 1.
    if (r_mirroralpha.value >= 1) {
        if (r_mirroralpha.value != 1)
            Cvar_SetNumber("r_mirroralpha", 1);
    } else if (!(r_mirroralpha.value > 0)) {
        if (r_mirroralpha.value != 0)
            Cvar_SetNumber("r_mirroralpha", 0);
    }
}

// Sets the per-frame values that the rest of R_DrawScene reads, so it must run before the light
// marking and the frustum: those need the new frame number and the view axes.
void R_PrepareFrame()
{
    R_UpdateLightStyles();
    // The new number makes the surface light marks and the entities' visframe of the last frame
    // stale without clearing them.
    r_framecount++;
    r_view_origin = r_viewdef.origin;
    Math_AnglesToAxes(r_viewdef.angles, &r_view_forward, &r_view_right, &r_view_up);
    // Saved before the new leaf is looked up, so that a change of leaf can be noticed.
    r_oldviewleaf = r_viewleaf;
    ModelRecord* world = WorldModel();
    r_viewleaf = (world && world->nodes) ? Mod_PointInLeaf(r_view_origin, world) : nullptr;
    CallUp(render_hooks.contents_shift, r_viewleaf ? r_viewleaf->contents : CONTENTS_OPEN_AIR);
    CallUp(render_hooks.mix_blend);
    r_world_polys = r_entity_polys = 0;
}

// Bit i is set when component i is negative: (-1, 2, -3) gives 1 + 4 = 5.
static int SignBits(const Vector3& normal)
{
    int bits = 0;
    for (int i = 0; i < 3; i++)
        if (normal[i] < 0)
            bits |= 1 << i;
    return bits;
}

// Each normal is the forward vector turned by 90 degrees less half the field of view: a field of
// 60 turns it by 60. At 90 the turn is 45 degrees, which the plain sum or difference of two axes
// gives without trigonometry. That branch looks at fov_x alone and sets the upper and lower planes
// at 45 degrees too.
void R_BuildFrustum()
{
    if (r_viewdef.fov_x == 90) {
        r_frustum[0].normal = Math_Add(r_view_forward, r_view_right);
        r_frustum[1].normal = Math_Subtract(r_view_forward, r_view_right);
        r_frustum[2].normal = Math_Add(r_view_forward, r_view_up);
        r_frustum[3].normal = Math_Subtract(r_view_forward, r_view_up);
    } else {
        Math_RotateAroundAxis(&r_frustum[0].normal, r_view_up, r_view_forward, -(90 - r_viewdef.fov_x / 2));
        Math_RotateAroundAxis(&r_frustum[1].normal, r_view_up, r_view_forward, 90 - r_viewdef.fov_x / 2);
        Math_RotateAroundAxis(&r_frustum[2].normal, r_view_right, r_view_forward, 90 - r_viewdef.fov_y / 2);
        Math_RotateAroundAxis(&r_frustum[3].normal, r_view_right, r_view_forward, -(90 - r_viewdef.fov_y / 2));
    }
    for (BrushPlane& plane : r_frustum) {
        // Types below 3 mean a plane square to one axis, tested on one coordinate; 5 marks these
        // as planes of any slope.
        plane.type = 5;
        plane.dist = Math_Dot(r_view_origin, plane.normal);
        plane.signbits = uint8_t(SignBits(plane.normal));
    }
}

// Returns 1 as soon as one plane has the whole box behind it. A box near a corner of the view can
// be off screen and still return 0, so 1 is a reason to skip and 0 is no proof of being seen.
int R_BoxOutsideFrustum(const Vector3& mins, const Vector3& maxs)
{
    for (const BrushPlane& plane : r_frustum)
        if (BoxOnPlaneSide(mins, maxs, &plane) == 2)
            return 1;
    return 0;
}

// Scales a rectangle of the w by h screen to the gw by gh window. With a 640 by 480 screen, a 1280
// by 960 window and a view of 640 by 400 at 0, 0, the result is x 0, y 160, width 1280, height
// 800.
ViewportRect R_ViewportFor(int x, int y, int width, int height, int w, int h, int gw, int gh)
{
    // A screen without size would divide by zero below; the whole window is used instead.
    if (w <= 0 || h <= 0)
        return {0, 0, gw, gh};
    int x0 = x * gw / w;
    int x1 = (x + width) * gw / w;
    // OpenGL counts rows from the bottom and the screen from the top, so the top edge becomes the
    // larger y.
    int y1 = (h - y) * gh / h;
    int y0 = (h - y - height) * gh / h;
    // Integer division rounds down, so an edge inside the window is moved out by one pixel to
    // leave no uncovered strip. Column 3 of 320 in a window 800 wide gives 7, then 6.
    if (x0 > 0)
        x0--;
    if (x1 < gw)
        x1++;
    if (y1 < gh)
        y1++;
    if (y0 < 0)
        y0--;
    return {x0, y0, x1 - x0, y1 - y0};
}

void R_SetupProjection()
{
    if (!vid_gl_context)
        return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const ViewportRect v = R_ViewportFor(r_viewdef.vrect_x, r_viewdef.vrect_y, r_viewdef.vrect_width,
                                         r_viewdef.vrect_height, vid_info.width, vid_info.height,
                                         vid_window_width, vid_window_height);
    glViewport(vid_gl_x + v.x, vid_gl_y + v.y, v.width, v.height);
    if (r_mirror_pass)
        R_MirrorFlip();
    else
        glCullFace(GL_FRONT);
    // Half the height of the near plane at distance 4; dividing by 360 halves the angle and turns
    // it into radians together. A fov_y of 90 gives 4.
    const double ymax = 4 * std::tan(r_viewdef.fov_y * M_PI / 360);
    const double aspect = r_viewdef.vrect_height > 0 ? double(r_viewdef.vrect_width) / r_viewdef.vrect_height : 1;
    // r_aspect is added to both sides in near-plane units, so it widens the picture without
    // changing its height.
    glFrustum(-ymax * aspect - r_aspect.value, ymax * aspect + r_aspect.value, -ymax, ymax, 4, 9900);
    // A mirror view keeps the back-face cull of its flip: the reflection reverses the winding,
    // and culling front faces again would show the mirrored world inside out.
    if (!r_mirror_pass)
        glCullFace(GL_FRONT);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // These two turns map the world's axes (x forward, z up) to OpenGL's (looking down negative z,
    // y up).
    glRotatef(-90, 1, 0, 0);
    glRotatef(90, 0, 0, 1);
    // A point meets these calls in reverse order: it is moved relative to the eye first, then
    // turned by yaw, pitch and roll. Changing the order would swing the world around the wrong
    // centre.
    glRotatef(-r_viewdef.angles.z, 1, 0, 0);
    glRotatef(-r_viewdef.angles.x, 0, 1, 0);
    glRotatef(-r_viewdef.angles.y, 0, 0, 1);
    glTranslatef(-r_viewdef.origin.x, -r_viewdef.origin.y, -r_viewdef.origin.z);
    glGetFloatv(GL_MODELVIEW_MATRIX, r_world_matrix);
    if (gl_cull.value)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
}

// --- Entities --------------------------------------------------------------------------------

static RenderEntity* PlayerEntity()
{
    // The view entity's number is checked before it is used as an index; callers must handle null.
    if (cl.viewentity < 0 || cl.viewentity >= MAX_CLIENT_ENTITIES)
        return nullptr;
    return &client_entities[cl.viewentity];
}

// Written as a negated range so that 0, a negative value and one that is not a number all become
// 1. An alpha of 0 therefore means opaque here, not invisible.
static void ClampAlphaScale(RenderEntity* ent)
{
    if (!(ent->alpha > 0 && ent->alpha <= 1))
        ent->alpha = 1;
    if (!(ent->scale > 0 && ent->scale <= 4))
        ent->scale = 1;
}

// The drawn flags of this frame's passes, by place in the visible list.
static_assert(SCENE_MAX_ENTITIES == MAX_VISIBLE_ENTITIES);
static uint8_t entity_drawn[MAX_VISIBLE_ENTITIES];
int r_entity_contents[SCENE_MAX_ENTITIES];

// Must run once the visible list is filled and before the two entity passes: it clears the drawn
// flags and stores the contents that decide which pass takes each entity.
void R_PrepareEntities()
{
    RenderEntity* player = PlayerEntity();
    for (int i = 0; i < num_visible_entities && i < MAX_VISIBLE_ENTITIES; i++) {
        RenderEntity* ent = visible_entities[i];
        entity_drawn[i] = 0;
        r_entity_contents[i] = CONTENTS_OPEN_AIR;
        if (!ent)
            continue;
        // The origin alone decides, so a model half in water belongs wholly to one side.
        r_entity_contents[i] = PointContents(ent->origin);
        // Shown on the player's own model, the full view pitch would tilt the whole body; 30 per
        // cent is kept. The entity record itself is changed.
        if (ent == player && ent->model && ent->model->type == ModelAlias)
            ent->angles.x *= 0.3f;
        ClampAlphaScale(ent);
    }
}

static float DistanceSquared(const Vector3& a, const Vector3& b)
{
    const Vector3 d = Math_Subtract(a, b);
    return Math_Dot(d, d);
}

// Pass 0 draws the entities in open air, pass 1 the others. Each round scans the whole list for
// the farthest one not yet drawn and draws it, so translucent models blend over what lies behind
// them. The cost grows with the square of the list's length.
void R_DrawEntityPass(int pass)
{
    const int count = num_visible_entities < MAX_VISIBLE_ENTITIES ? num_visible_entities : MAX_VISIBLE_ENTITIES;
    for (;;) {
        int best = -1;
        float best_distance = 0;
        for (int i = 0; i < count; i++) {
            RenderEntity* ent = visible_entities[i];
            if (!ent || entity_drawn[i] || !ent->model)
                continue;
            const int open_air = r_entity_contents[i] == CONTENTS_OPEN_AIR;
            if ((pass == 0) != open_air)
                continue;
            const float d = DistanceSquared(ent->origin, r_viewdef.origin);
            // The comparison is strict and starts from 0: of two equally distant entities the
            // earlier is drawn first, and one whose origin is exactly the view's is passed over.
            if (d > best_distance) {
                best_distance = d;
                best = i;
            }
        }
        if (best < 0)
            return;
        // Set before the drawing and for unknown model types too; without it the next round would
        // pick the same entity and the loop would not end.
        entity_drawn[best] = 1;
        current_entity = visible_entities[best];
        switch (current_entity->model->type) {
        case ModelBrush:
            scene_drawers.brush(current_entity);
            // The brush model is drawn a second time with the wireframe flag up and no depth test,
            // so its lines show through whatever is in front.
            if (gl_wireframe.value) {
                r_wireframe_pass = 1;
                if (vid_gl_context)
                    glDisable(GL_DEPTH_TEST);
                scene_drawers.brush(current_entity);
                if (vid_gl_context)
                    glEnable(GL_DEPTH_TEST);
                r_wireframe_pass = 0;
            }
            break;
        case ModelSprite: scene_drawers.sprite(current_entity); break;
        case ModelAlias: scene_drawers.alias(current_entity); break;
        case ModelPicture: scene_drawers.picture(current_entity); break;
        case ModelTagged: scene_drawers.tagged(current_entity); break;
        default: break;
        }
        // A brush entity's two-pass surfaces end with blending off; the next entity may be a
        // translucent model or a sprite that needs it.
        R_SetBaseDrawState();
    }
}

// Returns 0 when the entity is not to be drawn. With gl_fademodels the alpha falls from 1 at 800
// units to 0 at 1200 (1000 units give 0.5), and beyond that the entity is marked hidden. The mark
// is lifted when it comes nearer; without the cvar an existing mark still counts.
int R_FadeByDistance(RenderEntity* ent)
{
    if (gl_fademodels.value) {
        const float a = 3 - Math_Length(Math_Subtract(r_view_origin, ent->origin)) / 400;
        ent->alpha = a;
        if (a < 0) {
            ent->alpha = 0.1f;
            ent->effectnum = EFFECTNUM_HIDDEN;
        } else if (a > 1) {
            ent->alpha = 1;
            ent->effectnum = 0;
        } else {
            ent->effectnum = 0;
        }
    }
    return ent->effectnum != EFFECTNUM_HIDDEN;
}

// The remainder of a negative number is negative in C++, so the row count is added before a second
// remainder: with 16 rows, -1 gives 15.
static int Wrap16(int n) { return ((n % SHADEDOT_ROWS) + SHADEDOT_ROWS) % SHADEDOT_ROWS; }

// Leaves its result in the alias_ globals that the model drawers read, so it must run for each
// entity just before its drawing.
void R_LightAliasEntity(RenderEntity* ent)
{
    Vector3 light;
    if (ent->model->fullbright) {
        light = {1, 1, 1};
    } else {
        R_SampleLightAt(ent->origin);
        light = {r_lightsample.colour[0], r_lightsample.colour[1], r_lightsample.colour[2]};
        for (const DynamicLight& dl : dynamic_lights) {
            if (dl.die < cl.time)
                continue;
            // Dynamic light falls off in a straight line with distance: a radius of 200 at 150
            // units adds 50 times the light's colour. Walls between the two are not considered.
            const float d = dl.radius - Math_Length(Math_Subtract(dl.origin, ent->origin));
            if (d > 0) {
                light.x += d * dl.colour[0];
                light.y += d * dl.colour[1];
                light.z += d * dl.colour[2];
            }
        }
    }
    // Yaw in sixteenths of a turn picks the two nearest rows of the shading table. A yaw of 100
    // gives 4.44, so rows 5 and 4 with a blend of 0.56; a whole number gives the same row twice
    // and a blend of 0.
    const float y = ent->angles.y * 16 / 360;
    const float up = std::ceil(y), down = std::floor(y);
    alias_shadedots = r_avertexnormal_dots[Wrap16(int(up))];
    alias_shadedots2 = r_avertexnormal_dots[Wrap16(int(down))];
    alias_shade_blend = up - y;
    if (!ent->model->fullbright) {
        // Brings the 0..255 scale to the drawer's: a sample of 200 becomes 1.
        light = Math_Scale(light, 0.005f);
        Vector3* smooth = SmoothedLight(ent);
        // Total darkness takes effect at once and clears the memory, so the next light starts from
        // nothing.
        if (light.x == 0 && light.y == 0 && light.z == 0) {
            *smooth = {0, 0, 0};
        } else {
            // Averaging with the last result softens jumps: going from 0 to a steady 1 gives 0.5,
            // 0.75, 0.875. The step is per call, so it settles faster at a higher frame rate.
            light = Math_Scale(Math_Add(light, *smooth), 0.5f);
            *smooth = light;
        }
    }
    alias_light[0] = light.x;
    alias_light[1] = light.y;
    alias_light[2] = light.z;
}

// The number of an entity in the client's entity array, or -1.
static int ClientEntityNumber(const RenderEntity* ent)
{
    if (ent >= client_entities && ent < client_entities + MAX_CLIENT_ENTITIES)
        return int(ent - client_entities);
    return -1;
}

// Multiplies the entity's transform into the current matrix, so the caller must push before and
// pop after.
static void EntityPlacement(RenderEntity* ent)
{
    if (r_no_interpolation && ent->effectnum != EFFECTNUM_ALWAYS_INTERPOLATE)
        R_EntityTransform(ent, 0);
    else
        R_InterpolatedTransform(ent, 0);
}

// Draws the skin, then the glowing texels over it, then the halo and the shadow.
// R_LightAliasEntity must have run, since the shadow's strength reads alias_light.
static void DrawClassicAlias(RenderEntity* ent, ModelRecord* model, AliasHeader* header, const Vector3& mins)
{
    // Counted before the context test, so the r_speeds figure is right without OpenGL too.
    r_entity_polys += header->numtris;
    if (!vid_gl_context)
        return;
    glPushMatrix();
    EntityPlacement(ent);
    // The vertices are scaled first and moved second, as OpenGL applies the later call first; this
    // turns the stored coordinates into model units.
    glTranslatef(header->scale_origin.x, header->scale_origin.y, header->scale_origin.z);
    glScalef(header->scale.x, header->scale.y, header->scale.z);
    int skin = ent->skin;
    if (skin < 0 || skin >= header->numskins)
        skin = 0;
    // Four skin images shown in turn at ten per second: at time 1.3 the count is 13, which gives
    // image 1. The mask keeps a negative time inside 0..3 as well.
    const int frame = int(cl.time * 10) & 3;
    GL_Bind(header->gl_texturenum[skin][frame]);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const int n = ClientEntityNumber(ent);
    // Replaces the skin bound above with the player's own coloured one. Client entities are
    // numbered from 1, so entity 1 uses the first texture; the last test keeps the number inside
    // the block of player textures.
    if (ent->colormap != vid_info.colormap && !gl_nocolors.value && n >= 1 && n <= cl.maxclients &&
        n <= PLAYER_SKIN_TEXTURES)
        GL_Bind(r_playertextures + n - 1);
    if (extra_fx.value)
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    if (model->effect_kind != 5 && model->draw_mesh)
        GL_DrawAliasBlendedFrame(ent->frame, header, ent);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    if (header->fb_texturenum[skin][frame] && gl_fbr.value) {
        // The mask's texels outside the glowing colours are transparent: only blending keeps
        // the skin under them (the passes before may have left it off).
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        GL_Bind(header->fb_texturenum[skin][frame]);
        GL_DrawAliasBlendedFrame(ent->frame, header, ent);
    }
    glPopMatrix();
    if (gl_glows.value && model->glow_radius)
        R_DrawEntityHalo(ent);
    if (r_shadows.value && !model->no_shadow && model->draw_mesh) {
        glPushMatrix();
        // Yaw only: pitch and roll would tilt the shadow off the floor. Calling this again in the
        // same frame is harmless, because the clock has not moved and the blend comes out the
        // same.
        R_InterpolatedTransform(ent, 1);
        const Vector3 down = {ent->origin.x, ent->origin.y, ent->origin.z - 4096};
        const TraceResult trace = WorldTrace(ent->origin, down);
        glDisable(GL_TEXTURE_2D);
        // The shadow is tested against depth but does not write it, so it cannot hide what is
        // drawn later.
        glDepthMask(GL_FALSE);
        // The shadow fades with the height of the box above the ground: at alpha 1, 30 units up
        // gives 0.5 and 60 units gives 0.
        float alpha = ent->alpha - (mins.z - trace.endpos.z) / 60;
        if (softshadow.value) {
            if (alpha < 0)
                alpha = 1.0f;
        } else {
            // A dim model casts a weaker shadow: light of 0.8 in each channel allows at most 0.6.
            const float most = (alias_light[0] + alias_light[1] + alias_light[2]) / 4;
            if (alpha > most)
                alpha = most;
        }
        glColor4f(0, 0, 0, alpha);
        AliasAnimState* state = Alias_AnimState(ent);
        R_DrawModelShadow(header, state->pose1, state->pose2, ent);
        glDepthMask(GL_TRUE);
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        glPopMatrix();
    }
}

// Effects, fading, corona and bubbles come before the frustum test, so a model just off screen
// still produces them; only lighting and drawing are skipped. Fading comes before the corona so
// that a hidden model gets none.
void R_DrawAliasEntity(RenderEntity* ent, int cull)
{
    ModelRecord* model = ent ? ent->model : nullptr;
    if (!model)
        return;
    const Vector3 mins = Math_Add(ent->origin, model->mins);
    const Vector3 maxs = Math_Add(ent->origin, model->maxs);
    if (model->effect_kind)
        R_RunModelEffects(ent);
    if (!R_FadeByDistance(ent))
        return;
    if (model->halo_size)
        R_AddWhiteCorona(ent->origin, float(model->halo_size), 0, 50);
    // The roll is 0..100, so a value of 5 passes for 5 rolls in 101. The leaf lookup comes last
    // because it is the costliest test.
    if (r_autobubbles.value && (Rng_Next() % 101) < r_autobubbles.value &&
        PointContents(ent->origin) == CONTENTS_IN_WATER)
        HazeFx_SpawnBubble(ent->origin);
    if (cull && R_BoxOutsideFrustum(mins, maxs))
        return;
    R_LightAliasEntity(ent);

    void* data = Mod_Extradata(model);
    if (!data)
        return;
    // Generation 2 models have their own header layout and drawer; all others are read as the
    // classic header, so this test must precede the cast.
    if (model->generation == 2) {
        auto* header = static_cast<K2Header*>(data);
        r_entity_polys += header->numtris;
        if (!vid_gl_context)
            return;
        glPushMatrix();
        EntityPlacement(ent);
        int skin = ent->skin;
        if (skin < 0 || skin >= header->numskins)
            skin = 0;
        if (header->numskins > 0)
            GL_Bind(K2_SkinTextures(header)[skin]);
        R_SetupK2AliasFrame(ent->frame, header, ent);
        glPopMatrix();
        return;
    }
    DrawClassicAlias(ent, model, static_cast<AliasHeader*>(data), mins);
}

// Takes the short way round: from 350 to 10 degrees the difference is -340, which becomes 20. One
// correction is enough for angles that each lie within a single turn.
static float WrapDifference(float d)
{
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    return d;
}

// Slides an entity from its last known place to the new one over a tenth of a second, with
// separate clocks for position and angles. The two ends are stored in the entity, so a call
// changes its state. After a step from 0 to 8, calls show 0 at first, 4 after 0.05 seconds and 8
// from 0.1 seconds on.
void R_InterpolatedPlacement(RenderEntity* ent, Vector3* origin, Vector3* angles)
{
    const float now = float(host_clock);
    auto blend_of = [&](float start) {
        // Reaches 1 after 0.1 seconds at normal speed and after 0.2 with slowmo at 0.5. A paused
        // game shows the end position at once.
        float blend = (now - start) * 10 * slowmo.value;
        if (cl.paused || blend > 1)
            blend = 1;
        return blend;
    };

    // On first use, or when the last move began over a second ago, both ends are set to the
    // current place. This keeps a reused or long unseen entity from sliding across the map.
    if (ent->translate_start_time == 0 || now - ent->translate_start_time > 1) {
        ent->translate_start_time = now;
        ent->origin1 = ent->origin2 = ent->origin;
    }
    float blend;
    if (ent->origin.x == ent->origin2.x && ent->origin.y == ent->origin2.y && ent->origin.z == ent->origin2.z) {
        blend = blend_of(ent->translate_start_time);
    } else {
        // A new target: the slide starts again from the previous target, even if that had not been
        // reached on screen yet.
        ent->translate_start_time = now;
        ent->origin1 = ent->origin2;
        ent->origin2 = ent->origin;
        blend = 0;
    }
    *origin = Math_MultiplyAdd(ent->origin1, blend, Math_Subtract(ent->origin2, ent->origin1));

    if (ent->rotate_start_time == 0 || now - ent->rotate_start_time > 1) {
        ent->rotate_start_time = now;
        ent->angles1 = ent->angles2 = ent->angles;
    }
    if (ent->angles.x == ent->angles2.x && ent->angles.y == ent->angles2.y && ent->angles.z == ent->angles2.z) {
        blend = blend_of(ent->rotate_start_time);
    } else {
        ent->rotate_start_time = now;
        ent->angles1 = ent->angles2;
        ent->angles2 = ent->angles;
        blend = 0;
    }
    for (int i = 0; i < 3; i++)
        (*angles)[i] = ent->angles1[i] + blend * WrapDifference(ent->angles2[i] - ent->angles1[i]);
}

void R_InterpolatedTransform(RenderEntity* ent, int yaw_only)
{
    Vector3 origin = ent->origin, angles = ent->angles;
    // Runs even without a context, so the stored ends keep following the entity.
    R_InterpolatedPlacement(ent, &origin, &angles);
    if (!vid_gl_context)
        return;
    glTranslatef(origin.x, origin.y, origin.z);
    glRotatef(angles.y, 0, 0, 1);
    if (!yaw_only) {
        // Pitch is stored with the opposite sign to OpenGL's turn about y. Yaw, pitch, roll and
        // scale must stay in this order, since each acts in the frame left by the one before.
        glRotatef(-angles.x, 0, 1, 0);
        glRotatef(angles.z, 1, 0, 0);
    }
    glScalef(ent->scale, ent->scale, ent->scale);
}

// Same transform from the record's current values; the stored ends of the interpolation are
// neither read nor moved.
void R_EntityTransform(RenderEntity* ent, int yaw_only)
{
    if (!vid_gl_context)
        return;
    glTranslatef(ent->origin.x, ent->origin.y, ent->origin.z);
    glRotatef(ent->angles.y, 0, 0, 1);
    if (!yaw_only) {
        glRotatef(-ent->angles.x, 0, 1, 0);
        glRotatef(ent->angles.z, 1, 0, 0);
    }
    glScalef(ent->scale, ent->scale, ent->scale);
}

// --- Weapon model, blend, sun and extras ---------------------------------------------------

int R_ViewModelVisible()
{
    if (!r_drawviewmodel.value || chase_active.value)
        return 0;
    if (cl.items & ITEM_INVISIBILITY)
        return 0;
    if (cl.stats[STAT_HEALTH] <= 0)
        return 0;
    return cl.viewent.model != nullptr;
}

void R_DrawViewModel()
{
    if (!R_ViewModelVisible())
        return;
    RenderEntity* view = &cl.viewent;
    RenderEntity* player = PlayerEntity();
    // The weapon takes the player's alpha and scale, so it turns translucent together with the
    // player.
    view->alpha = player ? player->alpha : 1;
    view->scale = player ? player->scale : 1;
    ClampAlphaScale(view);
    // With the full range 0..1 the weapon gets depths 0..0.3, so it stays in front of nearly all
    // of the world and does not sink into a wall close by.
    if (vid_gl_context)
        glDepthRange(r_depth_min, r_depth_min + 0.3 * (r_depth_max - r_depth_min));
    // The weapon is placed straight from its record; interpolated, it would trail the view by up
    // to a tenth of a second. The flag must be cleared again, or the next scene's models would
    // stop sliding.
    r_no_interpolation = 1;
    R_DrawAliasEntity(view, 0);
    r_no_interpolation = 0;
    if (vid_gl_context)
        glDepthRange(r_depth_min, r_depth_max);
}

// A square 200 units wide across the x axis, which R_DrawViewBlend has turned to face the viewer.
// At distance 10 it reaches about 84 degrees to each side and so fills any usual field of view.
static void Quad(float x, float colour_r, float colour_g, float colour_b, float alpha)
{
    glColor4f(colour_r, colour_g, colour_b, alpha);
    glBegin(GL_QUADS);
    glVertex3f(x, 100, 100);
    glVertex3f(x, -100, 100);
    glVertex3f(x, -100, -100);
    glVertex3f(x, 100, -100);
    glEnd();
}

// The state that entity drawers, particles and coronas start from. Call it after any step that may
// leave blending, depth writes or texturing changed.
void R_SetBaseDrawState()
{
    if (!vid_gl_context)
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
    glDisable(GL_ALPHA_TEST);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
}

void R_DrawViewBlend()
{
    if (brightness.value == 1.0f && screen_blend[3] == 0)
        return;
    if (!vid_gl_context)
        return;
    // The tint is a mix with the picture below: it needs blending whatever the passes before
    // it left behind (the world's two-pass surfaces end with blending off), and no alpha test,
    // fog or depth test between it and the screen.
    const GLboolean fog = glIsEnabled(GL_FOG);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    // The view transform is dropped and not put back, so nothing that needs world coordinates may
    // follow in this frame.
    glLoadIdentity();
    glRotatef(-90, 1, 0, 0);
    glRotatef(90, 0, 0, 1);
    if (screen_blend[3])
        Quad(10, screen_blend[0], screen_blend[1], screen_blend[2], screen_blend[3]);
    if (brightness.value != 1.0f) {
        float level = brightness.value;
        if (level < 0.2f)
            level = 0.2f;
        if (level < 1) {
            // With white as colour, each square multiplies the picture by 2 minus its alpha. A
            // brightness of 0.5 gives 1.5 per square and 2.25 for both, so lower values brighten;
            // above 1 nothing is drawn.
            glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
            Quad(10, 1, 1, 1, level + dbrightness.value);
            Quad(11, 1, 1, 1, level + dbrightness.value);
        }
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    // The fog stays for the frame as the scene set it.
    if (fog)
        glEnable(GL_FOG);
}

// Moves dbrightness by 0.001 per call, down to about -0.2 while the sun is seen and back to about
// 0 otherwise, some 200 frames each way. R_DrawViewBlend adds it to the squares' alpha, so it
// matters only while brightness is below 1.
void R_SunBrightnessStep(int sun_visible)
{
    if (gl_sun.value != 2)
        return;
    if (sun_visible) {
        if (dbrightness.value > -0.2f)
            Cvar_SetNumber("dbrightness", dbrightness.value - 0.001f);
    } else if (dbrightness.value < 0) {
        Cvar_SetNumber("dbrightness", dbrightness.value + 0.001f);
    }
}

void R_DrawSunFlare()
{
    if (!gl_sun.value || client_conn.state != CONN_CONNECTED || client_conn.playback || coop.value ||
        deathmatch.value)
        return;
    const Vector3 sun = Math_Add(r_view_origin, r_sun_offset);
    const TraceResult trace = WorldTrace(r_viewdef.origin, sun);
    // The trace stops at the boundary of the sky; looking 3 units higher reads the contents beyond
    // it.
    const Vector3 raised = {trace.endpos.x, trace.endpos.y, trace.endpos.z + 3};
    const int visible = PointContents(raised) == CONTENTS_OF_SKY;
    if (visible) {
        R_AddWhiteCorona(sun, 1800, 2, 40);
        R_AddWhiteCorona(sun, 400, 2, 80);
        R_AddWhiteCorona(sun, 2000, 2, 10);
    }
    R_SunBrightnessStep(visible);
}

void R_DrawLaserSight()
{
    Vector3 forward, right, up;
    Math_AnglesToAxes(cl.viewangles, &forward, &right, &up);
    // The beam has a fixed length and is not traced; the depth test hides what lies behind a wall.
    const Vector3 end = Math_MultiplyAdd(r_view_origin, 4096, forward);
    Vector3 start = Math_MultiplyAdd(r_view_origin, 16, right);
    start.z -= 8;
    R_AddCorona(end, 80, 2, 155, 250, 100, 100);
    R_DrawColouredLine(start, end, 0.7f, 0, 0);
}

void R_DrawColouredLine(const Vector3& start, const Vector3& end, float red, float green, float blue)
{
    if (!vid_gl_context)
        return;
    // Opaque whatever the caller's colour alpha was; texturing and white come back after.
    glDisable(GL_TEXTURE_2D);
    glColor4f(red, green, blue, 1);
    glBegin(GL_LINES);
    glVertex3f(start.x, start.y, start.z);
    glVertex3f(end.x, end.y, end.z);
    glEnd();
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

// Lights the spot being looked at. Each light is claimed under its own fixed number and renewed
// every frame; the 0.1 second life lets them go out soon after mod_focus is switched off.
void R_UpdateFocusLight()
{
    const Vector3 end = Math_MultiplyAdd(r_view_origin, 4096, r_view_forward);
    const TraceResult trace = WorldTrace(r_view_origin, end);
    DynamicLight* dl = CallUp(render_hooks.claim_dynamic_light, 4000);
    if (dl) {
        // Pulled back 5 units from the hit point, so the light stands in front of the surface and
        // not in its plane.
        dl->origin = Math_MultiplyAdd(trace.endpos, -5, r_view_forward);
        // Grows with distance, from 100 close up to 500 at 4096 units or more.
        dl->radius = trace.fraction * 400 + 100;
        dl->die = float(cl.time + 0.1);
        dl->decay = 200;
    }
    // Further lights along the line of sight: mod_focus 4 adds three, at 32, 64 and 96 units with
    // radii 124, 128 and 132. A value of 1 adds none.
    for (int i = 1; i < mod_focus.value && i < MAX_DLIGHTS; i++) {
        dl = CallUp(render_hooks.claim_dynamic_light, 421621 + i);
        if (!dl)
            continue;
        dl->origin = Math_MultiplyAdd(r_view_origin, 32.0f * i, r_view_forward);
        dl->origin = Math_Add(dl->origin, {32, 32, 32});
        dl->radius = 4.0f * i + 120;
        dl->die = float(cl.time + 0.1);
        dl->decay = 100;
    }
}

void R_DrawCloudPlane()
{
    static char loaded_name[128] = "";
    static int cloud_texture = 0;
    // Loads only when the name changes, so a failed load is not tried again each frame. The
    // comparison stops at 127 characters, the most the copy holds; otherwise a longer name would
    // reload every frame.
    if (vid_gl_context && strncmp(loaded_name, r_cloudimage.text, sizeof loaded_name - 1) != 0) {
        snprintf(loaded_name, sizeof loaded_name, "%s", r_cloudimage.text);
        cloud_texture = GL_LoadExternalTexture(loaded_name, 0, 1);
    }
    if (!cloud_texture) {
        Console_Printf("no cloud tex\n");
        return;
    }
    GL_Bind(cloud_texture);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    glPushMatrix();
    // Only x and y grow; the height comes straight from r_cloudz. The square is centred on the
    // world's origin, not on the viewer.
    glScalef(r_cloudscale.value, r_cloudscale.value, 1);
    const float z = r_cloudz.value;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(-1, -1, z);
    glTexCoord2f(0, 0);
    glVertex3f(1, -1, z);
    glTexCoord2f(1, 0);
    glVertex3f(1, 1, z);
    glTexCoord2f(1, 1);
    glVertex3f(-1, 1, z);
    glEnd();
    glPopMatrix();
    glDepthMask(GL_TRUE);
}

// --- The scene ------------------------------------------------------------------------------

// Each step starts from the base state: the liquids end with blending off, and the entity
// drawers, particles and coronas that follow count on it being on.
static void DrawAroundLiquids(int first, int second)
{
    R_DrawEntityPass(first);
    R_SetBaseDrawState();
    if (gl_particles.value)
        HazeFx_Draw(first);
    R_DrawLiquidChain();
    R_SetBaseDrawState();
    // The coronas follow the liquids, so a liquid surface is not blended over their glow.
    R_DrawCoronas();
    R_DrawEntityPass(second);
    R_SetBaseDrawState();
    if (gl_particles.value)
        HazeFx_Draw(second);
    R_SetBaseDrawState();
}

// The order matters: frame state, light marks, frustum and matrices first, then the opaque world,
// then everything blended over it. The mirror pass also runs with r_mirror_pass set, which the
// projection and the particle step read.
void R_DrawScene()
{
    if (gl_sun.value)
        r_sun_offset = {gl_sun_x.value, gl_sun_y.value, gl_sun_z.value};
    if (zone_enable.value)
        R_FogZoneTransition();
    if (r_norefresh.value)
        return;
    double start_time = 0;
    if (r_speeds.value) {
        // Waits for earlier OpenGL work, so its cost is not counted in this scene's time.
        if (vid_gl_context)
            glFinish();
        start_time = SysWin_ClockSeconds();
        r_world_polys = r_entity_polys = 0;
    }
    R_PrepareFrame();
    R_ApplyDynamicLights();
    R_BuildFrustum();
    R_SetupProjection();
    R_MarkVisibleLeaves();
    R_DrawWorldModel();
    R_SetBaseDrawState();
    Terrain_Draw();
    R_SetBaseDrawState();
    if (mod_lsig.value)
        R_DrawLaserSight();
    // The world's surfaces were marked and drawn already, so these lights reach them in the next
    // frame, while the models drawn below take them now.
    if (mod_focus.value)
        R_UpdateFocusLight();
    S_MixExtra();
    R_PrepareEntities();
    // Particles advance once per frame; a mirror view draws them again without moving them.
    if (!r_mirror_pass)
        HazeFx_Update();
    R_DrawSunFlare();
    if (r_cloudplane.value)
        R_DrawCloudPlane();
    R_SetBaseDrawState();
    // No contents tint means the eye is outside any liquid: what lies in liquid is drawn first,
    // then the surface over it, then the things in the air. With the eye inside, the two sides
    // change places.
    if (cl.cshifts[CSHIFT_CONTENTS].percent == 0)
        DrawAroundLiquids(1, 0);
    else
        DrawAroundLiquids(0, 1);
    Part2_Frame();
    R_SetBaseDrawState();
    if (r_speeds.value) {
        const int ms = int((SysWin_ClockSeconds() - start_time) * 1000);
        Console_Printf("%3i ms  %4i wpoly %4i epoly\n", ms, r_world_polys, r_entity_polys);
    }
    if (!vid_gl_context)
        return;
    // Set at the end, so it covers what follows this scene (the mirror and the weapon) and the
    // next frame's world.
    glDisable(GL_FOG);
    if (gl_fogenable.value) {
        const float colour[4] = {gl_fogred.value, gl_foggreen.value, gl_fogblue.value, 1};
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogfv(GL_FOG_COLOR, colour);
        glFogf(GL_FOG_START, gl_fogstart.value);
        glFogf(GL_FOG_END, gl_fogend.value);
        glEnable(GL_FOG);
    }
}

// Draws the whole 3-D picture: the scene, its mirror image if a mirror face was met, the weapon,
// then the tint. The mirror flags are cleared first because the scene sets r_mirror_seen anew.
void R_RenderView()
{
    if (!world_render_entity.model || !cl.worldmodel)
        Host_Error("R_RenderView: NULL worldmodel");
    R_ClampMirrorAlpha();
    r_mirror_seen = 0;
    r_mirror_pass = 0;
    if (vid_gl_context && gl_finish.value)
        glFinish();
    // At exactly 1 mirrors are opaque, so no reflection needs a share of the depth buffer and the
    // full range is used.
    if (r_mirroralpha.value == 1) {
        if (vid_gl_context) {
            if (gl_clear.value || gl_wireonly.value)
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            else
                glClear(GL_DEPTH_BUFFER_BIT);
        }
        r_depth_min = 0;
        r_depth_max = 1;
        if (vid_gl_context)
            glDepthFunc(GL_LEQUAL);
    } else {
        R_ClearViewBuffers();
    }
    if (vid_gl_context)
        glDepthRange(r_depth_min, r_depth_max);
    RenderEntity* player = PlayerEntity();
    // Adds the player's own body to the list. The count is tested first because the list has a
    // fixed size.
    if (firstperson.value && !cl.intermission && num_visible_entities < MAX_VISIBLE_ENTITIES && player)
        visible_entities[num_visible_entities++] = player;
    R_DrawScene();
    if (r_mirror_seen) {
        R_RenderMirror();
        // The mirror face is laid over its reflection with blending, which it then turns off.
        R_SetBaseDrawState();
    }
    // Drawn after the mirror so that the reflection cannot cover the weapon; the tint comes last
    // to colour both.
    R_DrawViewModel();
    R_DrawViewBlend();
}
