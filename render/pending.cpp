// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "render/draw.h"

void Draw_ShowDisc() {}

#include "foundation/cmd.h"
#include "render/gl_texman.h"

// Until the 2-D drawing start-up is built, it registers the texture manager's two commands.
void Draw_Startup()
{
    Cmd_AddCommand("gl_texturemode", GL_FilterMode_f);
    Cmd_AddCommand("resetTextures", GL_ResetTextures_f);
}

#include "render/gl_model.h"
#include "render/gl_screen.h"
#include "render/render.h"
#include "render/terrain.h"
#include "render/vid.h"

Vector3 r_view_origin = {0, 0, 0};
Vector3 r_view_forward = {0, 0, 0};
Vector3 r_view_right = {0, 0, 0};
Vector3 r_view_up = {0, 0, 0};

void R_CreateNoTexture() {}
void R_Startup() {}
void Terrain_Startup() {}

void Draw_ConsoleBackdrop(int) {}
void Draw_Glyph(int, int, int) {}
void Draw_SetColour(float, float, float, float) {}
void Draw_SetModulate(int) {}

#include "render/gl_md3.h"
#include "render/gl_rscript.h"
#include "render/gl_sky.h"

BrushTexture* r_notexture_mip = nullptr;

PicRecord* Draw_CachePic(const char*) { return nullptr; }
int RScript_FindTexture(const char*) { return 0; }
int RScript_ApplyModelScript(const char*, ModelRecord*) { return 0; }
void R_SplitSkyTexture(const uint8_t*, int) {}
void R_SubdivideWarpFace(BrushSurface*) {}
void R_ChangeSkybox(const char*) {}
void Mod_LoadK2AliasModel(ModelRecord*, const uint8_t*, int) {}
void Mod_LoadK3Model(ModelRecord*, const uint8_t*, int) {}

void R_PrepareMap() {}
void R_TranslateSkin(int) {}
void R_PlaceEfrags(RenderEntity*) {}
void R_ReleaseEfrags(RenderEntity*) {}
void R_ResetRskybox() {}
void SCR_ShowCenterText(const char*) {}
// Terrain collision: no terrain is ever loaded yet, so every trace is left as it came.
void Terrain_ClipTrace(Edict*, const Vector3&, const Vector3&, const Vector3&, const Vector3&,
                       TraceResult*) {}
void R_DrawColouredLine(const Vector3&, const Vector3&, float, float, float) {}
void R_ClearSkyboxName() {}
const char* R_SkyboxName() { return ""; }

// The 2-D layer's and scene's entry points the screen update calls.
PicRecord* Draw_LoadWadPic(const char*) { return nullptr; }
void Draw_Picture(int, int, PicRecord*) {}
void Draw_TileRect(int, int, int, int) {}
void Draw_ColorString(int, int, const char*, int) {}
void Draw_DimScreen() {}
void Draw_MapShotScreen() {}
void GL_Enter2D() {}
void SCR_CheckCenterText() {}
void SCR_DrawModalText() {}
int draw_modal_active = 0;
void Draw_CrosshairImage(int) {}
ViewDef r_viewdef;
float draw_centertime_left = 0;
// Until the scene renderer lands the 3-D view draws nothing.
void R_RenderView() {}
