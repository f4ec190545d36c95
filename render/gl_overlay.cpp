// Surface overlays and planting (see gl_overlay.h). The overlay textures are loaded by other
// start-ups under their file names; this module finds their numbers in the texture table by
// that name and looks again only when the table has grown, so a missing image costs no file
// search per frame. The grass model is found in the model table the same way.
// Seeds come from vertex positions the map gave: every float-to-integer step is held inside
// int range first, and every frame number is taken with a modulo that cannot go negative.
#include "render/gl_overlay.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "client/client_state.h"
#include "common/brush_model.h"
#include "common/model_table.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "render/draw.h"
#include "render/gl_rmain.h"
#include "render/gl_rsurf.h"
#include "render/gl_texman.h"
#include "render/gl_warp.h"
#include "render/render_cvars.h"
#include "render/render_hooks.h"
#include "render/vid_state.h"
#include "server/server.h"

namespace {

// A texture another start-up loaded, found by its identifier.
struct NamedTexture {
    const char* name;
    int texnum;
    int seen_count;  // gl_texture_count when last looked up; -1 never
};

NamedTexture detail_texture = {OVERLAY_DETAIL_TEXTURE, 0, -1};
NamedTexture geodetail_texture = {OVERLAY_GEODETAIL_TEXTURE, 0, -1};

int TextureNumber(NamedTexture* t)
{
    if (t->texnum || t->seen_count == gl_texture_count)
        return t->texnum;
    t->seen_count = gl_texture_count;
    for (int i = 0; i < gl_texture_count && i < MAX_GL_TEXTURES; i++) {
        if (!strcmp(gl_texture_table[i].identifier, t->name)) {
            t->texnum = gl_texture_table[i].texnum;
            break;
        }
    }
    return t->texnum;
}

ModelRecord* grass_model = nullptr;
int grass_seen_known = -1;

// A float held inside int range (0 for what is not a number).
int64_t ClampToInt(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483648LL;
    return int64_t(value);
}

// The blending, environment and colour of one overlay pass, handed back when it ends.
class OverlayPass {
public:
    OverlayPass(int texture, GLint environment, const float colour[4], GLenum source, GLenum destination)
        : blend_was_on_(glIsEnabled(GL_BLEND))
    {
        GL_Bind(texture);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLfloat(environment));
        glColor4fv(colour);
        glEnable(GL_BLEND);
        glBlendFunc(source, destination);
    }
    ~OverlayPass()
    {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glColor4f(1, 1, 1, 1);
        if (!blend_was_on_)
            glDisable(GL_BLEND);
    }
    OverlayPass(const OverlayPass&) = delete;
    OverlayPass& operator=(const OverlayPass&) = delete;

private:
    GLboolean blend_was_on_;
};

// Every polygon of the surface again, with texture coordinates from coords(vertex, st).
template <typename Coords>
void DrawPolygons(const BrushSurface* surface, Coords coords)
{
    for (const GlPoly* p = surface->polys; p; p = p->next) {
        glBegin(GL_POLYGON);
        for (int i = 0; i < p->numverts; i++) {
            const float* v = p->verts[i];
            float st[2];
            coords(v, st);
            glTexCoord2f(st[0], st[1]);
            glVertex3fv(v);
        }
        glEnd();
    }
}

constexpr float WHITE[4] = {1, 1, 1, 1};
constexpr float FAINT_WHITE[4] = {1, 1, 1, 0.01f};
constexpr float BLUE_TINT[4] = {0, 0, 1, 0.1f};
// The wobbling overlays stretch the turbulence over this many texture repeats (negated).
constexpr float CAUSTIC_SCALE = -3.0f / 128;

// The geodetail and shiny overlays: the stored coordinates pushed by the turbulence table at a
// phase that moves with `phase_time` (a constant for the still geodetail).
void DrawCausticPass(BrushSurface* surface, int texture, float phase_time)
{
    if (!vid_gl_context || !surface || !surface->polys || !texture)
        return;
    OverlayPass pass(texture, GL_MODULATE, FAINT_WHITE, GL_DST_COLOR, GL_SRC_COLOR);
    DrawPolygons(surface, [&](const float* v, float* st) {
        st[0] = (v[3] + R_Turbulence(v[4] * 0.5 + phase_time)) * CAUSTIC_SCALE;
        st[1] = (v[4] + R_Turbulence(v[3] * 0.5 + phase_time)) * CAUSTIC_SCALE;
    });
}

// One planted model for this frame; false when the effect entities are used up.
bool PlantModel(ModelRecord* model, const float* v, float z_lift, double yaw_sine, int64_t seed)
{
    RenderEntity* ent = CallUp(render_hooks.add_temp_entity);
    if (!ent)
        return false;
    ent->origin = {v[0] + 1, v[1] + 1, v[2] + z_lift};
    ent->model = model;
    ent->angles = {0, float(yaw_sine * 360), 0};
    ent->frame = R_PlantedFrame(cl.time, r_grasspeed.value, seed, model->numframes);
    return true;
}

// The frame whose effect entities ran out: nothing more is planted until the next one.
int planting_full_frame = -1;

