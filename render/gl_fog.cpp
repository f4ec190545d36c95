// Fog zones: save, load and show a fog transition target, and step the current fog toward it
// once per scene.
#include "render/gl_fog.h"

#include <cmath>
#include <cstdio>

#include "client/client_state.h"
#include "foundation/cmd.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/zone.h"

ConsoleVar gl_fogenable = {"gl_fogenable", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar gl_fogstart = {"gl_fogstart", "50.0", CVAR_FLAG_ARCHIVE};
ConsoleVar gl_fogend = {"gl_fogend", "800.0", CVAR_FLAG_ARCHIVE};
ConsoleVar gl_fogred = {"gl_fogred", "0.6", CVAR_FLAG_ARCHIVE};
ConsoleVar gl_fogblue = {"gl_fogblue", "0.4", CVAR_FLAG_ARCHIVE};
ConsoleVar gl_foggreen = {"gl_foggreen", "0.5", CVAR_FLAG_ARCHIVE};

ConsoleVar zone_foggreen = {"zone_foggreen", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar zone_fogblue = {"zone_fogblue", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar zone_fogred = {"zone_fogred", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar zone_speed = {"zone_speed", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar zone_enable = {"zone_enable", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar zone_start = {"zone_start", "1", CVAR_FLAG_ARCHIVE};
ConsoleVar zone_end = {"zone_end", "2048", CVAR_FLAG_ARCHIVE};

// Moves value toward target by step; snaps to the target once it is within near. Returns 1
// when the value has arrived.
static int StepToward(float* value, float target, float step, float near)
{
    if (*value < target)
        *value += step;
    else
        *value -= step;
    if (std::fabs(*value - target) < near) {
        *value = target;
        return 1;
    }
    // A value already on its target arrives even with a zero speed.
    return *value == target;
}

void R_FogZoneTransition()
{
    const float speed = zone_speed.value;
    float red = gl_fogred.value, green = gl_foggreen.value, blue = gl_fogblue.value;
    float start = gl_fogstart.value, end = gl_fogend.value;
    int arrived = 0;
    arrived += StepToward(&red, zone_fogred.value, speed * 0.01f, speed * 0.05f);
    arrived += StepToward(&green, zone_foggreen.value, speed * 0.01f, speed * 0.05f);
    arrived += StepToward(&blue, zone_fogblue.value, speed * 0.01f, speed * 0.05f);
    arrived += StepToward(&start, zone_start.value, speed, speed * 2);
    arrived += StepToward(&end, zone_end.value, speed, speed * 2);
    Cvar_SetNumber("gl_fogend", end);
    Cvar_SetNumber("gl_fogstart", start);
    Cvar_SetNumber("gl_fogred", red);
    Cvar_SetNumber("gl_foggreen", green);
    Cvar_SetNumber("gl_fogblue", blue);
    if (arrived == 5)
        Cvar_SetNumber("zone_enable", 0);
}

void R_LoadZone_f()
{
    if (Cmd_ArgCount() != 2) {
        Console_Printf("loadzone <zone> : load a zone definition file\n");
        return;
    }
    char path[MAX_OSPATH];
    snprintf(path, sizeof path, "zones/%s.cfg", Cmd_ArgAt(1));
    const int mark = Hunk_GetLowMark();
    // The search path refuses names that would leave it, so the argument cannot reach
    // outside the game directories.
    uint8_t* text = COM_LoadToHunk(path);
    if (!text) {
        Console_Printf("couldn load zonefile %s\n", path);
        return;
    }
    Console_DevPrintf("execing %s\n", Cmd_ArgAt(1));
    Cbuf_PrependText(reinterpret_cast<const char*>(text));
    Hunk_FreeToLowMark(mark);
}

void R_SaveZone_f()
{
    if (Cmd_ArgCount() != 2) {
        Console_Printf("savezone <zone> : save a zone definition file\n");
        return;
    }
    const char* name = Cmd_ArgAt(1);
    char path[MAX_OSPATH * 2];
    snprintf(path, sizeof path, "%s/zones/%s.cfg", com_game_path, name);
    if (!cl.worldmodel) {
        Console_Printf("No map loaded.\n");
        return;
    }
    Console_Printf("%s--\n", path);
    // The name is joined below the game directory: one that would climb out of it is
    // refused like a file that cannot be opened.
    FILE* file = COM_IsSafeName(name) == 0 ? fopen(path, "w+") : nullptr;
    if (!file) {
        Console_Printf("\nCouldn't save zonefile settings.\n");
        return;
    }
    Console_Printf("\nSaved zonefile settings.\n");
    fprintf(file, "// Zone Def File\n");
    const ConsoleVar* first[] = {&zone_fogred, &zone_foggreen, &zone_fogblue, &zone_speed};
    for (const ConsoleVar* var : first)
        fprintf(file, "%s\t\t%f\n", var->name, var->value);
    fprintf(file, "zone_enable\t\t1\n");
    fprintf(file, "%s\t\t%f\n", zone_start.name, zone_start.value);
    fprintf(file, "%s\t\t%f\n", zone_end.name, zone_end.value);
    fclose(file);
}

void R_ShowZone_f()
{
    Console_Printf("// Zone Def \n");
    Console_Printf("zone_fogred\t\t%f\n", zone_fogred.value);
    Console_Printf("zone_foggreen\t\t%f\n", zone_foggreen.value);
    Console_Printf("zone_fogblue\t\t%f\n", zone_fogblue.value);
    Console_Printf("zone_speed\t\t%f\n", zone_speed.value);
    Console_Printf("zone_enable\t\t%f\n", zone_enable.value);
    Console_Printf("zone_start\t\t%f\n", zone_start.value);
    Console_Printf("zone_end\t\t\t%f\n", zone_end.value);
}

void R_Auto2Zone_f()
{
    // Only the numbers move: the texts keep the old values until something sets them.
    zone_fogred.value = gl_fogred.value;
    zone_foggreen.value = gl_foggreen.value;
    zone_fogblue.value = gl_fogblue.value;
    zone_start.value = gl_fogstart.value;
    zone_end.value = gl_fogend.value;
    R_ShowZone_f();
}
