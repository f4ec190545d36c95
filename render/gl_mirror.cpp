// Mirror views: reflects the view in each collected mirror face, draws the scene again into the
// far half of the depth range and lays the face over it, translucent.
#include "render/gl_mirror.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "client/client_state.h"
#include "common/brush_model.h"
#include "foundation/cvar.h"
#include "render/gl_rmain.h"
#include "render/gl_rsurf.h"
#include "render/gl_texman.h"
#include "render/render_cvars.h"
#include "render/vid_state.h"

const BrushPlane* mirror_plane = nullptr;
void (*mirror_scene_drawer)() = R_DrawScene;

static constexpr double RAD_TO_DEG = 180.0 / M_PI;

float R_MirrorPlaneDistance(const BrushPlane& plane, const Vector3& point)
{
    // An axial plane's normal is a unit axis, so its coordinate times that component is the
    // dot product without the two zero terms (and keeps the sign right should it point back).
    if (plane.type < 3)
        return point[plane.type] * plane.normal[plane.type] - plane.dist;
    return Math_Dot(point, plane.normal) - plane.dist;
}

MirrorView R_ReflectView(const BrushPlane& plane, const Vector3& origin, const Vector3& forward, float roll)
{
    MirrorView view;
    const Vector3& n = plane.normal;
    const float d = R_MirrorPlaneDistance(plane, origin);
    view.origin = {origin.x - 2 * d * n.x, origin.y - 2 * d * n.y, origin.z - 2 * d * n.z};
    const float fn = Math_Dot(forward, n);
    view.forward = {forward.x - 2 * fn * n.x, forward.y - 2 * fn * n.y, forward.z - 2 * fn * n.z};
    // Rounding can push the z component a hair past 1, where asin has no answer.
    float fz = view.forward.z;
    if (!(fz >= -1))
        fz = -1;
    else if (fz > 1)
        fz = 1;
    view.angles.x = float(-std::asin(fz) * RAD_TO_DEG);
    view.angles.y = float(std::atan2(view.forward.y, view.forward.x) * RAD_TO_DEG);
    view.angles.z = -roll;
    return view;
}

int R_MirrorFlipsY(const BrushPlane& plane) { return plane.normal.z != 0 ? 1 : 0; }

float R_MirrorFaceAlpha() { return r_mirroralpha.value * 2.0f / 3.0f; }

int R_MirrorAddViewEntity()
{
    if (num_visible_entities < 0 || num_visible_entities >= MAX_VISIBLE_ENTITIES)
        return 0;
    if (cl.viewentity < 0 || cl.viewentity >= MAX_CLIENT_ENTITIES)
        return 0;
    RenderEntity* player = &client_entities[cl.viewentity];
    // The first-person scene may have listed the player already; twice would draw him twice.
    for (int i = 0; i < num_visible_entities; i++)
        if (visible_entities[i] == player)
            return 0;
    visible_entities[num_visible_entities++] = player;
    return 1;
}

int R_TakeMirrorFaces(BrushSurface** out, int max)
{
    // The faces are copied out first: drawing the reflected scene sends them to the ordinary
    // texture chains, which reuses the link the mirror chain is made of.
    int count = 0;
    int walked = 0;
    for (BrushSurface* s = mirrorchain; s && count < max; s = s->texturechain) {
        // A face met twice, or a chain longer than any world could hold, means it has looped.
        if (++walked > 65536)
            break;
        bool seen = false;
        for (int i = 0; i < count && !seen; i++)
            seen = out[i] == s;
        if (seen)
            break;
        if (s->plane)
            out[count++] = s;
    }
    mirrorchain = nullptr;
    return count;
}

static void DrawMirrorFace(BrushSurface* s, float alpha)
{
    GlPoly* p = s->polys;
    if (!p || p->numverts < 3 || !p->verts)
        return;
    if (s->texinfo && s->texinfo->texture)
        GL_Bind(s->texinfo->texture->gl_texturenum);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, alpha);
    glBegin(GL_POLYGON);
    for (int i = 0; i < p->numverts; i++) {
        const float* v = p->verts[i];
        glTexCoord2f(v[3], v[4]);
        glVertex3fv(v);
    }
    glEnd();
    glColor4f(1, 1, 1, 1);
    glDisable(GL_BLEND);
}

void R_RenderMirror()
{
    static BrushSurface* faces[MAX_MIRRORS];
    const int count = R_TakeMirrorFaces(faces, MAX_MIRRORS);

    r_mirror_pass = 1;
    R_MirrorAddViewEntity();

    // The normal view, put back once the reflections are drawn: the weapon model, the screen
    // tint and the sound listener that follow all belong to it.
    float saved_matrix[16];
    memcpy(saved_matrix, r_world_matrix, sizeof saved_matrix);
    const ViewDef saved_view = r_viewdef;
    const Vector3 saved_origin = r_view_origin, saved_forward = r_view_forward;
    const Vector3 saved_right = r_view_right, saved_up = r_view_up;
    BrushLeaf* const saved_leaf = r_viewleaf;
    BrushLeaf* const saved_oldleaf = r_oldviewleaf;
    BrushPlane saved_frustum[4];
    memcpy(saved_frustum, r_frustum, sizeof saved_frustum);
    const float alpha = R_MirrorFaceAlpha();

    for (int i = 0; i < count; i++) {
        BrushSurface* s = faces[i];
        mirror_plane = s->plane;
        const MirrorView view = R_ReflectView(*s->plane, saved_origin, saved_forward, saved_view.angles.z);
        r_viewdef.origin = view.origin;
        r_viewdef.angles = view.angles;

        r_depth_min = 0.5f;
        r_depth_max = 1;
        if (vid_gl_context) {
            glDepthRange(r_depth_min, r_depth_max);
            glDepthFunc(GL_LEQUAL);
        }
        mirror_scene_drawer();

        r_depth_min = 0;
        r_depth_max = 0.5f;
        if (vid_gl_context) {
            glDepthRange(r_depth_min, r_depth_max);
            glDepthFunc(GL_LEQUAL);
            glMatrixMode(GL_PROJECTION);
            if (R_MirrorFlipsY(*s->plane))
                glScalef(1, -1, 1);
            else
                glScalef(-1, 1, 1);
            glCullFace(GL_FRONT);
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(saved_matrix);
            DrawMirrorFace(s, alpha);
        }
    }

    r_viewdef.origin = saved_view.origin;
    r_viewdef.angles = saved_view.angles;
    r_view_origin = saved_origin;
    r_view_forward = saved_forward;
    r_view_right = saved_right;
    r_view_up = saved_up;
    r_viewleaf = saved_leaf;
    r_oldviewleaf = saved_oldleaf;
    memcpy(r_frustum, saved_frustum, sizeof saved_frustum);
    memcpy(r_world_matrix, saved_matrix, sizeof saved_matrix);
    if (vid_gl_context) {
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(saved_matrix);
    }

    mirror_plane = nullptr;
    r_mirror_seen = 0;
    r_mirror_pass = 0;
}

void R_MirrorFlip()
{
    if (!vid_gl_context)
        return;
    if (mirror_plane && R_MirrorFlipsY(*mirror_plane))
        glScalef(1, -1, 1);
    else
        glScalef(-1, 1, 1);
    glCullFace(GL_BACK);
}

void R_ClearViewBuffers()
{
    if (vid_gl_context) {
        if (gl_clear.value)
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        else
            glClear(GL_DEPTH_BUFFER_BIT);
    }
    r_depth_min = 0;
    r_depth_max = 0.5f;
    if (vid_gl_context)
        glDepthFunc(GL_LEQUAL);
}
