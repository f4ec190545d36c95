// Crosshair and animated sky-box scripts: two small text files a game directory may ship to
// restyle the crosshair images (size, colour, alpha) and to cycle the sky box through a list
// of face sets, each with its own tint and display time.
// Depends on: the file system, the token parser, the texture manager, the video driver,
// the client's clock, the sky (its six face textures).
#pragma once

// Crosshair images the script can define (crosshair values 1 to 10).
constexpr int MAX_CROSSHAIRS = 10;
// Texture slots: slot n serves crosshair value n, so 0..MAX_CROSSHAIRS inclusive.
constexpr int CROSSHAIR_SLOTS = MAX_CROSSHAIRS + 1;
// The built-in plus sign lives in this slot.
constexpr int CROSSHAIR_BUILTIN_SLOT = 2;
// Records of the animated sky box (a script can name only 0 to 9 of them).
constexpr int MAX_RSKYBOX = 100;
constexpr int SCRIPT_IMAGE_NAME = 80;

struct ScriptImageRecord {
    float xsize, ysize;
    float alpha;
    float red, green, blue;
    float delay;  // seconds; sky boxes only
    char name[SCRIPT_IMAGE_NAME];
};

extern ScriptImageRecord crosshair_records[MAX_CROSSHAIRS];
extern int crosshair_textures[CROSSHAIR_SLOTS];
extern int crosshair_script_loaded;  // starts at 1; cleared when no script was found

extern ScriptImageRecord rskybox_records[MAX_RSKYBOX];
extern int rskybox_textures[MAX_RSKYBOX][6];  // rt, bk, lf, ft, up, dn
extern int rskybox_count;
extern int rskybox_current;
extern double rskybox_next_change;  // client time
extern int rskybox_enabled;

// Builds the built-in "crosshair1" and reads the crosshair script.
void R_LoadCrosshairScript();
// Reads the sky-box script.
void R_LoadRskyboxScript();
// Parses a script text of the given length (crosshair script when sky is 0, sky-box script
// otherwise). Reads never go past the length.
void R_ParseImageScript(const char* text, int length, int sky);
// The 32 x 32 RGBA pixels of the built-in crosshair.
void R_BuildBuiltinCrosshair(unsigned char* rgba);
// Draws crosshair index (the `crosshair` value - 1) at the screen centre.
void Draw_CrosshairImage(int index);
// Where crosshair index's quad goes: top-left corner and size.
void R_CrosshairQuad(int index, int* x, int* y, float* width, float* height);
// Advances the animated sky box when due (the sky drawing calls it each frame).
void R_StepRskybox();
// Sets the drawing colour to the current sky-box record's tint.
void R_RskyboxColour();
// Current record 0, next change at time 0.
void R_ResetRskybox();
