// The world entity's keys: sky box, fog colour and the texture libraries of a foreign map,
// read from the first entity of a map's entity text. The text comes from the map file, so
// keys and values are cut to their buffers and library names are reduced to bare file names
// inside the theme folder.
// Depends on: the token parser, cvars, the sky, the WAD3 libraries, the console.
#include "client/cl_worldspawn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/wad.h"
#include "render/gl_sky.h"
#include "render/render_cvars.h"

namespace {

// Bytes of a texture-library path, terminator included.
constexpr int WAD_PATH_SIZE = 128;

// The fog cvars belong to the renderer; a dedicated server has none and skips them quietly.
void SetFogValue(const char* name, float value)
{
    if (Cvar_Lookup(name))
        Cvar_Set(name, COM_TempFormat("%f", value));
}

const char* ThemeFolder()
{
    const char* folder = gl_themefolder.text;
    return folder[0] ? folder : "textures";
}

// Copies what fits of the token (cut, always terminated).
void CopyToken(char* out, size_t out_size, const char* token)
{
    size_t length = strnlen(token, out_size - 1);
    memcpy(out, token, length);
    out[length] = 0;
}

int IsWadSeparator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

void LoadWadList(const char* value)
{
    while (*value == ';' || IsWadSeparator(*value))
        value++;
    while (*value) {
        const char* end = strchr(value, ';');
        if (!end)
            end = value + strlen(value);
        const char* name = value;
        for (const char* p = value; p < end; p++) {
            if (IsWadSeparator(*p))
                name = p + 1;
        }
        if (name < end) {
            char path[WAD_PATH_SIZE];
            snprintf(path, sizeof path, "%s/%.*s", ThemeFolder(), int(end - name), name);
            Console_Printf("HL Map loading %s wad from textures folder\n", path);
            W_LoadTextureWadFile(path, 0);
        }
        value = *end ? end + 1 : end;
    }
}

void ApplyKey(const char* key, const char* value)
{
    if (!strcmp(key, "sky") || !strcmp(key, "skyname") || !strcmp(key, "klsky")) {
        R_ChangeSkybox(value);
    } else if (!strcmp(key, "fog")) {
        float density, red, green, blue;
        if (sscanf(value, "%f %f %f %f", &density, &red, &green, &blue) == 4) {
            SetFogValue("gl_fogred", red);
            SetFogValue("gl_fogblue", blue);
            SetFogValue("gl_foggreen", green);
        }
    } else if (!strcmp(key, "fog_red")) {
        SetFogValue("gl_fogred", float(atof(value)));
    } else if (!strcmp(key, "fog_green")) {
        SetFogValue("gl_foggreen", float(atof(value)));
    } else if (!strcmp(key, "fog_blue")) {
        SetFogValue("gl_fogblue", float(atof(value)));
    } else if (!strcmp(key, "wad")) {
        LoadWadList(value);
    }
}

}  // namespace

void CL_ParseWorldspawnKeys(const char* text)
{
    R_ClearSkyboxName();
    if (!text)
        return;
    const char* data = COM_NextToken(text);
    if (!data || strcmp(com_token_text, "{"))
        return;

    char key[WORLDSPAWN_KEY_SIZE];
    char value[WORLDSPAWN_VALUE_SIZE];
    for (;;) {
        data = COM_NextToken(data);
        if (!data || !strcmp(com_token_text, "}"))
            return;
        CopyToken(key, sizeof key, com_token_text);
        size_t length = strlen(key);
        while (length && key[length - 1] == ' ')
            key[--length] = 0;
        data = COM_NextToken(data);
        if (!data)
            return;
        CopyToken(value, sizeof value, com_token_text);
        ApplyKey(key, value);
    }
}
