// Classic alias model drawing: the interpolated pose (two poses walked in command-list order,
// shaded by light-normal index and yaw) and the flattened ground shadow, with the per-entity
// animation state both keep. Frame numbers come from servers and game programs, so a frame
// outside the model is drawn as frame 0 and a pose remembered from a model that has since
// been reloaded smaller is brought back in range.
// Depends on: the alias loader (header layout), the client state (times, pause, view entity),
// cvars, the world trace, the random generator, the console.
#include "render/gl_mdl_draw.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "client/chase.h"
#include "client/client_state.h"
#include "common/collision.h"
#include "common/model_table.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/rng.h"

// Turns a frame number into vertices in two steps: Alias_SelectPose picks the pose for the client
// time, then Alias_PoseBlend records it in the entity's state and says how far the move from the
// previous pose has gone. GL_DrawAliasBlendedFrame runs both and mixes the two poses while walking
// the command list. R_DrawModelShadow takes its poses from the caller and only reads the timing
// that the blended draw left in the state, so it belongs after that draw. The light and shading
// globals must be set before the blended draw.
float r_avertexnormal_dots[SHADEDOT_ROWS][256];
float alias_light[3] = {1, 1, 1};
const float* alias_shadedots = r_avertexnormal_dots[0];
const float* alias_shadedots2 = r_avertexnormal_dots[0];
float alias_shade_blend = 0;

namespace {

// A smooth brightness by normal and yaw sector within 0.7..1.99; the normals from 162 on are
// unlit extras and stay at 1. The first entries of the first two rows are fixed values.
struct ShadeTableInit {
    // Fills the table during static initialisation, before main runs. A row step of 0.3927 radians
    // is 22.5 degrees, so sixteen rows close a full circle and the last blends smoothly into the
    // first. The formula spans 0.80 to 1.90 at the extremes.
    ShadeTableInit()
    {
        for (int r = 0; r < SHADEDOT_ROWS; r++) {
            for (int n = 0; n < 256; n++) {
                float value = 1.0f;
                if (n < 162) {
                    value = 1.35f + 0.55f * std::sin(n * 0.7f + r * 0.3927f) * std::cos(n * 0.31f);
                    value = value < 0.7f ? 0.7f : value > 1.99f ? 1.99f : value;
                }
                r_avertexnormal_dots[r][n] = value;
            }
        }
        // Must follow the loop, which would otherwise overwrite these entries.
        const float row0[8] = {1.23f, 1.30f, 1.47f, 1.35f, 1.56f, 1.71f, 1.37f, 1.38f};
        const float row1[8] = {1.26f, 1.26f, 1.48f, 1.23f, 1.50f, 1.71f, 1.14f, 1.19f};
        memcpy(r_avertexnormal_dots[0], row0, sizeof row0);
        memcpy(r_avertexnormal_dots[1], row1, sizeof row1);
    }
} shade_table_init;

// Open-addressed by the entity's address; a full table reuses the slot it lands on.
constexpr int ANIM_STATES = 4096;
AliasAnimState anim_states[ANIM_STATES];

constexpr int EFFECT_FLICKER = 25;  // candles and lanterns
constexpr int EFFECT_SHIMMER = 26;

float ShadeOf(const float* row, int index)
{
    return row ? row[index] : 1.0f;
}

}  // namespace

AliasAnimState* Alias_AnimState(const RenderEntity* ent)
{
    uintptr_t key = reinterpret_cast<uintptr_t>(ent);
    // The shift drops low address bits that alignment tends to leave equal. The remainder is taken
    // while the value is still unsigned, so the index cannot be negative.
    int start = int((key >> 4) * 2654435761u % ANIM_STATES);
    // Probes onward with wraparound. An empty slot proves the entity is absent, which holds
    // because slots are never freed singly: they are replaced in place or all cleared together.
    for (int i = 0; i < ANIM_STATES; i++) {
        AliasAnimState* state = &anim_states[(start + i) % ANIM_STATES];
        if (state->entity == ent)
            return state;
        if (!state->entity) {
            state->entity = ent;
            return state;
        }
    }
    AliasAnimState* state = &anim_states[start];
    memset(state, 0, sizeof *state);
    state->entity = ent;
    return state;
}

void Alias_ClearAnimStates()
{
    memset(anim_states, 0, sizeof anim_states);
}

