// Heightmap terrain: the "loadenv" command and its ten env_ cvars, loading a heightmap onto
// the client's world model, and drawing it as triangle strips with a detail pass (world
// collision clips box moves against it in server/sv_terrain.cpp).
// Mended here: a file is taken only at its exact size (anything else was copied past its end),
// the grid step is at least 1 (env_dist 0 or less never advanced), and the load sets the
// placement and scale that collision divides by (they were set only by drawing, so a trace
// before the first frame divided by zero).
// Depends on: cvars and commands, the console, the file system, memory (temporary hunk), the
// model table, the client (world model), the server (world model), the texture manager,
// OpenGL (drawing only, and only with a context).
#include "render/terrain.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "client/client_state.h"
#include "common/collision.h"
#include "common/model_table.h"
#include "foundation/cmd.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "render/gl_texman.h"
#include "render/vid_state.h"
#include "server/server.h"

TerrainRecord terrain_record;

ConsoleVar env_dist = {"env_dist", "8", CVAR_FLAG_ARCHIVE};
ConsoleVar env_detaildist = {"env_detaildist", "1", CVAR_FLAG_ARCHIVE};
ConsoleVar env_x = {"env_x", "-4096", CVAR_FLAG_ARCHIVE};
ConsoleVar env_y = {"env_y", "-500", CVAR_FLAG_ARCHIVE};
ConsoleVar env_z = {"env_z", "-4096", CVAR_FLAG_ARCHIVE};
ConsoleVar env_sx = {"env_sx", "20", CVAR_FLAG_ARCHIVE};
ConsoleVar env_sy = {"env_sy", "20", CVAR_FLAG_ARCHIVE};
ConsoleVar env_sz = {"env_sz", "4", CVAR_FLAG_ARCHIVE};
ConsoleVar env_stex = {"env_stex", "1", CVAR_FLAG_ARCHIVE};
ConsoleVar env_sdetail = {"env_sdetail", "40", CVAR_FLAG_ARCHIVE};

namespace {

// The bounds' extent per axis in world units, as the record has always kept them.
constexpr float TERRAIN_BOUNDS_SPAN = TERRAIN_GRID_SIDE * 256.0f;
constexpr float TERRAIN_BOUNDS_HEIGHT = 1024;

void NoBuffer() { Console_Printf("----- NO buff -----\n"); }

void TakePlacementFromCvars(TerrainRecord* t)
{
    t->origin = {env_x.value, env_y.value, env_z.value};
    t->scale = {env_sx.value, env_sy.value, env_sz.value};
    t->texture_scale = env_stex.value;
    t->detail_scale = env_sdetail.value;
}

}  // namespace

// --- Command and loading ---------------------------------------------------------------------

void Terrain_Startup()
{
    for (ConsoleVar* var : {&env_dist, &env_detaildist, &env_x, &env_y, &env_z, &env_sx, &env_sy, &env_sz,
                            &env_stex, &env_sdetail})
        Cvar_RegisterVariable(var);
    Cmd_AddCommand("loadenv", Terrain_Loadenv_f);
}

void Terrain_Loadenv_f()
{
    const int argc = Cmd_ArgCount();
    if (argc == 1) {
        if (terrain_record.name[0])
            Console_Printf("Current env: %s\n", terrain_record.name);
        else
            Console_Printf("Error: No env has been set\n");
    } else if (argc == 2) {
        Terrain_LoadFile(Cmd_ArgAt(1));
    } else {
        Console_Printf("Usage: loadenv envname\n");
    }
}

void Terrain_LoadFile(const char* path)
{
    snprintf(terrain_record.name, sizeof terrain_record.name, "%s", path);
    // The stored name is cut to fit, but a cut path could name another file: it is not read.
    if (strlen(path) >= sizeof terrain_record.name) {
        NoBuffer();
        return;
    }
    // The size is known before anything is loaded, so neither a short file (whose heights
    // would be read past its end) nor a huge one (which would not fit the temporary hunk)
    // gets further.
    int handle = -1;
    const int length = COM_OpenHandle(path, &handle);
    if (length >= 0)
        COM_CloseHandle(handle);
    if (length != TERRAIN_FILE_BYTES) {
        NoBuffer();
        return;
    }
    const uint8_t* data = COM_LoadToTemp(path);
    if (!data || com_filesize != TERRAIN_FILE_BYTES) {
        NoBuffer();
        return;
    }
    Terrain_Attach(cl.worldmodel, data);
}

void Terrain_Attach(ModelRecord* world, const uint8_t* data)
{
    // Telling the user it loaded when there is no map to hang it on would be a lie.
    if (!world) {
        Console_Printf("loadenv: the terrain needs a client with a map loaded\n");
        return;
    }
    Terrain_LoadHeightmap(world, data);
    Console_Printf("----- ENV Environment loaded -----\n");
}

