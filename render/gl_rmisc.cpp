// Renderer set-up and new-map reset: the renderer's cvars and commands, the placeholder wall
// texture, the new-map reset and player skins in their own colours.
#include "render/gl_rmisc.h"

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "client/client_state.h"
#include "common/brush_model.h"
#include "common/model_table.h"
#include "foundation/cmd.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host_error.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "fx/gl_part2.h"
#include "fx/haze.h"
#include "render/gl_fog.h"
#include "render/gl_mdl_draw.h"
#include "render/gl_rlight.h"
#include "render/gl_rsurf.h"
#include "render/gl_texman.h"
#include "render/gl_warp.h"
#include "render/render.h"
#include "render/render_cvars.h"
#include "render/render_hooks.h"
#include "render/vid.h"

// Gets the renderer ready at start-up, clears what it carries over between maps, and turns each
// player's indexed skin into an RGBA texture in that player's colours. R_Startup has to run before
// R_TranslateSkin, because it reserves the block of texture numbers that r_playertextures points
// to and that the skins are bound from by slot. Skin data flows from the player's entity and score
// colours through a 256-entry remap table, then a resampler, then the OpenGL upload. R_PrepareMap
// relies on cl.worldmodel being set already. The timing command stands apart and redraws the
// current view.
int r_playertextures = 0;
RenderEntity world_render_entity;


void R_Startup()
{
    Cmd_AddCommand("timerefresh", R_TimeRefresh_f);
    Cmd_AddCommand("pointfile", HazeFx_PointFile_f);

    // Registration order is the order "cvarlist" and the saved configuration show.
    ConsoleVar* first[] = {
        &r_norefresh, &r_drawviewmodel, &r_shadows, &r_wateralpha, &r_dynamic, &r_drawflares, &r_mirroralpha,
        &r_novis, &r_speeds,
        &gl_finish, &gl_clear, &gl_nocolors, &gl_keeptjunctions, &gl_doubleeys, &gl_fogenable, &gl_fogstart,
        &gl_fogend, &gl_fogred, &gl_fogblue, &gl_foggreen,
        &centerfade, &sbar_alpha, &sbar_weaponsalpha, &centeryoffset, &con_alpha, &r_wave, &gl_glows,
        &r_bobbing, &gl_envmap, &gl_caustics, &gl_nodrawrscript, &gl_fbr,
        &skybox_spin, &mapshots, &gl_showpolys, &gl_wireframe, &gl_wireonly, &gl_particles,
        &print_center_to_console, &gl_particle_fire, &gl_particledumb, &r_staticfx, &r_dosky, &watermap,
        &fpscroak, &gl_cull,
        &gl_sun_x, &gl_sun_y, &gl_sun_z, &gl_sun, &r_ambient, &r_ambient2, &gl_xrayblast,
        &gl_emulatesoftwaremode, &gl_smallparticles, &gl_themefolder, &gl_decalfolder, &gl_detail,
        &gl_fontalt, &gl_dither, &gl_detailscale,
        &zone_foggreen, &zone_fogblue, &zone_fogred, &zone_speed, &zone_enable, &zone_start, &zone_end,
    };
    for (ConsoleVar* var : first)
        Cvar_RegisterVariable(var);

    Cmd_AddCommand("loadzone", R_LoadZone_f);
    Cmd_AddCommand("savezone", R_SaveZone_f);
    Cmd_AddCommand("zone", R_ShowZone_f);
    Cmd_AddCommand("auto2zone", R_Auto2Zone_f);

    ConsoleVar* last[] = {&extra_fx, &softshadow, &sound_block, &mod_zwater, &gl_geocaustics};
    for (ConsoleVar* var : last)
        Cvar_RegisterVariable(var);

    Part2_Init();
    HazeFx_Init();

    // Takes the next free texture number as the base and moves the counter past the whole block,
    // so later textures numbered from gl_next_texnum cannot land on a player skin.
    r_playertextures = gl_next_texnum;
    gl_next_texnum += PLAYER_SKIN_TEXTURES;
}

// Builds the record and its four mip levels in one hunk block, so the offsets, counted from the
// start of the record, stay valid as long as the block does.
void R_CreateNoTexture()
{
    // The four mip levels follow the record, as a loaded wall texture's do.
    int size = int(sizeof(BrushTexture));
    int levels = 0;
    for (int m = 0; m < 4; m++)
        levels += (NOTEXTURE_SIZE >> m) * (NOTEXTURE_SIZE >> m);
    auto* tx = static_cast<BrushTexture*>(Hunk_AllocName(size + levels, "notexture"));
    tx->width = tx->height = NOTEXTURE_SIZE;
    int offset = size;
    for (int m = 0; m < 4; m++) {
        tx->offsets[m] = offset;
        const int side = NOTEXTURE_SIZE >> m;
        // The checker edge halves with each level: 8, 4, 2, 1. A pixel is 255 when x and y fall on
        // the same side of it, otherwise 0.
        const int half = 8 >> m;
        uint8_t* dest = reinterpret_cast<uint8_t*>(tx) + offset;
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++)
                dest[y * side + x] = ((y < half) == (x < half)) ? 255 : 0;
        offset += side * side;
    }
    r_notexture_mip = tx;
}

