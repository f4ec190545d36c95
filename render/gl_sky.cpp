// Sky (see gl_sky.h). The classic sky maps each vertex's direction from the view onto a
// flattened dome and scrolls two layers over it at their own speeds; a sky box instead
// draws a large cube centred on the view. The two classic layers keep the texture numbers
// they were first given, so every map's sky replaces the previous one in place.
// Every vertex of a sky surface the world drawer hands over also emits weather (rain, snow,
// fog columns and lightning) as its cvars or its texture's name ask, over a sky box too.
#include "render/gl_sky.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/brush_model.h"
#include "foundation/cmd.h"
#include "foundation/console.h"
#include "foundation/host.h"
#include "foundation/rng.h"
#include "fx/corona.h"
#include "fx/haze.h"
#include "render/gl_crosshair.h"
#include "render/gl_rsurf.h"
#include "render/gl_texman.h"
#include "render/render_hooks.h"
#include "render/render_state.h"
#include "render/vid_state.h"
#include "server/server.h"
#include "sound/sound.h"


static char skybox_name[SKYBOX_NAME_SIZE];
static const char* const skybox_suffixes[6] = {"rt", "bk", "lf", "ft", "up", "dn"};

static constexpr int SKY_SOURCE_WIDTH = SKY_LAYER_SIDE * 2;
static constexpr int SKY_LAYER_PIXELS = SKY_LAYER_SIDE * SKY_LAYER_SIDE;

void R_BuildSkyLayers(const uint8_t* pixels, int bytes_per_pixel, uint32_t* solid, uint32_t* alpha)
{
    if (bytes_per_pixel == 4) {
        for (int row = 0; row < SKY_LAYER_SIDE; row++) {
            for (int col = 0; col < SKY_LAYER_SIDE; col++) {
                const uint8_t* right = pixels + (size_t(row) * SKY_SOURCE_WIDTH + col + SKY_LAYER_SIDE) * 4;
                const uint8_t* left = pixels + (size_t(row) * SKY_SOURCE_WIDTH + col) * 4;
                memcpy(&solid[row * SKY_LAYER_SIDE + col], right, 4);
                memcpy(&alpha[row * SKY_LAYER_SIDE + col], left, 4);
            }
        }
        return;
    }
    uint64_t sum[3] = {0, 0, 0};
    for (int row = 0; row < SKY_LAYER_SIDE; row++) {
        for (int col = 0; col < SKY_LAYER_SIDE; col++) {
            uint32_t colour = palette_rgba[pixels[size_t(row) * SKY_SOURCE_WIDTH + col + SKY_LAYER_SIDE]];
            solid[row * SKY_LAYER_SIDE + col] = colour;
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&colour);
            for (int c = 0; c < 3; c++)
                sum[c] += bytes[c];
        }
    }
    // Index 0 of the translucent layer is see-through; its colour is the solid layer's
    // average so filtering at the edges of the holes does not darken them.
    uint32_t average = 0;
    uint8_t* avg = reinterpret_cast<uint8_t*>(&average);
    for (int c = 0; c < 3; c++)
        avg[c] = uint8_t(sum[c] / SKY_LAYER_PIXELS);
    avg[3] = 0;
    for (int row = 0; row < SKY_LAYER_SIDE; row++) {
        for (int col = 0; col < SKY_LAYER_SIDE; col++) {
            uint8_t index = pixels[size_t(row) * SKY_SOURCE_WIDTH + col];
            alpha[row * SKY_LAYER_SIDE + col] = index == 0 ? average : palette_rgba[index];
        }
    }
}

