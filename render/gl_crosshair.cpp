// Crosshair and animated sky-box scripts (see gl_crosshair.h).
// Both scripts share one syntax: whitespace-separated tokens; outside a block "{" opens one and
// any other token names the next block by its first character (a digit gives the record
// number). Inside a block "file", "delay", "set" and "}" are understood, case ignored.
// A block whose name does not begin with a digit is read and thrown away, so no script can
// write outside the records.
#include "render/gl_crosshair.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "client/client_state.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/filesys.h"
#include "foundation/zone.h"
#include "render/gl_texman.h"
#include "render/render_state.h"
#include "render/vid_state.h"

ScriptImageRecord crosshair_records[MAX_CROSSHAIRS];
int crosshair_textures[CROSSHAIR_SLOTS];
int crosshair_script_loaded = 1;

ScriptImageRecord rskybox_records[MAX_RSKYBOX];
int rskybox_textures[MAX_RSKYBOX][6];
int rskybox_count = 0;
int rskybox_current = 0;
double rskybox_next_change = 0;
int rskybox_enabled = 0;

// The record whose faces are on the sky now (rskybox_current is the one due next).
static int rskybox_shown = 0;

static const char* const rskybox_suffixes[6] = {"rt", "bk", "lf", "ft", "up", "dn"};

static constexpr int CROSSHAIR_SIDE = 32;
static constexpr uint8_t CROSSHAIR_ALPHA = 214;

void R_BuildBuiltinCrosshair(unsigned char* rgba)
{
    for (int row = 0; row < CROSSHAIR_SIDE; row++) {
        for (int col = 0; col < CROSSHAIR_SIDE; col++) {
            bool vertical = (col == 15 || col == 16) && row >= 11 && row <= 20;
            bool horizontal = (row == 15 || row == 16) && col >= 11 && col <= 20;
            unsigned char* p = rgba + (row * CROSSHAIR_SIDE + col) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = (vertical || horizontal) ? CROSSHAIR_ALPHA : 0;
        }
    }
}

// The next token, or null at the end of the text. The copy handed to the parser ends with a
// zero inside its length, so the token reader cannot run past it.
static const char* NextToken(const char** cursor)
{
    if (!*cursor)
        return nullptr;
    *cursor = COM_NextToken(*cursor);
    return *cursor ? com_token_text : nullptr;
}

static void SetField(ScriptImageRecord* record, const char* key, float value)
{
    if (!strcasecmp(key, "alpha"))
        record->alpha = value;
    else if (!strcasecmp(key, "xsize"))
        record->xsize = value;
    else if (!strcasecmp(key, "ysize"))
        record->ysize = value;
    else if (!strcasecmp(key, "red"))
        record->red = value;
    else if (!strcasecmp(key, "green"))
        record->green = value;
    else if (!strcasecmp(key, "blue"))
        record->blue = value;
}

static void LoadFile(int record_number, ScriptImageRecord* record, const char* path, int sky)
{
    if (!sky) {
        crosshair_textures[record_number + 1] = GL_LoadExternalTexture(path, 0, 1);
        return;
    }
    for (int i = 0; i < 6; i++) {
        char face[COM_TOKEN_SIZE + 16];
        snprintf(face, sizeof face, "gfx/env/%s%s", path, rskybox_suffixes[i]);
        rskybox_textures[record_number][i] = GL_LoadExternalTexture(face, 0, 1);
    }
    // The count only grows: a script naming the same block twice still cannot push it past
    // the table.
    if (rskybox_count < MAX_RSKYBOX)
        rskybox_count++;
    record->red = record->green = record->blue = 1;
    record->delay = 0;
    COM_CopyStringCut(record->name, sizeof record->name, path);
}

void R_ParseImageScript(const char* text, int length, int sky)
{
    if (!text || length <= 0)
        return;
    char* copy = static_cast<char*>(Z_Malloc(int64_t(length) + 1));
    memcpy(copy, text, size_t(length));
    copy[length] = 0;
    const char* cursor = copy;
    int record_number = -1;  // -1: outside a block, or inside one that names no record
    int inside = 0;
    int limit = sky ? MAX_RSKYBOX : MAX_CROSSHAIRS;
    ScriptImageRecord scratch;
    const char* token;
    while ((token = NextToken(&cursor)) != nullptr) {
        if (!inside) {
            if (!strcmp(token, "{")) {
                inside = 1;
            } else {
                int n = token[0] - '0';
                record_number = (n >= 0 && n <= 9 && n < limit) ? n : -1;
            }
            continue;
        }
        ScriptImageRecord* record = &scratch;
        if (record_number >= 0)
            record = sky ? &rskybox_records[record_number] : &crosshair_records[record_number];
        if (!strcasecmp(token, "}")) {
            inside = 0;
            record_number = -1;
        } else if (!strcasecmp(token, "file")) {
            if (!(token = NextToken(&cursor)))
                break;
            if (record_number >= 0)
                LoadFile(record_number, record, token, sky);
        } else if (!strcasecmp(token, "delay")) {
            if (!(token = NextToken(&cursor)))
                break;
            if (sky)
                record->delay = float(COM_ParseFloat(token));
        } else if (!strcasecmp(token, "set")) {
            char key[16];
            if (!(token = NextToken(&cursor)))
                break;
            COM_CopyStringCut(key, sizeof key, token);
            if (!(token = NextToken(&cursor)))
                break;
            SetField(record, key, float(COM_ParseFloat(token)));
        }
    }
    Z_Free(copy);
}

