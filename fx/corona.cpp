// Coronas and entity halos (see corona.h). The table lives for one draw: the draw releases
// every slot it visits, drawn or hidden, so a corona shows for exactly one view unless it is
// queued again. Until a draw runs with r_drawflares on, queued coronas simply wait.
#include "fx/corona.h"

#include "client/chase.h"
#include "client/client_state.h"
#include "common/model_table.h"
#include "foundation/cvar.h"
#include "fx/haze_textures.h"
#include "render/gl_fog.h"
#include "render/gl_texman.h"
#include "render/render_cvars.h"
#include "render/render_state.h"
#include "render/vid_state.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

// Queues light glows in a fixed table and draws them as additive camera-facing quads, and
// separately draws a soft disc around entities whose model asks for one. The R_AddCorona variants
// funnel into R_AddCoronaTextured, which fills a free slot; R_DrawCoronas later empties the table,
// tests visibility and hands visible entries to R_DrawCorona. Slot 0 is never filled, because
// index 0 means "no free slot". Entity halos bypass the table: R_DrawEntityHalo gets its colour
// from R_EntityHaloColour and draws at once. Both drawing routines read the current view vectors,
// so these must be set first.
Corona corona_table[CORONA_SLOTS];
int corona_drawn, corona_hidden;

// The model effect kind whose halo is a warm glow that grows with distance.
constexpr int FX_KIND_WARM_HALO = 15;
constexpr float HALO_FADE_DISTANCE = 1024;

namespace {

// Colour components are meant to be 0..255; anything else (or NaN) is clamped rather than
// converted out of range.
uint8_t ColourByte(float value)
{
    int v = Math_FloatToInt(value);
    if (v < 0)
        return 0;
    if (v > 255)
        return 255;
    return uint8_t(v);
}

}  // namespace

void R_ClearCoronas()
{
    // All-zero slots have used == 0, which is what marks them free.
    memset(corona_table, 0, sizeof corona_table);
}

int R_FindFreeCorona()
{
    // Searches from the top down and stops before index 0, which is reserved for the full-table
    // result.
    for (int i = CORONA_SLOTS - 1; i >= 1; i--)
        if (!corona_table[i].used)
            return i;
    return 0;
}

void R_AddCoronaTextured(const Vector3& origin, int size, int type, int alpha, float red, float green, float blue,
                         int texture)
{
    const int slot = R_FindFreeCorona();
    if (slot == 0)
        return;  // full: effects never fail loudly, the corona is dropped until the next draw
    Corona* c = &corona_table[slot];
    c->used = 1;
    c->origin = origin;
    c->size = size;
    c->type = type;
    c->alpha = alpha;
    c->red = ColourByte(red);
    c->green = ColourByte(green);
    c->blue = ColourByte(blue);
    c->texture = texture;
}

void R_AddCorona(const Vector3& origin, int size, int type, int alpha, float red, float green, float blue)
{
    R_AddCoronaTextured(origin, size, type, alpha, red, green, blue, haze_textures[HAZE_TEX_FGLOW]);
}

void R_AddWhiteCorona(const Vector3& origin, float size, int type, float alpha)
{
    R_AddCorona(origin, Math_FloatToInt(size), type, Math_FloatToInt(alpha), 255, 255, 255);
}

void R_DrawCoronas()
{
    // Leaves the counters as well as the table untouched, so entries keep their slots and new ones
    // are dropped once it fills.
    if (r_drawflares.value == 0)
        return;
    corona_drawn = 0;
    corona_hidden = 0;
    for (int i = 1; i < CORONA_SLOTS; i++) {
        Corona* c = &corona_table[i];
        if (!c->used)
            continue;
        // Released before the visibility test so hidden coronas give up their slot too; the other
        // fields stay intact for R_DrawCorona below.
        c->used = 0;
        bool visible = c->type == CORONA_ALWAYS;
        if (!visible) {
            Vector3 impact, normal;
            // A trace fraction of exactly 1 means nothing was hit between the eye and the corona.
            visible = ChaseCam_TraceAll(r_view_origin, c->origin, &impact, &normal) == 1.0f;
        }
        if (visible) {
            corona_drawn++;
            R_DrawCorona(c);
        } else {
            corona_hidden++;
        }
    }
}