void Terrain_LoadHeightmap(ModelRecord* world, const uint8_t* data)
{
    if (!world || !data)
        return;
    TerrainRecord* t = &terrain_record;
    // The heights are copied first: they sit on the temporary hunk, which the image loads
    // below may reuse.
    memcpy(t->heights, data, sizeof t->heights);
    t->angles = {0, 0, 0};
    TakePlacementFromCvars(t);
    for (int i = 0; i < 3; i++)
        t->mins[i] = t->origin[i];
    t->maxs[0] = TERRAIN_BOUNDS_SPAN + t->origin.x;
    t->maxs[1] = TERRAIN_BOUNDS_SPAN + t->origin.y;
    t->maxs[2] = t->origin.z + TERRAIN_BOUNDS_HEIGHT;
    t->width = t->height = TERRAIN_GRID_SIDE;
    t->texture = GL_LoadExternalTexture("terra/terra1.tga", 1, 1);
    t->detail_texture = GL_LoadExternalTexture("terra/Detail.tga", 1, 1);
    world->terrain = t;
}

// --- Drawing ---------------------------------------------------------------------------------

int Terrain_Step()
{
    // Truncated like the cvar always was; 0 or less would never advance through the grid.
    const float value = env_dist.value;
    if (!(value >= 1))
        return 1;
    if (value >= TERRAIN_GRID_SIDE)
        return TERRAIN_GRID_SIDE;
    return int(value);
}

TerrainRange Terrain_GridRange(int from, int to, int step)
{
    if (step < 1 || to <= from)
        return {1, 0};
    // Multiples of step strictly between from and to (from and to are not negative here).
    const int first = (from / step + 1) * step;
    const int last = ((to - 1) / step) * step;
    return {first, last};
}

namespace {

int ClampToGrid(int cell)
{
    if (cell < 0)
        return 0;
    return cell < TERRAIN_GRID_SIDE - 1 ? cell : TERRAIN_GRID_SIDE - 1;
}

// One pass: a triangle strip along y for every band of x, in grid units (heights 0..255).
void DrawStrips(const TerrainRecord* t, TerrainRange xs, TerrainRange ys, int step, float coord_scale)
{
    const float s_per_y = coord_scale / float(t->height);
    const float t_per_x = coord_scale / float(t->width);
    auto vertex = [&](int x, int y) {
        glTexCoord2f(s_per_y * float(y), t_per_x * float(x));
        glVertex3f(float(x), float(y), float(t->heights[x * TERRAIN_GRID_SIDE + y]));
    };
    for (int x0 = xs.first; x0 + step <= xs.last; x0 += step) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int y = ys.first; y <= ys.last; y += step) {
            vertex(x0 + step, y);
            vertex(x0, y);
        }
        glEnd();
    }
}

}  // namespace

void Terrain_DrawGrid(const TerrainRecord* t, int x_from, int x_to, int y_from, int y_to, int step)
{
    if (!t || step < 1 || !vid_gl_context)
        return;
    const TerrainRange xs = Terrain_GridRange(ClampToGrid(x_from), ClampToGrid(x_to), step);
    const TerrainRange ys = Terrain_GridRange(ClampToGrid(y_from), ClampToGrid(y_to), step);
    if (xs.first > xs.last || ys.first > ys.last)
        return;

    const GLboolean blend = glIsEnabled(GL_BLEND), alpha_test = glIsEnabled(GL_ALPHA_TEST);
    GLint env_mode = GL_REPLACE, depth_func = GL_LEQUAL;
    GLboolean depth_mask = GL_TRUE;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env_mode);
    glGetIntegerv(GL_DEPTH_FUNC, &depth_func);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);

    // Pass 1: the terrain texture, opaque.
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    GL_Bind(t->texture);
    DrawStrips(t, xs, ys, step, t->texture_scale);

    // Pass 2: the detail texture over the same strips, a doubled modulation (destination x
    // source + source x destination); equal depths pass, and need not be written again.
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    GL_Bind(t->detail_texture);
    DrawStrips(t, xs, ys, step, t->detail_scale);

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    glDepthMask(depth_mask);
    glDepthFunc(GLenum(depth_func));
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLfloat(env_mode));
    if (!blend)
        glDisable(GL_BLEND);
    if (alpha_test)
        glEnable(GL_ALPHA_TEST);
}

void Terrain_Draw()
{
    ModelRecord* world = cl.worldmodel;
    if (!world || !world->terrain)
        return;
    TerrainRecord* t = world->terrain;
    // Read every frame, so that the cvars move the ground while it is seen (collision follows).
    TakePlacementFromCvars(t);
    if (!vid_gl_context)
        return;
    glPushMatrix();
    glTranslatef(t->origin.x, t->origin.y, t->origin.z);
    glRotatef(t->angles.y, 0, 0, 1);
    glRotatef(t->angles.x, 0, 1, 0);
    glRotatef(t->angles.z, 1, 0, 0);
    glScalef(t->scale.x, t->scale.y, t->scale.z);
    glColor4f(1, 1, 1, 1);
    Terrain_DrawGrid(t, 0, TERRAIN_DRAWN_END, 0, TERRAIN_DRAWN_END, Terrain_Step());
    glPopMatrix();
}