// Loads a script into the zone; null when missing or empty.
static char* LoadScript(const char* path, int* length)
{
    uint8_t* data = COM_LoadToZone(path);
    if (data && com_filesize <= 0) {
        Z_Free(data);
        data = nullptr;
    }
    *length = data ? com_filesize : 0;
    return reinterpret_cast<char*>(data);
}

void R_LoadCrosshairScript()
{
    unsigned char pixels[CROSSHAIR_SIDE * CROSSHAIR_SIDE * 4];
    R_BuildBuiltinCrosshair(pixels);
    char identifier[GL_TEXTURE_IDENT_SIZE] = "crosshair1";
    crosshair_textures[CROSSHAIR_BUILTIN_SLOT] =
        GL_LoadTexture(identifier, CROSSHAIR_SIDE, CROSSHAIR_SIDE, pixels, 1, 1, 4);

    char path[MAX_OSPATH + 32];
    snprintf(path, sizeof path, "%s/scripts/crosshair.txt", com_game_name);
    int length = 0;
    char* text = LoadScript(path, &length);
    if (!text)
        text = LoadScript("scripts/crosshair.txt", &length);
    if (!text) {
        Console_Printf(" &f9000 *Failed to load crosshair script &r\n");
        crosshair_script_loaded = 0;
        return;
    }
    crosshair_script_loaded = 1;
    Console_Printf(" *Loaded crosshair script\n");
    R_ParseImageScript(text, length, 0);
    Z_Free(text);
}

void R_LoadRskyboxScript()
{
    R_ResetRskybox();
    rskybox_enabled = 0;
    rskybox_count = 0;
    Console_Printf("Check for rskybox...\n");
    // The level part of the first path is always empty: the start-up reads this before any
    // level is known.
    const char* level = "";
    char first[MAX_OSPATH + 64];
    snprintf(first, sizeof first, "%s/scripts/%s/skybox.txt", com_game_name, level);
    int length = 0;
    int opened = 0;
    char* text = nullptr;
    if (COM_IsOnSearchPath(first)) {
        opened = 1;
        text = LoadScript(first, &length);
    } else {
        Console_Printf("No rskybox file '%s'\n", first);
    }
    if (!text) {
        if (COM_IsOnSearchPath("scripts/skybox.txt")) {
            opened = 1;
            text = LoadScript("scripts/skybox.txt", &length);
        }
        if (!text)
            Console_Printf(" &f9000 *Failed to load skybox script '%s' &r\n", first);
    }
    if (!opened) {
        Console_Printf("No rskybox file '%s'\n", "scripts/skybox.txt");
        return;
    }
    rskybox_enabled = 1;
    Console_Printf(" *Loaded skybox script\n");
    if (text) {
        R_ParseImageScript(text, length, 1);
        Z_Free(text);
    }
}

void R_CrosshairQuad(int index, int* x, int* y, float* width, float* height)
{
    float w = 32, h = 32;
    if (crosshair_script_loaded && index >= 0 && index < MAX_CROSSHAIRS) {
        w = crosshair_records[index].xsize;
        h = crosshair_records[index].ysize;
    }
    *x = int(vid_info.width / 2 - w / 2);
    *y = int(vid_info.height / 2 - h / 2);
    *width = w;
    *height = h;
}

void Draw_CrosshairImage(int index)
{
    if (index < 0 || index >= MAX_CROSSHAIRS)
        return;
    float red = 1, green = 1, blue = 1, alpha = 1;
    int texture = crosshair_textures[CROSSHAIR_BUILTIN_SLOT];
    if (crosshair_script_loaded) {
        const ScriptImageRecord& r = crosshair_records[index];
        red = r.red;
        green = r.green;
        blue = r.blue;
        alpha = r.alpha;
        texture = crosshair_textures[index + 1];
    }
    int x, y;
    float width, height;
    R_CrosshairQuad(index, &x, &y, &width, &height);
    if (!vid_gl_context)
        return;
    GL_Bind(texture);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(red, green, blue, alpha);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(float(x), float(y));
    glTexCoord2f(1, 0);
    glVertex2f(x + width, float(y));
    glTexCoord2f(1, 1);
    glVertex2f(x + width, y + height);
    glTexCoord2f(0, 1);
    glVertex2f(float(x), y + height);
    glEnd();
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
}

void R_ResetRskybox()
{
    rskybox_current = 0;
    rskybox_shown = 0;
    rskybox_next_change = 0;
}

void R_StepRskybox()
{
    if (!rskybox_enabled)
        return;
    if (rskybox_current < 0 || rskybox_current >= MAX_RSKYBOX) {
        Console_Printf("Debug: bad rskybox number\n");
        rskybox_current = 0;
    }
    if (cl.time < rskybox_next_change)
        return;
    int shown = rskybox_current;
    rskybox_shown = shown;
    for (int i = 0; i < 6; i++)
        skybox_textures[i] = rskybox_textures[shown][i];
    rskybox_next_change = cl.time + rskybox_records[shown].delay;
    // A record with no display time is shown for one step; the cycle then starts over.
    rskybox_current++;
    if (rskybox_current >= rskybox_count || rskybox_records[shown].delay == 0)
        rskybox_current = 0;
}

void R_RskyboxColour()
{
    if (!vid_gl_context)
        return;
    if (rskybox_enabled && rskybox_count > 0) {
        const ScriptImageRecord& r = rskybox_records[rskybox_shown];
        glColor3f(r.red, r.green, r.blue);
    } else {
        glColor3f(1, 1, 1);
    }
}
