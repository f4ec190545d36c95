// Sprites ("YVSP") and picture models: the loader builds the sprite data on the hunk (frame
// records and timed groups) and uploads each image; picture models take a cached picture.
// Sprite files come from servers and downloads: the frame count, every group count and
// every image size is checked against the bytes left before anything is allocated or read,
// and group intervals must be positive (frame choice divides the clock by them).
// Drawing wraps every frame number into the frame count before it indexes the frame table,
// and leaves the GL state as the entity passes expect it (depth test and writes on, white,
// texture replace, blending and alpha test as found).
// Depends on: the byte reader, the model table, memory (hunk), the texture manager, the 2-D
// pictures, the model scripts, the host (errors); the client (time), the scene (view axes,
// line trace), the model effects, coronas, OpenGL.
#include "render/gl_sprite.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/client_state.h"
#include "foundation/bytereader.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/zone.h"
#include "fx/corona.h"
#include "render/draw.h"
#include "render/gl_mdl.h"
#include "render/gl_model.h"
#include "render/gl_modelfx.h"
#include "render/gl_rmain.h"
#include "render/gl_rscript.h"
#include "render/gl_texman.h"
#include "render/render.h"
#include "render/vid_state.h"

namespace {

// Bytes of the smallest frame: its type word and a frame header of four words.
constexpr int64_t MIN_FRAME_BYTES = 4 + 16;

template <typename T>
T* HunkArray(int64_t count)
{
    return static_cast<T*>(Hunk_AllocName(count * int64_t(sizeof(T)), mod_loadname));
}

const uint8_t* Mod_ReadSpriteFrame(ByteReader& r, SpriteFrame** out, int framenum)
{
    int32_t origin_x = r.i32();
    int32_t origin_y = r.i32();
    int32_t width = r.i32();
    int32_t height = r.i32();
    if (r.bad)
        Host_Error("Mod_ReadSpriteFrame: %s: frame %i is cut short", mod_loadmodel->name, framenum);
    if (width < 1 || height < 1 || width > MAX_SPRITE_SIDE || height > MAX_SPRITE_SIDE)
        Host_Error("Mod_ReadSpriteFrame: %s: frame %i has a bad size %i x %i", mod_loadmodel->name, framenum,
                   width, height);
    const uint8_t* pixels = r.take(int64_t(width) * height);
    if (!pixels)
        Host_Error("Mod_ReadSpriteFrame: %s: frame %i is cut short", mod_loadmodel->name, framenum);

    SpriteFrame* frame = HunkArray<SpriteFrame>(1);
    *out = frame;
    frame->width = width;
    frame->height = height;
    frame->up = float(origin_y);
    frame->down = float(int64_t(origin_y) - height);
    frame->left = float(origin_x);
    frame->right = float(int64_t(origin_x) + width);

    char base[MAX_MOD_NAME];
    snprintf(base, sizeof base, "%.*s", int(strcspn(mod_loadmodel->name, ".")), mod_loadmodel->name);
    char name[MAX_MOD_NAME + 32];
    snprintf(name, sizeof name, "%s_%i", base, framenum);
    frame->gl_texturenum = GL_LoadExternalTexture(name, 0, 1);
    if (!frame->gl_texturenum) {
        snprintf(name, sizeof name, "%s_%i", mod_loadmodel->name, framenum);
        frame->gl_texturenum = Mod_UploadPaletted(name, width, height, pixels, 1, 1);
    }
    return r.data + r.pos;
}

const uint8_t* Mod_LoadSpriteGroup(ByteReader& r, SpriteGroup** out, int framenum)
{
    int32_t count = r.i32();
    if (r.bad || count < 1 || !r.holds(count, 4 + 16))
        Host_Error("Mod_LoadSpriteGroup: %s: frame %i has a bad group count %i", mod_loadmodel->name, framenum,
                   count);
    SpriteGroup* group = HunkArray<SpriteGroup>(1);
    *out = group;
    group->numframes = count;
    group->intervals = HunkArray<float>(count);
    group->frames = HunkArray<SpriteFrame*>(count);
    for (int j = 0; j < count; j++) {
        float interval = r.f32();
        if (!(interval > 0))
            Host_Error("Mod_LoadSpriteGroup: interval<=0");
        group->intervals[j] = interval;
    }
    for (int j = 0; j < count; j++)
        Mod_ReadSpriteFrame(r, &group->frames[j], framenum * 100 + j);
    return r.data + r.pos;
}

}  // namespace