static void UploadLayer(int texnum, const uint32_t* rgba, int components)
{
    if (!vid_gl_context)
        return;
    GL_Bind(texnum);
    glTexImage2D(GL_TEXTURE_2D, 0, components, SKY_LAYER_SIDE, SKY_LAYER_SIDE, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void R_SplitSkyTexture(const uint8_t* pixels, int bytes_per_pixel)
{
    if (!pixels || (bytes_per_pixel != 1 && bytes_per_pixel != 4))
        return;
    static uint32_t solid[SKY_LAYER_PIXELS];
    static uint32_t alpha[SKY_LAYER_PIXELS];
    R_BuildSkyLayers(pixels, bytes_per_pixel, solid, alpha);
    if (!sky_solid_texture)
        sky_solid_texture = gl_next_texnum++;
    if (!sky_alpha_texture)
        sky_alpha_texture = gl_next_texnum++;
    UploadLayer(sky_solid_texture, solid, 3);
    UploadLayer(sky_alpha_texture, alpha, 4);
}

// --- Sky box ---------------------------------------------------------------------------------

void R_ClearSkyboxName()
{
    skybox_name[0] = 0;
}

const char* R_SkyboxName()
{
    return skybox_name;
}

void R_LoadSkyboxFaces()
{
    for (int i = 0; i < 6; i++) {
        char path[SKYBOX_NAME_SIZE + 32];
        snprintf(path, sizeof path, "gfx/env/%s%s", skybox_name, skybox_suffixes[i]);
        int texture = GL_LoadExternalTexture(path, 0, 1);
        if (!texture) {
            snprintf(path, sizeof path, "gfx/env/pelorsky%s", skybox_suffixes[i]);
            texture = GL_LoadExternalTexture(path, 1, 1);
        }
        skybox_textures[i] = texture;
    }
}

void R_ChangeSkybox(const char* name)
{
    snprintf(skybox_name, sizeof skybox_name, "%s", name ? name : "");
    if (!skybox_name[0])
        return;
    R_LoadSkyboxFaces();
}

void R_LoadskyCommand_f()
{
    int argc = Cmd_ArgCount();
    if (argc == 1) {
        if (skybox_name[0])
            Console_Printf("Current sky: %s\n", skybox_name);
        else
            Console_Printf("Error: No skybox has been set\n");
    } else if (argc == 2) {
        R_ChangeSkybox(Cmd_ArgAt(1));
    } else {
        Console_Printf("Usage: loadsky skyname\n");
    }
}

// Corners as offset signs with texture coordinates, in drawing order ft, bk, rt, lf, up, dn.
struct SkyCorner {
    signed char x, y, z;
    bool s_high, t_high;
};
static constexpr float SKY_COORD_LOW = 1.0f / 512;
static constexpr float SKY_COORD_HIGH = 511.0f / 512;
static constexpr float SKY_CUBE_HALF = 3072;
static const int sky_face_order[6] = {3, 1, 0, 2, 4, 5};  // into rt, bk, lf, ft, up, dn
static const SkyCorner sky_cube[6][4] = {
    {{+1, -1, +1, 1, 0}, {+1, -1, -1, 1, 1}, {+1, +1, -1, 0, 1}, {+1, +1, +1, 0, 0}},
    {{-1, +1, +1, 1, 0}, {-1, +1, -1, 1, 1}, {-1, -1, -1, 0, 1}, {-1, -1, +1, 0, 0}},
    {{+1, +1, +1, 1, 0}, {+1, +1, -1, 1, 1}, {-1, +1, -1, 0, 1}, {-1, +1, +1, 0, 0}},
    {{-1, -1, +1, 1, 0}, {-1, -1, -1, 1, 1}, {+1, -1, -1, 0, 1}, {+1, -1, +1, 0, 0}},
    {{+1, -1, +1, 1, 0}, {+1, +1, +1, 1, 1}, {-1, +1, +1, 0, 1}, {-1, -1, +1, 0, 0}},
    {{+1, +1, -1, 1, 0}, {+1, -1, -1, 1, 1}, {-1, -1, -1, 0, 1}, {-1, +1, -1, 0, 0}},
};

void R_DrawSkyCube()
{
    R_StepRskybox();
    if (!vid_gl_context)
        return;
    R_RskyboxColour();
    const Vector3& o = r_view_origin;
    for (int face = 0; face < 6; face++) {
        GL_Bind(skybox_textures[sky_face_order[face]]);
        glBegin(GL_QUADS);
        for (const SkyCorner& c : sky_cube[face]) {
            glTexCoord2f(c.s_high ? SKY_COORD_HIGH : SKY_COORD_LOW, c.t_high ? SKY_COORD_HIGH : SKY_COORD_LOW);
            glVertex3f(o.x + c.x * SKY_CUBE_HALF, o.y + c.y * SKY_CUBE_HALF, o.z + c.z * SKY_CUBE_HALF);
        }
        glEnd();
    }
    glColor3f(1, 1, 1);
}

// --- Classic sky -----------------------------------------------------------------------------

static constexpr float SKY_DOME_RADIUS = 378;

// A fresh draw scaled to 0..out_of, compared in double precision: the lightning's second test
// scales by 220000, which a 32-bit product of the draw would overflow.
static bool SkyChance(double out_of, double below)
{
    return (Rng_Next() & 0x7fff) * out_of / RNG_MAX < below;
}

// Lightning: a flash, three jagged bolts down to 1005 units below the sky whose foot wanders
// further with each bolt, and the thunder when its three sounds are loaded.
static void SkyLightning(const Vector3& v)
{
    R_AddWhiteCorona({v.x, v.y, v.z - 5}, 600, 0, 90);
    Vector3 foot = {v.x, v.y, v.z - 1005};
    for (int i = 0; i < 3; i++) {
        foot.x += (Rng_Next() & 0x7fff) * 200.0f / RNG_MAX - 100;
        foot.y += (Rng_Next() & 0x7fff) * 200.0f / RNG_MAX - 100;
        CallUp(render_hooks.spawn_electric_bolt, v, foot);
    }
    sfx_t* hit = S_PreloadSound("weapons/lhit.wav");
    sfx_t* start = S_PreloadSound("weapons/lstart.wav");
    sfx_t* thunder = S_PreloadSound("ambience/thunder1.wav");
    if (!hit || !start || !thunder)
        return;
    const Vector3 at = {v.x, v.y, v.z - 128};
    if (Rng_Next() & 1)
        S_StartSound(-1, 0, hit, at, 1, 1);
    else
        S_StartSound(-1, 1, start, at, 1, 1);
    S_StartSound(-1, 2, thunder, at, 1, 1);
}

void R_EmitSkyWeather(const BrushTexture* texture, const Vector3& v)
{
    const bool rain_name = texture && texture->sky_rain;
    const bool snow_name = texture && texture->sky_snow;
    const bool light_name = texture && texture->sky_light;
    if ((r_autorain.value != 0 || rain_name) && SkyChance(100, r_autorain.value + 9))
        HazeFx_SpawnRainDrop(v);
    if (r_autozing.value != 0 && SkyChance(2200, r_autozing.value) && SkyChance(220000, r_autozing.value))
        SkyLightning(v);
    if ((r_autosnow.value != 0 || snow_name) && SkyChance(100, r_autosnow.value + 1))
        HazeFx_SpawnSnowFlake(v);
    if ((r_autolightday.value != 0 || light_name) && SkyChance(100, r_autolightday.value + 2))
        HazeFx_SpawnFogColumn(v);
}

// One layer over the surface's polygons; dim flattens the dome's height. The first layer
// also emits each vertex's weather; without drawing (over a sky box) only that happens.
static void DrawSkyLayer(BrushSurface* surface, float scroll, float dim, bool draw, bool emit)
{
    const BrushTexture* texture = surface->texinfo ? surface->texinfo->texture : nullptr;
    for (GlPoly* p = surface->polys; p; p = p->next) {
        if (draw)
            glBegin(GL_POLYGON);
        for (int i = 0; i < p->numverts; i++) {
            const float* v = p->verts[i];
            if (emit)
                R_EmitSkyWeather(texture, {v[0], v[1], v[2]});
            if (!draw)
                continue;
            float dx = v[0] - r_view_origin.x, dy = v[1] - r_view_origin.y, dz = (v[2] - r_view_origin.z) * dim;
            float length = std::sqrt(dx * dx + dy * dy + dz * dz);
            float k = length > 0 ? SKY_DOME_RADIUS / length : 0;
            glTexCoord2f((scroll + dx * k) / SKY_LAYER_SIDE, (scroll + dy * k) / SKY_LAYER_SIDE);
            glVertex3fv(v);
        }
        if (draw)
            glEnd();
    }
}

void R_DrawClassicSky(BrushSurface* surface)
{
    if (!surface)
        return;
    const bool draw = !skybox_name[0] && vid_gl_context;
    double time = host_clock;
    if (draw) {
        GL_Bind(sky_solid_texture);
        glShadeModel(GL_SMOOTH);
    }
    DrawSkyLayer(surface, float(std::fmod(sv_skyvalue.value * time * 0.1, double(SKY_LAYER_SIDE))), sv_skydim.value,
                 draw, true);
    if (!draw)
        return;
    glEnable(GL_BLEND);
    GL_Bind(sky_alpha_texture);
    DrawSkyLayer(surface, float(std::fmod(sv_skyspeedscale.value * time * 0.1, double(SKY_LAYER_SIDE))),
                 sv_skyflattern.value, true, false);
    glDisable(GL_BLEND);
}

void R_DrawClassicSkyChain(BrushSurface* chain)
{
    for (BrushSurface* s = chain; s; s = s->texturechain)
        R_DrawClassicSky(s);
}