void R_DrawCorona(const Corona* c)
{
    if (!vid_gl_context)
        return;
    // With unit view vectors the quad reaches 0.75 * size from its centre along each axis, so size
    // 10 gives a square 15 units wide.
    const Vector3 u = Math_Scale(r_view_up, 0.75f);
    const Vector3 r = Math_Scale(r_view_right, 0.75f);
    const Vector3 corner[4] = {Math_Add(u, r), Math_Subtract(r, u), Math_Scale(Math_Add(u, r), -1),
                               Math_Subtract(u, r)};
    const float coords[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};

    const bool fog = gl_fogenable.value != 0;
    // Fog would blend its own colour into the fragments, and additive blending would then brighten
    // the whole quad.
    if (fog)
        glDisable(GL_FOG);
    glEnable(GL_DITHER);
    // The trace has already decided visibility, so nearby geometry must not cut into the quad.
    glDisable(GL_DEPTH_TEST);
    GL_Bind(c->texture);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // Alpha keeps only its low eight bits instead of being clamped like the colours: 300 becomes
    // 44.
    glColor4ub(c->red, c->green, c->blue, uint8_t(c->alpha & 0xff));
    glPushMatrix();
    glTranslatef(c->origin.x, c->origin.y, c->origin.z);
    const float s = float(c->size);
    glScalef(s, s, s);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        glTexCoord2f(coords[i][0], coords[i][1]);
        glVertex3f(corner[i].x, corner[i].y, corner[i].z);
    }
    glEnd();
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
    if (fog)
        glEnable(GL_FOG);
    // Puts back the blend, texture and colour state that the code drawn next expects.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
}

int R_EntityHaloColour(const RenderEntity* ent, float colour[3])
{
    const ModelRecord* model = ent->model;
    if (!model)
        return 0;
    const float d = Math_Length(Math_Subtract(ent->origin, r_view_origin));
    // Written as a negated comparison so that a NaN distance also yields no halo; colour is left
    // unset whenever 0 is returned.
    if (!(d > model->glow_radius))
        return 0;  // no halo from inside it
    if (model->effect_kind == FX_KIND_WARM_HALO) {
        // Reduces to 0.75 * d / 1024: at 512 units g is 0.375, giving 0.375, 0.2625, 0.15. It is
        // not capped, so it passes 1 beyond about 1365 units.
        const float g = (1 - (HALO_FADE_DISTANCE - d) / HALO_FADE_DISTANCE) * 0.75f;
        colour[0] = g;
        colour[1] = 0.7f * g;
        colour[2] = 0.4f * g;
    } else {
        colour[0] = model->glow_colour[0];
        colour[1] = model->glow_colour[1];
        colour[2] = model->glow_colour[2];
    }
    return 1;
}

void R_DrawEntityHalo(RenderEntity* ent)
{
    float colour[3];
    // The null test must come first because R_EntityHaloColour dereferences ent; its success also
    // guarantees a non-null model below.
    if (!ent || !R_EntityHaloColour(ent, colour) || !vid_gl_context)
        return;
    const float radius = ent->model->glow_radius;
    Vector3 origin = ent->origin;
    if (ent->model->effect_kind == FX_KIND_WARM_HALO)
        origin.z += 4;

    const bool fog = gl_fogenable.value != 0;
    if (fog)
        glDisable(GL_FOG);
    // The halo must not write depth, or it would block things drawn behind it later.
    glDepthMask(GL_FALSE);
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE, GL_ONE);
    glBegin(GL_TRIANGLE_FAN);
    glColor3f(colour[0], colour[1], colour[2]);
    // Pulls the fan's centre towards the viewer by one radius, making a cone whose tip faces the
    // eye.
    const Vector3 centre = Math_MultiplyAdd(origin, -radius, r_view_forward);
    glVertex3f(centre.x, centre.y, centre.z);
    // A black rim adds nothing under GL_ONE, GL_ONE blending, so the glow fades smoothly to its
    // edge.
    glColor3f(0, 0, 0);
    // Seventeen rim points in 22.5 degree steps: the first at 360 and the last at 0 coincide,
    // which closes the fan.
    for (int i = 16; i >= 0; i--) {
        const double a = i * 22.5 * M_PI / 180.0;
        Vector3 v = Math_MultiplyAdd(origin, radius * float(cos(a)), r_view_right);
        v = Math_MultiplyAdd(v, radius * float(sin(a)), r_view_up);
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
    glColor3f(1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
    if (fog)
        glEnable(GL_FOG);
}