// All or nothing: the record gets the sprite, its bounds and its frame count only once the
// whole file has checked out.
void Mod_LoadSpriteModel(ModelRecord* mod, const uint8_t* buffer, int length)
{
    // A refused file gives back the hunk it took; a loaded sprite keeps it.
    ModelHunk hunk;
    ByteReader r(buffer, length);
    r.u32();  // magic
    int32_t version = r.i32();
    if (version != SPRITE_VERSION)
        Host_Error("%s has wrong version number (%i should be %i)", mod->name, version, SPRITE_VERSION);
    int32_t type = r.i32();
    r.f32();  // bounding radius
    int32_t width = r.i32();
    int32_t height = r.i32();
    int32_t numframes = r.i32();
    float beamlength = r.f32();
    int32_t synctype = r.i32();
    if (r.bad)
        Host_Error("Mod_LoadSpriteModel: %s: the header is cut short", mod->name);

    SpriteData* sprite = HunkArray<SpriteData>(1);
    sprite->type = type;
    sprite->maxwidth = width;
    sprite->maxheight = height;
    sprite->beamlength = beamlength;
    sprite->numframes = numframes;

    if (numframes < 1)
        Host_Error("Mod_LoadSpriteModel: Invalid # of frames: %d\n", numframes);
    // Every frame takes at least a type word and a frame header, so a count the file cannot
    // hold is refused before the frame table is allocated.
    if (!r.holds(numframes, MIN_FRAME_BYTES))
        Host_Error("Mod_LoadSpriteModel: %s: %d frames do not fit the file", mod->name, numframes);

    sprite->frames = HunkArray<SpriteFrameDesc>(numframes);
    for (int i = 0; i < numframes; i++) {
        int32_t frametype = r.i32();
        if (r.bad)
            Host_Error("Mod_LoadSpriteModel: %s: the file ends before frame %i", mod->name, i);
        if (frametype == SPR_SINGLE) {
            sprite->frames[i].type = SPR_SINGLE;
            Mod_ReadSpriteFrame(r, &sprite->frames[i].frame, i);
        } else {
            sprite->frames[i].type = SPR_GROUP;
            Mod_LoadSpriteGroup(r, &sprite->frames[i].group, i);
        }
    }

    hunk.kept = true;
    mod->cache.data = sprite;
    mod->synctype = synctype;
    mod->numframes = numframes;
    const float half_width = float(width / 2), half_height = float(height / 2);
    mod->mins = {-half_width, -half_width, -half_height};
    mod->maxs = {half_width, half_width, half_height};
    mod->type = ModelSprite;
    Mod_ApplyBuiltinEffects(mod);
    RScript_ApplyModelScript(mod->name, mod);
}

void Mod_LoadPicModel(ModelRecord* mod, const uint8_t*, int)
{
    // Model names come from a server's precache list: a picture that cannot be made leaves
    // the model without one (nothing is drawn) instead of ending the program.
    mod->picture = Draw_CachePicChecked(mod->name);
    mod->type = ModelPicture;
}

// --- Drawing ---------------------------------------------------------------------------------

namespace {

// A line to the eye counts as clear above this fraction.
constexpr float SPRITE_CLEAR_LINE = 0.9999f;

SpriteData* SpriteDataOf(const RenderEntity* ent)
{
    if (!ent || !ent->model || ent->model->type != ModelSprite)
        return nullptr;
    SpriteData* sprite = static_cast<SpriteData*>(ent->model->cache.data);
    return sprite && sprite->numframes > 0 && sprite->frames ? sprite : nullptr;
}

SpriteFrame* PickGroupImage(const SpriteGroup* group, double now)
{
    const float* intervals = group->intervals;
    const int last = group->numframes - 1;
    const double cycle = intervals[last];
    // The loader refused intervals of 0 or less, so the cycle is positive; a time before the
    // clock's start still lands inside one cycle.
    double t = std::fmod(now, cycle);
    if (t < 0)
        t += cycle;
    for (int i = 0; i < last; i++)
        if (intervals[i] > t)
            return group->frames[i];
    return group->frames[last];
}

}  // namespace