// Calls plant(vertex) for each corner of each polygon until it reports the entities full.
template <typename Plant>
void ForEachCorner(BrushSurface* surface, Plant plant)
{
    if (planting_full_frame == r_framecount)
        return;
    for (const GlPoly* p = surface->polys; p; p = p->next) {
        for (int i = 0; i < p->numverts; i++) {
            if (!plant(p->verts[i])) {
                planting_full_frame = r_framecount;
                return;
            }
        }
    }
}

}  // namespace

void R_DrawDetailPass(BrushSurface* surface)
{
    const int texture = TextureNumber(&detail_texture);
    if (!vid_gl_context || !surface || !surface->polys || !texture)
        return;
    const float scale = float(ClampToInt(gl_detailscale.value));
    // Destination-colour over source-colour doubles the product: a mid-grey texel leaves the
    // wall as it was, darker and lighter ones carve and raise it.
    OverlayPass pass(texture, GL_REPLACE, WHITE, GL_DST_COLOR, GL_SRC_COLOR);
    DrawPolygons(surface, [&](const float* v, float* st) {
        st[0] = v[3] * scale;
        st[1] = v[4] * scale;
    });
}

void R_DrawGeoDetailPass(BrushSurface* surface)
{
    DrawCausticPass(surface, TextureNumber(&geodetail_texture), 5.0f);
}

void R_DrawShinyPass(BrushSurface* surface)
{
    DrawCausticPass(surface, draw_shiny_texture, float(host_clock * 0.5));
}

void R_DrawEnvMapPass(BrushSurface* surface)
{
    if (!vid_gl_context || !gl_envmap.value || !surface || !surface->polys || !draw_shiny_texture)
        return;
    OverlayPass pass(draw_shiny_texture, GL_MODULATE, WHITE, GL_ZERO, GL_SRC_COLOR);
    const float* m = r_world_matrix;
    DrawPolygons(surface, [&](const float* v, float* st) {
        // The vertex as the view sees it (the saved matrix is column-major), as a direction.
        Vector3 d = {m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12],
                     m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13],
                     m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14]};
        Math_Normalize(&d);
        st[0] = d.x;
        st[1] = d.y;
    });
}

void R_DrawBlueTintPass(BrushSurface* surface, int texture, float scale)
{
    if (!vid_gl_context || !surface || !surface->polys || !texture)
        return;
    OverlayPass pass(texture, GL_DECAL, BLUE_TINT, GL_DST_COLOR, GL_SRC_COLOR);
    DrawPolygons(surface, [&](const float* v, float* st) {
        st[0] = v[3] * scale;
        st[1] = v[4] * scale;
    });
}

int R_NonNegativeModulo(int64_t value, int divisor)
{
    if (divisor <= 0)
        return 0;
    const int64_t r = value % divisor;
    return int(r < 0 ? r + divisor : r);
}

int R_PlantedFrame(double client_time, float speed, int64_t seed, int frames)
{
    if (frames <= 0)
        return 0;
    const double phase = double(speed) * client_time + R_NonNegativeModulo(seed, frames);
    if (!std::isfinite(phase))
        return 0;
    // The remainder first: the integer part of a large phase would not fit an int.
    return R_NonNegativeModulo(int64_t(std::fmod(phase, double(frames))), frames);
}

ModelRecord* R_GrassModel()
{
    // Records are only appended, so a found one stays; it is checked by name all the same.
    if (grass_model && strcmp(grass_model->name, OVERLAY_GRASS_MODEL))
        grass_model = nullptr;
    if (!grass_model && grass_seen_known != mod_numknown) {
        grass_seen_known = mod_numknown;
        for (int i = 0; i < mod_numknown && i < MAX_MOD_KNOWN; i++) {
            if (!strcmp(mod_table[i].name, OVERLAY_GRASS_MODEL)) {
                grass_model = &mod_table[i];
                break;
            }
        }
    }
    return grass_model && !grass_model->needload ? grass_model : nullptr;
}

// The model's place in the table seeds its placements, so they stay put from frame to frame.
static int64_t ModelIdentity(const ModelRecord* model)
{
    return model >= mod_table && model < mod_table + MAX_MOD_KNOWN ? int64_t(model - mod_table) : 0;
}

void R_PlantGrass(BrushSurface* surface)
{
    if (!r_autograss.value || !surface)
        return;
    ModelRecord* grass = R_GrassModel();
    if (!grass)
        return;
    const int64_t identity = ModelIdentity(grass);
    ForEachCorner(surface, [&](const float* v) {
        const int64_t d = ClampToInt(double(v[0]) + v[1] + v[2] + double(identity));
        const double sine = std::sin(double(d));
        if (sine < r_grassdensity.value)
            return true;
        return PlantModel(grass, v, 1, sine, d);
    });
}

void R_PlantSurfaceModels(BrushSurface* surface, ModelRecord* model, float threshold)
{
    if (!r_autograss.value || !surface || !model)
        return;
    const int64_t identity = ModelIdentity(model);
    ForEachCorner(surface, [&](const float* v) {
        const int64_t a = identity * (ClampToInt(double(v[0]) + v[1] + v[2]) + 1);
        if (std::sin(double(a)) < threshold)
            return true;
        return PlantModel(model, v, 2, std::sin(2.0 * double(a)), a);
    });
}