int Alias_SelectPose(const AliasFrameDesc* frame, double client_time, float* interval)
{
    int pose = frame->firstpose;
    if (frame->numposes >= 2 && frame->interval > 0) {
        // With firstpose 10, four poses and an interval of 0.25, time 1.5 gives step 6, 6 % 4 = 2,
        // so pose 12.
        pose += int(client_time / frame->interval) % frame->numposes;
        *interval = frame->interval;
    } else {
        *interval = 0.1f;
    }
    return pose;
}

float Alias_PoseBlend(AliasAnimState* state, int pose, float interval, double real_time, float slow_motion,
                      int paused)
{
    state->frame_interval = interval;
    // The change is recorded even while paused, and that call returns 0. A new state already holds
    // pose 0, so an entity starting in pose 0 does not count as changed.
    if (pose != state->pose2) {
        state->pose_time = real_time;
        state->pose1 = state->pose2;
        state->pose2 = pose;
        return 0;
    }
    if (paused)
        return 1;
    // A pose begun 0.05 s ago, at slow motion 0.5 and interval 0.1, gives 0.25. The interval must
    // not be zero; Alias_SelectPose never returns one that is.
    float blend = float((real_time - state->pose_time) * slow_motion / interval);
    if (blend > 1)
        blend = 1;
    if (blend < 0)
        blend = 0;
    return blend;
}

void GL_DrawAliasBlendedFrame(int frame, AliasHeader* header, RenderEntity* ent)
{
    ModelRecord* model = ent->model;
    float alpha = ent->alpha;
    // Only the player's own entity seen from the chase camera takes this alpha; a zero setting
    // keeps the entity's own.
    if (chase_active.value != 0 && cl.viewentity >= 0 && cl.viewentity < MAX_CLIENT_ENTITIES &&
        ent == &client_entities[cl.viewentity]) {
        const ConsoleVar* trans = Cvar_Bind(&chase_trans);
        if (trans && trans->value != 0)
            alpha = trans->value;
    }
    int kind = model ? model->effect_kind : 0;
    // Comes after the chase alpha and so overrides it, with a new random value on each draw.
    if (kind == EFFECT_FLICKER)
        alpha = (Rng_Next() % 100) * 0.01f;

    if (frame < 0 || frame >= header->numframes) {
        Console_DevPrintf("GL_DrawAliasBlendedFrame: no such frame %d\n", frame);
        frame = 0;
    }
    float interval;
    int pose = Alias_SelectPose(&Alias_FrameDescs(header)[frame], cl.time, &interval);
    AliasAnimState* state = Alias_AnimState(ent);
    float blend = Alias_PoseBlend(state, pose, interval, host_clock, slowmo.value, cl.paused);
    // An unusable old pose is replaced by the current one, so both ends match and no movement is
    // blended.
    int pose1 = state->pose1 >= 0 && state->pose1 < header->numposes ? state->pose1 : pose;

    const AliasPackedVertex* verts1 = Alias_PoseVerts(header) + int64_t(pose1) * header->poseverts;
    const AliasPackedVertex* verts2 = Alias_PoseVerts(header) + int64_t(pose) * header->poseverts;
    const AliasCommand* order = Alias_Commands(header);
    int fullbright = model && model->fullbright;
    for (;;) {
        // Each run is a vertex count followed by two texture coordinates per vertex; zero ends the
        // list. A negative count marks a fan, so the sign is read before it is dropped.
        int count = (order++)->count;
        if (!count)
            break;
        glBegin(count < 0 ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP);
        if (count < 0)
            count = -count;
        do {
            glTexCoord2f(order[0].coord, order[1].coord);
            order += 2;
            float a = alpha;
            if (fullbright) {
                glColor4f(1, 1, 1, a);
            } else {
                int n1 = verts1->lightnormalindex, n2 = verts2->lightnormalindex;
                // Blends by pose within each yaw row, then between rows. If the rows give 1.2 and
                // 1.6 and alias_shade_blend is 0.25, the shade is 1.3.
                float s1 = ShadeOf(alias_shadedots, n1) + blend * (ShadeOf(alias_shadedots, n2) - ShadeOf(alias_shadedots, n1));
                float s2 = ShadeOf(alias_shadedots2, n1) +
                           blend * (ShadeOf(alias_shadedots2, n2) - ShadeOf(alias_shadedots2, n1));
                float shade = s1 + alias_shade_blend * (s2 - s1);
                if (kind == EFFECT_SHIMMER && blend > 0)
                    a = 0.2f;
                glColor4f(shade * alias_light[0], shade * alias_light[1], shade * alias_light[2], a);
            }
            float p[3];
            for (int k = 0; k < 3; k++) {
                float factor = blend;
                // Throws each axis off separately, beyond either pose if need be: blend 0.5, count
                // 4 and a remainder of 2 give 0.5 + 1 - 2 = -0.5.
                if (kind == EFFECT_SHIMMER)
                    factor = blend + float((count - 1) % 2) - float(Rng_Next() % 3);
                // Positions stay in packed units here, whereas the shadow applies the header's
                // scale and origin itself.
                p[k] = verts1->v[k] + factor * (verts2->v[k] - verts1->v[k]);
            }
            glVertex3fv(p);
            verts1++;
            verts2++;
        } while (--count);
        glEnd();
    }
    glColor4f(1, 1, 1, 1);
}