SpriteFrame* R_PickSpriteFrame(const RenderEntity* ent)
{
    SpriteData* sprite = SpriteDataOf(ent);
    if (!sprite)
        return nullptr;
    // The frame number comes from the server: C's % would keep a negative number negative.
    int frame = ent->frame % sprite->numframes;
    if (frame < 0)
        frame += sprite->numframes;
    const SpriteFrameDesc& desc = sprite->frames[frame];
    if (desc.type == SPR_SINGLE)
        return desc.frame;
    return PickGroupImage(desc.group, double(ent->syncbase) + cl.time);
}

namespace {

// The GL state a sprite changes, as it was found.
struct SpriteGLState {
    GLboolean blend, alpha_test, depth_test;
};

void DrawSpriteQuad(const RenderEntity* ent, const SpriteFrame* frame, const Vector3& right, const Vector3& up)
{
    const float s = ent->scale;
    const float down = frame->down * s, top = frame->up * s, left = frame->left * s, far_right = frame->right * s;
    auto corner = [&](float along_up, float along_right) {
        const Vector3 p = Math_MultiplyAdd(Math_MultiplyAdd(ent->origin, along_up, up), along_right, right);
        glVertex3f(p.x, p.y, p.z);
    };
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    corner(down, left);
    glTexCoord2f(0, 0);
    corner(top, left);
    glTexCoord2f(1, 0);
    corner(top, far_right);
    glTexCoord2f(1, 1);
    corner(down, far_right);
    glEnd();
}

// Effect 32 always, effect 52 while nothing stands between the sprite and the eye.
int SpriteDrawnOnTop(const RenderEntity* ent)
{
    if (ent->effectnum == SPRITE_EFFECT_NO_DEPTH)
        return 1;
    return ent->effectnum == SPRITE_EFFECT_SEEN_ON_TOP &&
           R_TraceFraction(ent->origin, r_view_origin) > SPRITE_CLEAR_LINE;
}

}  // namespace

void R_DrawSpriteEntity(RenderEntity* ent)
{
    if (!ent || !ent->model)
        return;
    ModelRecord* model = ent->model;
    if (model->effect_kind)
        R_RunModelEffects(ent);
    if (model->halo_size)
        R_AddWhiteCorona(ent->origin, float(model->halo_size), 0, 50);
    if (ent->effectnum == SPRITE_EFFECT_HIDDEN)
        return;
    SpriteData* sprite = SpriteDataOf(ent);
    SpriteFrame* frame = R_PickSpriteFrame(ent);
    if (!sprite || !frame || !vid_gl_context)
        return;
    Vector3 right = r_view_right, up = r_view_up;
    if (sprite->type == SPRITE_ORIENTED) {
        Vector3 forward;
        Math_AnglesToAxes(ent->angles, &forward, &right, &up);
    }
    const int on_top = SpriteDrawnOnTop(ent);

    const SpriteGLState found = {glIsEnabled(GL_BLEND), glIsEnabled(GL_ALPHA_TEST), glIsEnabled(GL_DEPTH_TEST)};
    glDepthMask(GL_FALSE);
    if (on_top)
        glDisable(GL_DEPTH_TEST);
    // The image's transparent pixels and the entity's alpha come through the blend; the alpha
    // test of another path must not cut a faded sprite away.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_ALPHA_TEST);
    glColor4f(1, 1, 1, ent->alpha);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    GL_Bind(frame->gl_texturenum);
    DrawSpriteQuad(ent, frame, right, up);

    if (found.depth_test)
        glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    if (!found.blend)
        glDisable(GL_BLEND);
    if (found.alpha_test)
        glEnable(GL_ALPHA_TEST);
    glColor4f(1, 1, 1, 1);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}