void R_PrepareMap()
{
    for (int& v : r_lightstyle_values)
        v = 264;
    memset(&world_render_entity, 0, sizeof world_render_entity);
    // Must follow the memset, which would wipe the model pointer.
    world_render_entity.model = cl.worldmodel;
    if (cl.worldmodel && cl.worldmodel->leafs) {
        for (int i = 0; i < cl.worldmodel->numleafs; i++)
            cl.worldmodel->leafs[i].efrags = nullptr;
    }
    // A leaf pointer kept from the previous map would not belong to the new world model.
    r_viewleaf = nullptr;
    HazeFx_Clear();
    R_ResetLiquidEmitters();
    Part2_Clear();
    r_dlight_stamp = 0;
    R_BuildAllLightmaps();
    CallUp(render_hooks.clear_hud_pictures);
}

// Remaps two 16-colour rows, 16-31 from the high four bits and 96-111 from the low four, and
// leaves other indices as they are. Rows starting at 128 or above are written backwards. With
// colours 0x4C, top is 64, so 16-31 become 64-79; bottom is 192, so 96 becomes 207 and 111 becomes
// 192.
void R_BuildSkinTranslation(int colours, uint8_t table[256])
{
    const int top = colours & 0xF0;
    const int bottom = (colours & 0x0F) << 4;
    for (int i = 0; i < 256; i++)
        table[i] = uint8_t(i);
    for (int i = 0; i < 16; i++) {
        table[16 + i] = uint8_t(top < 128 ? top + i : top + 15 - i);
        table[96 + i] = uint8_t(bottom < 128 ? bottom + i : bottom + 15 - i);
    }
}

// Nearest-pixel scaling with columns stepped in 16.16 fixed point. The output sizes must be above
// zero and out must hold out_width * out_height entries.
void R_ResampleSkin(const uint8_t* pixels, int width, int height, const uint8_t table[256], uint32_t* out,
                    int out_width, int out_height)
{
    const uint32_t step = uint32_t(int64_t(width) * 65536 / out_width);
    for (int i = 0; i < out_height; i++) {
        const uint8_t* row = pixels + int64_t(width) * (int64_t(i) * height / out_height);
        // Starting half a step in samples the middle of each output pixel. For width 296 and
        // out_width 512 the step is 37888, so the first three columns read are 0, 0 and 1.
        uint32_t frac = step >> 1;
        for (int j = 0; j < out_width; j++) {
            // The position never passes the row's end: width * 65536 / out_width steps of it
            // from half a step in stay below width.
            int column = int(frac >> 16);
            if (column >= width)
                column = width - 1;
            out[int64_t(i) * out_width + j] = palette_rgba[table[row[column]]];
            frac += step;
        }
    }
}

void R_TranslateSkin(int slot)
{
    if (slot < 0 || slot >= PLAYER_MAX_SLOTS || slot + 1 >= MAX_CLIENT_ENTITIES)
        return;
    // Player slots count from 0 but their entities start at 1, hence the extra bound check above.
    RenderEntity* ent = &client_entities[slot + 1];
    ModelRecord* model = ent->model;
    if (!model || model->type != ModelAlias || model->generation != 1)
        return;
    auto* header = static_cast<AliasHeader*>(Mod_Extradata(model));
    if (!header || header->numskins < 1)
        return;
    uint8_t table[256];
    const int colours = cl.scores ? cl.scores[slot].colors : 0;
    R_BuildSkinTranslation(colours, table);

    int skin = ent->skin;
    if (skin < 0 || skin >= header->numskins) {
        Console_Printf("(%d): Invalid player skin #%d\n", slot, skin);
        // Skin 0 exists here, since a header with no skins has already returned.
        skin = 0;
    }
    const int width = header->skinwidth, height = header->skinheight;
    // A model file with such a skin ends the game, not the program.
    if ((int64_t(width) * height) & 3)
        Host_Error("R_TranslateSkin: s&3");
    if (width <= 0 || height <= 0)
        return;

    int max_size = int(gl_max_size.value);
    // A limit of zero or less, or one not below the default, leaves 512 by 256. A limit of 300
    // gives 300 by 256, and 128 gives 128 by 128.
    const int scaled_width = (max_size > 0 && max_size < 512) ? max_size : 512;
    const int scaled_height = (max_size > 0 && max_size < 256) ? max_size : 256;
    std::vector<uint32_t> pixels(size_t(scaled_width) * scaled_height);
    R_ResampleSkin(Alias_SkinPixels(header, skin), width, height, table, pixels.data(), scaled_width,
                   scaled_height);
    if (!vid_gl_context)
        return;
    GL_Bind(r_playertextures + slot);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, scaled_width, scaled_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Only level 0 is uploaded, so the minifying filter must be one without mipmaps; OpenGL's
    // default would leave the texture incomplete.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void R_TimeRefresh_f()
{
    if (!vid_gl_context)
        return;
    glDrawBuffer(GL_FRONT);
    // Waits for earlier drawing to finish so it is not counted; the second glFinish makes the
    // clock include all 128 views.
    glFinish();
    const double start = SysWin_ClockSeconds();
    const Vector3 saved = r_viewdef.angles;
    for (int i = 0; i < 128; i++) {
        // Turns a full circle in steps of 2.8125 degrees; i = 32 looks at 90.
        r_viewdef.angles.y = float(i) / 128 * 360;
        R_RenderView();
    }
    r_viewdef.angles = saved;
    glFinish();
    const double seconds = SysWin_ClockSeconds() - start;
    Console_Printf("%f seconds (%f fps)\n", seconds, seconds > 0 ? 128 / seconds : 0.0);
    glDrawBuffer(GL_BACK);
    VID_EndFrame();
}