void R_DrawModelShadow(AliasHeader* header, int pose1, int pose2, RenderEntity* ent)
{
    if (pose1 < 0 || pose1 >= header->numposes)
        pose1 = 0;
    if (pose2 < 0 || pose2 >= header->numposes)
        pose2 = 0;
    AliasAnimState* state = Alias_AnimState(ent);
    // A state that has not been through Alias_PoseBlend has interval 0, which would divide by zero
    // below.
    float interval = state->frame_interval > 0 ? state->frame_interval : 0.1f;
    float blend = float((host_clock - state->pose_time) / interval);
    if (blend > 1)
        blend = 1;
    if (blend < 0)
        blend = 0;

    // The ground under the entity.
    Vector3 ground = ent->origin;
    Vector3 normal = {0, 0, 1};
    // Without a world the shadow lies level at the entity's origin. The plane's normal is taken
    // only when the trace hits something.
    if (cl.worldmodel) {
        TraceResult trace;
        Vector3 down = ent->origin;
        down.z -= 4096;
        SV_InitTrace(&trace, down);
        SV_RecursiveHullCheck(&cl.worldmodel->hulls[0], cl.worldmodel->hulls[0].firstclipnode, 0, 1,
                              ent->origin, down, &trace);
        ground = trace.endpos;
        if (trace.fraction < 1)
            normal = trace.plane_normal;
    }
    float yaw = ent->angles.y * float(M_PI) / 180.0f;
    float sine = std::sin(yaw), cosine = std::cos(yaw);
    // Limits the divisor, so near-vertical ground cannot stretch the shadow without bound.
    float nz = normal.z > 0.1f ? normal.z : 0.1f;
    // Height relative to the entity's origin, raised on slopes: ground 24 below with normal.z 0.8
    // gives -24 + 4 = -20.
    float base = ground.z - ent->origin.z + 20 * (1 - normal.z);

    const AliasPackedVertex* verts1 = Alias_PoseVerts(header) + int64_t(pose1) * header->poseverts;
    const AliasPackedVertex* verts2 = Alias_PoseVerts(header) + int64_t(pose2) * header->poseverts;
    const AliasCommand* order = Alias_Commands(header);
    for (;;) {
        int count = (order++)->count;
        if (!count)
            break;
        glBegin(count < 0 ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP);
        if (count < 0)
            count = -count;
        do {
            // The coordinates are unused but must be stepped over to reach the next count.
            order += 2;
            float p[3];
            for (int k = 0; k < 3; k++) {
                float a = verts1->v[k] * header->scale[k] + header->scale_origin[k];
                float b = verts2->v[k] * header->scale[k] + header->scale_origin[k];
                p[k] = a + blend * (b - a);
            }
            // The ground's rise under the vertex once turned by the entity's yaw.
            float dx = p[0] * cosine - p[1] * sine;
            float dy = p[0] * sine + p[1] * cosine;
            // Replaces the vertex's own height, which flattens the model. For normal (0.6, 0, 0.8)
            // and dx 8, the ground is 4.8 / 0.8 = 6 lower. The x and y sent stay unturned, so the
            // yaw must come from the current matrix.
            p[2] = base - (normal.x * dx + normal.y * dy) / nz;
            glVertex3fv(p);
            verts1++;
            verts2++;
        } while (--count);
        glEnd();
    }
}
