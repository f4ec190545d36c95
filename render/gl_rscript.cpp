// Texture and model scripts (see gl_rscript.h). Both files are read whole into memory and
// cut into blank-separated words by one reader that knows how many bytes are left; every
// count the files give is held to the table it fills.

#include "render/gl_rscript.h"

#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "render/gl_texman.h"
#include "render/pic_record.h"
#include "render/vid_state.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Turns two text files of named records into fixed tables, then applies those records to textures
// and models by name. The loaders pass a whole file to a parser, which pulls words from a
// ScriptReader and fills records from 1 up, so that index 0 can mean "no script". Parsing stores
// names and numbers alone; RScript_FindTexture later loads a record's textures and links its
// stages, and RScript_ApplyModelScript copies a record into a model. The animation, transform and
// drawing functions then work from the index, so the parse has to come first, then the lookup,
// then the drawing.
TextureScript rscripts[MAX_RSCRIPTS];
ModelScript mscripts[MAX_MSCRIPTS];

// The effect kinds a model script can select, in slot order from MSLOT_FIRST_KIND.
static const int mscript_kinds[] = {1,  2,  6,  7,  8,  9,  10, 11, 12, 13, 14, 16, 17,
                                    18, 19, 20, 21, 23, 24, 25, 26, 27, 33, 34, 35, 36};
// 26 kinds from slot 3 fill slots 3 to 28, which leaves 29 for the grass2 flag. Adding a kind
// without moving the later slots stops the build here.
static_assert(MSLOT_FIRST_KIND + int(sizeof mscript_kinds / sizeof mscript_kinds[0]) == MSLOT_GRASS2);
static_assert(MSLOT_FLIES < MODEL_SCRIPT_FLAGS);

// The slot is the kind's position in mscript_kinds plus 3: kind 21 stands at position 16 and gets
// slot 19. The callers below use the result as an array index without testing for -1, so they may
// pass only kinds that are in the table.
int RScript_KindSlot(int kind)
{
    for (int i = 0; i < int(sizeof mscript_kinds / sizeof mscript_kinds[0]); i++)
        if (mscript_kinds[i] == kind)
            return MSLOT_FIRST_KIND + i;
    return -1;
}

// Copies a word into a fixed field, cut to fit.
static void CopyName(char* out, int size, const char* in)
{
    // Every name from a script goes through this cut, so a long word in the file cannot run past
    // its field.
    COM_CopyStringCut(out, size, in);
}

// --- Word reader -----------------------------------------------------------------------------

constexpr int SCRIPT_WORD_SIZE = 1024;

// Reads text that need not end in a zero byte; length is the only bound. Words are split at blanks
// alone, so a brace counts as one only when it stands apart, and nothing is treated as a comment.
struct ScriptReader {
    const char* text;
    int length;
    int pos;
    // Overwritten by each read, so a caller that needs a word after reading the next one must copy
    // it first.
    char word[SCRIPT_WORD_SIZE];

    // The next blank-separated word (cut to fit the buffer), false at the end.
    bool Next()
    {
        // The cast keeps bytes above 127 inside words; as negative signed chars they would count
        // as blanks.
        while (pos < length && (unsigned char)text[pos] <= ' ')
            pos++;
        if (pos >= length)
            return false;
        int n = 0;
        while (pos < length && (unsigned char)text[pos] > ' ') {
            // Past 1023 characters the rest of the word is still consumed, so its tail does not
            // come back as a separate word.
            if (n < SCRIPT_WORD_SIZE - 1)
                word[n++] = text[pos];
            pos++;
        }
        word[n] = 0;
        return true;
    }
    // The next word as a number (0 at the end of the text).
    float Number() { return Next() ? float(atof(word)) : 0.0f; }
    // The next word, "" at the end.
    const char* Word() { return Next() ? word : ""; }
};

// The integer part of a script number, held inside int range.
static int IntegerPart(float value)
{
    // Only NaN differs from itself, and atof accepts "nan" as input. Converting it to int would be
    // undefined.
    if (!(value == value))
        return 0;
    // 2147483520 is the largest float below 2^31. The next one up, 2^31, no longer fits an int,
    // and converting it would be undefined, so larger values and infinity stop here.
    if (value >= 2147483520.0f)
        return 2147483520;
    if (value <= -2147483520.0f)
        return -2147483520;
    return int(value);
}

// --- Reading the files ----------------------------------------------------------------------

// Opens the game folder's script, else the base one, and reads it whole. Null when neither
// gives any bytes; *first_path gets the game folder's path.
static char* ReadScriptFile(const char* file, char* first_path, int first_size, int* length)
{
    // A game folder name too long for the path is skipped, not cut into another file's name.
    const int first_length = snprintf(first_path, size_t(first_size), "%s/scripts/%s", com_game_name, file);
    // snprintf returns the length the full path needed, so a result of first_size or more means
    // that the path was cut.
    const bool first_fits = first_length >= 0 && first_length < first_size;
    char base_path[MAX_OSPATH];
    snprintf(base_path, sizeof base_path, "scripts/%s", file);
    const char* paths[2] = {first_fits ? first_path : nullptr, base_path};
    for (const char* path : paths) {
        if (!path)
            continue;
        FILE* stream = nullptr;
        const int size = COM_OpenStream(path, &stream);
        if (!stream)
            continue;
        // An empty file counts as missing, so an empty script in the game folder still lets the
        // base one load.
        if (size <= 0) {
            fclose(stream);
            continue;
        }
        char* text = static_cast<char*>(malloc(size_t(size)));
        if (!text) {
            fclose(stream);
            continue;
        }
        // A short read is accepted: *length becomes the bytes actually read, not the size reported
        // on opening.
        const size_t got = fread(text, 1, size_t(size), stream);
        fclose(stream);
        if (got == 0) {
            free(text);
            continue;
        }
        *length = int(got);
        // The caller owns this buffer and must free it. No zero byte is added, so it may only be
        // read together with its length.
        return text;
    }
    return nullptr;
}

void RScript_ClearAll()
{
    // All zeroes is the empty state, since lookups skip records with an empty name. The parsers
    // restart at record 1 and do not reset most fields, so parsing over a filled table without
    // this would leave old flags set.
    memset(rscripts, 0, sizeof rscripts);
    memset(mscripts, 0, sizeof mscripts);
}

void RScript_LoadTextureScripts()
{
    char first[MAX_OSPATH];
    int length = 0;
    char* text = ReadScriptFile("textures.txt", first, sizeof first, &length);
    if (!text) {
        Console_Printf(" &f9000 *Failed to load Rscript &r\n");
        return;
    }
    Console_Printf(" *Loaded Rscript\n");
    RScript_ParseTextureScripts(text, length);
    free(text);
}

void RScript_LoadModelScripts()
{
    char first[MAX_OSPATH];
    int length = 0;
    char* text = ReadScriptFile("models.txt", first, sizeof first, &length);
    if (!text) {
        Console_Printf(" &f9000 *Failed to load mscript '%s'&r\n", first);
        return;
    }
    Console_Printf(" *Loaded mscript\n");
    RScript_ParseModelScripts(text, length);
    free(text);
}

// A record past the table reads its keywords into this one, which nothing looks at.
static TextureScript rscript_overflow;
static ModelScript mscript_overflow;

void RScript_ParseTextureScripts(const char* text, int length)
{
    // The reader borrows the text, and names are copied into the records, so the caller may free
    // the text once the parse returns.
    ScriptReader in = {text, length, 0, {0}};
    int current = 1;
    bool inside = false;
    while (in.Next()) {
        Console_Printf("script for %s\n", in.word);
        // Chosen again for every word because a closing brace moves current on.
        TextureScript* s = current < MAX_RSCRIPTS ? &rscripts[current] : &rscript_overflow;
        if (!inside) {
            // The name comes before the brace, so the record cannot be wiped here; only the
            // defaults that must not be 0 are set. A texscale of 0, for instance, would collapse
            // every coordinate to one point. If several words precede the brace, the last one is
            // the name.
            if (!strcmp(in.word, "{")) {
                inside = true;
                s->alpha = 1.0f;
                s->texscale = 1.0f;
                s->animtime = 1.0f;
            } else {
                CopyName(s->name, sizeof s->name, in.word);
            }
            continue;
        }
        const char* w = in.word;
        if (!strcmp(w, "}")) {
            inside = false;
            // After record 511 current stays at 512, and each further record lands in the overflow
            // one, wiped here so that nothing carries over into the next.
            if (current < MAX_RSCRIPTS)
                current++;
            else
                memset(&rscript_overflow, 0, sizeof rscript_overflow);
        } else if (!strcmp(w, "map")) {
            CopyName(s->map_name, sizeof s->map_name, in.Word());
            s->flag_map = 1;
        } else if (!strcmp(w, "anim")) {
            // The count is kept as given, and readers cap it at 20. With "anim 25" all 25 names
            // are consumed and the first 20 stored, so the last five are not mistaken for
            // keywords. A huge count ends with the text.
            const int count = IntegerPart(in.Number());
            s->anim_count = count;
            for (int i = 0; i < count; i++) {
                if (!in.Next())
                    break;
                if (i < RSCRIPT_ANIM_FRAMES)
                    CopyName(s->anim_names[i], RSCRIPT_NAME_SIZE, in.word);
            }
            s->flag_anim = 1;
        } else if (!strcmp(w, "set")) {
            // A copy is needed because in.Number() overwrites in.word, which held the parameter's
            // name.
            char parameter[SCRIPT_WORD_SIZE];
            CopyName(parameter, sizeof parameter, in.Word());
            const float value = in.Number();
            if (!strcmp(parameter, "alpha"))
                s->alpha = value;
            else if (!strcmp(parameter, "blendfunc"))
                s->blend = IntegerPart(value);
            else if (!strcmp(parameter, "texscale"))
                s->texscale = value;
            else if (!strcmp(parameter, "envmap"))
                s->envmap = IntegerPart(value);
            else if (!strcmp(parameter, "animtime"))
                s->animtime = value;
        } else if (!strcmp(w, "scroll")) {
            s->scroll_s = in.Number();
            s->scroll_t = in.Number();
            s->flag_scroll = 1;
        } else if (!strcmp(w, "turb")) {
            s->turb_a = in.Number();
            s->turb_b = in.Number();
            s->flag_turb = 1;
        } else if (!strcmp(w, "turbvert")) {
            // The keyword takes four numbers and keeps the first. The other three are read so that
            // they do not turn up as keywords.
            s->turbvert_value = in.Number();
            in.Number();
            in.Number();
            in.Number();
            s->flag_turbvert = 1;
        } else if (!strcmp(w, "stage")) {
            // Only the name is stored; LoadTextureStage finds the record later, so a stage may be
            // defined further down the file than the script that uses it.
            CopyName(s->next_name, sizeof s->next_name, in.Word());
        } else if (!strcmp(w, "grass")) {
            CopyName(s->grass_name, sizeof s->grass_name, in.Word());
            s->grass_threshold = in.Number();
            s->flag_grass = 1;
        } else if (!strcmp(w, "grass2")) {
            CopyName(s->grass2_name, sizeof s->grass2_name, in.Word());
            s->grass2_threshold = in.Number();
            s->flag_grass2 = 1;
        } else if (!strcmp(w, "detail")) {
            s->flag_detail = 1;
            CopyName(s->detail_name, sizeof s->detail_name, in.Word());
            s->detail_scale = in.Number();
        } else if (!strcmp(w, "smokefire")) {
            s->flag_smokefire = 1;
            s->smokefire_a = IntegerPart(in.Number());
            s->smokefire_b = in.Number();
        } else if (!strcmp(w, "water")) {
            s->flag_water = 1;
        } else if (!strcmp(w, "nodraw")) {
            s->flag_nodraw = 1;
        } else if (!strcmp(w, "fullbrights")) {
            s->flag_fullbrights = 1;
        } else if (!strcmp(w, "istele")) {
            s->flag_istele = 1;
        } else if (!strcmp(w, "issky")) {
            s->flag_issky = 1;
        } else if (!strcmp(w, "islava") || !strcmp(w, "iswater")) {
            s->flag_lavawater = 1;
        } else if (!strcmp(w, "fsnow")) {
            s->flag_fsnow = 1;
        } else if (!strcmp(w, "frain")) {
            s->flag_frain = 1;
        } else if (!strcmp(w, "flight")) {
            s->flag_flight = 1;
        } else if (!strcmp(w, "ftele")) {
            s->flag_ftele = 1;
        }
    }
}

// The use_ keywords and the effect kind whose flag each sets.
struct UseKeyword {
    const char* word;
    int slot_kind;  // an effect kind, or -1 / -2 for the grass2 / flies flags
};
// Several words may share a kind, as use_FIRE2 and use_MISSILE do. Every positive kind here must
// also be in mscript_kinds, or the parser would index kind_flags with -1.
static const UseKeyword use_keywords[] = {
    {"use_FIRE2", 1},       {"use_MISSILE", 1},      {"use_FIRELAMP", 2},   {"use_BLUEFIRE2", 7},
    {"use_BLUEFIRE", 6},    {"use_DOWFIRE", 8},      {"use_ENGINEFIRE2", 9}, {"use_BIGFIRE", 10},
    {"use_FOGMAKER", 11},   {"use_FOGMAKERLITE", 12}, {"use_WATERFALL", 13}, {"use_SPARKSHOWER", 14},
    {"use_ALIENBLOOD", 16}, {"use_BOLTFX", 17},      {"use_SUN", 18},       {"use_LASER", 19},
    {"use_SPIKE", 20},      {"use_LUX", 21},         {"use_GIB", 23},       {"use_GRASS", 24},
    {"use_GRASS2", -1},     {"use_LUX2", 25},        {"use_LASERBEAM", 26}, {"use_FOOTSOUND", 27},
    {"use_VORE", 33},       {"use_LIGHT", 34},       {"use_WALLSMOKE", 36}, {"use_FLIES1", -2},
};

// Works like the texture parser, but sets no defaults at the opening brace: in a model record 0
// means "not given", and applying the record skips such fields.
void RScript_ParseModelScripts(const char* text, int length)
{
    ScriptReader in = {text, length, 0, {0}};
    int current = 1;
    bool inside = false;
    while (in.Next()) {
        ModelScript* s = current < MAX_MSCRIPTS ? &mscripts[current] : &mscript_overflow;
        if (!inside) {
            if (!strcmp(in.word, "{"))
                inside = true;
            else
                CopyName(s->name, sizeof s->name, in.word);
            continue;
        }
        const char* w = in.word;
        if (!strcmp(w, "}")) {
            inside = false;
            if (!s->name2[0])
                CopyName(s->name2, sizeof s->name2, s->name);
            if (current < MAX_MSCRIPTS)
                current++;
            else
                memset(&mscript_overflow, 0, sizeof mscript_overflow);
            continue;
        }
        if (!strcmp(w, "corona")) {
            s->corona = 1;
            s->corona_radius = IntegerPart(in.Number());
        } else if (!strcmp(w, "glow")) {
            s->glow_red = in.Number();
            s->glow_green = in.Number();
            s->glow_blue = in.Number();
            s->glow_radius = IntegerPart(in.Number());
            s->glow = 1;
            // A glow also selects effect kind 21, the same flag that use_LUX sets.
            s->kind_flags[RScript_KindSlot(21)] = 1;
        } else if (!strcmp(w, "fullbright")) {
            s->fullbright = 1;
        } else if (!strcmp(w, "noshadown")) {
            s->noshadow = 1;
        } else if (!strcmp(w, "effects")) {
            // Each initialiser finishes before the next begins, so the three words are taken in
            // file order. As arguments of one call their order would not be fixed.
            const float a = in.Number(), b = in.Number(), c = in.Number();
            // The first two values are bit masks that build up over repeated lines, while the
            // third is replaced: "effects 1 0 5" followed by "effects 4 0 2" leaves 5, 0 and 2.
            s->effect_values[0] = float(IntegerPart(s->effect_values[0]) | IntegerPart(a));
            s->effect_values[1] = float(IntegerPart(s->effect_values[1]) | IntegerPart(b));
            s->effect_values[2] = c;
            s->effects_given = 1;
        } else if (!strcmp(w, "flags")) {
            s->flags |= IntegerPart(in.Number());
            s->effects_given = 1;
        } else {
            for (const UseKeyword& use : use_keywords) {
                if (strcmp(w, use.word))
                    continue;
                // The grass2 and flies flags have no effect kind, so their negative markers are
                // mapped to slots by hand before the kind lookup.
                const int slot = use.slot_kind == -1   ? MSLOT_GRASS2
                                 : use.slot_kind == -2 ? MSLOT_FLIES
                                                       : RScript_KindSlot(use.slot_kind);
                s->kind_flags[slot] = 1;
                break;
            }
        }
    }
}

// --- Looking up and applying ----------------------------------------------------------------

// Scripts whose stage chain is being loaded by the current outermost call.
static bool rscript_loading[MAX_RSCRIPTS];
// How many RScript_FindTexture calls are nested at the moment; the marks above may be cleared only
// when this is back at 0.
static int rscript_depth;

// The first record with the name wins, so a later duplicate is never found. Record 0 has no name
// and cannot match, which keeps 0 free to mean "not found".
static int FindTextureRecord(const char* name)
{
    if (!name || !name[0])
        return 0;
    for (int i = 0; i < MAX_RSCRIPTS; i++)
        if (rscripts[i].name[0] && !strcasecmp(rscripts[i].name, name))
            return i;
    return 0;
}

// Loads the textures, models and next stage of one found record.
static void LoadTextureStage(int index)
{
    TextureScript* s = &rscripts[index];
    // Cleared first, so a link from an earlier lookup does not survive when the chain is cut or
    // the stage is not found.
    s->next_stage = 0;
    if (s->next_name[0]) {
        const int next = FindTextureRecord(s->next_name);
        // A chain leading back to a script being loaded ends here.
        if (next && !rscript_loading[next])
            s->next_stage = RScript_FindTexture(s->next_name);
    }
    // Without a map keyword the script's own name is tried as the replacement texture.
    if (!s->map_name[0])
        CopyName(s->map_name, sizeof s->map_name, s->name);
    const int frames = s->anim_count < RSCRIPT_ANIM_FRAMES ? s->anim_count : RSCRIPT_ANIM_FRAMES;
    for (int i = 0; i < frames; i++)
        s->anim_texnums[i] = s->anim_names[i][0] ? GL_LoadExternalTexture(s->anim_names[i], 0, 1) : 0;
    s->map_texnum = GL_LoadExternalTexture(s->map_name, 0, 1);
    // A model that cannot be loaded clears the flag, so drawing never plants a null model. The
    // flag then stays off, and later lookups do not try again.
    if (s->flag_grass) {
        s->grass_model = s->grass_name[0] ? Mod_FindOrLoad(s->grass_name, 0) : nullptr;
        if (!s->grass_model)
            s->flag_grass = 0;
    }
    if (s->flag_grass2) {
        s->grass2_model = s->grass2_name[0] ? Mod_FindOrLoad(s->grass2_name, 0) : nullptr;
        if (!s->grass2_model)
            s->flag_grass2 = 0;
    }
    if (s->flag_detail) {
        s->detail_texnum = s->detail_name[0] ? GL_LoadExternalTexture(s->detail_name, 0, 1) : 0;
        if (!s->detail_texnum)
            s->flag_detail = 0;
    }
}

// Stages load by recursion through LoadTextureStage. If a leads to b and b back to a, looking up a
// marks a, then b; b finds a marked and keeps next_stage 0, so the chain is a, b, end.
int RScript_FindTexture(const char* name)
{
    const int index = FindTextureRecord(name);
    if (!index)
        return 0;
    // A nested call for a record still being loaded gets its index at once instead of starting the
    // load again.
    if (rscript_loading[index])
        return index;
    // The marks are cleared when the outermost call ends, also when a model load inside it
    // ends the frame with an error.
    struct DepthGuard {
        DepthGuard() { rscript_depth++; }
        ~DepthGuard()
        {
            // If a nested call cleared the marks, the outer records would look unvisited and a
            // looping chain would recurse without end.
            if (--rscript_depth == 0)
                memset(rscript_loading, 0, sizeof rscript_loading);
        }
    } guard;
    // Must be set before the load, since the stages reached from there test it.
    rscript_loading[index] = true;
    LoadTextureStage(index);
    return index;
}

int RScript_ApplyModelScript(const char* name, ModelRecord* model)
{
    if (!name || !name[0])
        return 0;
    int index = 0;
    for (int i = 0; i < MAX_MSCRIPTS; i++) {
        if (mscripts[i].name[0] && !strcasecmp(mscripts[i].name, name)) {
            index = i;
            break;
        }
    }
    if (!index)
        return 0;
    ModelScript* s = &mscripts[index];
    Console_Printf("Finishing mscript for %s\n", s->name);
    // The index is still returned, so a result other than 0 does not prove that anything was
    // copied.
    if (!model) {
        Console_Printf("model not loaded while triing to setup!\n");
        return index;
    }
    s->model = model;
    if (s->corona)
        model->halo_size = s->corona_radius;
    // Starts past the first three slots, which hold numbers rather than flags and are filled from
    // effect_values below.
    for (int slot = MSLOT_FIRST_KIND; slot < MODEL_SCRIPT_FLAGS; slot++)
        if (s->kind_flags[slot])
            model->script_flags[slot] = 1;
    if (s->fullbright)
        model->fullbright = 1;
    if (s->noshadow)
        model->no_shadow = 1;
    // Replaces the model's flags rather than adding to them; a script that gives none leaves them
    // as they were.
    if (s->flags)
        model->flags = s->flags;
    bool any_value = false;
    for (int i = 0; i < 3; i++) {
        const int value = IntegerPart(s->effect_values[i]);
        // A zero is not copied, so a script cannot reset a value the model already has.
        if (value) {
            model->script_flags[MSLOT_EFFECTS + i] = value;
            any_value = true;
        }
    }
    // No use_ keyword selects kind 35; its slot, 27, is set by having flags or effect values.
    if (s->flags || any_value)
        model->script_flags[RScript_KindSlot(35)] = 1;
    model->script_applied = 1;
    // R_DrawBrushEntity runs model effects only for a kind other than 0, so a scripted model
    // without one gets 29. A kind that is already set is kept.
    if (model->effect_kind == 0)
        model->effect_kind = 29;
    return index;
}

// --- Stages ---------------------------------------------------------------------------------

int RScript_AnimFrame(int index)
{
    if (index <= 0 || index >= MAX_RSCRIPTS)
        return 0;
    TextureScript* s = &rscripts[index];
    const int frames = s->anim_count < RSCRIPT_ANIM_FRAMES ? s->anim_count : RSCRIPT_ANIM_FRAMES;
    if (frames <= 0)
        return 0;
    const double now = host_gameclock;
    // The clock has gone back, so the old step time lies in the future and would hold the
    // animation still until the clock caught up.
    if (now < s->anim_next)
        s->anim_next = 0;
    // A zero or negative frame time would never finish a step: the frame stays.
    if (s->animtime > 0 && now - s->anim_next > s->animtime) {
        double frame = s->anim_frame + (now - s->anim_next) / s->animtime;
        // Wrapping before the cast keeps the frame in range however large the step: 7.5 with 5
        // frames becomes 2.5, which is frame 2.
        frame = fmod(frame, double(frames));
        s->anim_frame = int(frame);
        s->anim_next += s->animtime;
    }
    if (s->anim_frame < 0 || s->anim_frame >= frames)
        s->anim_frame = 0;
    // Gives 0 for a frame without a name; StageTexture in the world renderer then falls back to
    // the map texture.
    return s->anim_texnums[s->anim_frame];
}

// Shared with R_ScriptStageVertex, so pictures and world surfaces treat a bad divisor alike. NaN
// and infinity also become 1.
float RScript_TurbDivisor(float divisor)
{
    // A zero divisor would give endless coordinates.
    return std::isfinite(divisor) && divisor != 0 ? divisor : 1.0f;
}

// The order matters: the wobble comes from the unscrolled coordinate, and the scale applies to the
// scroll as well. Without turbulence, coordinate 0.5 with scroll 0.25 at time 2 and texscale 2
// gives (0.5 + 0.5) * 2 = 2.
static float Transform(float x, int index, bool t_axis)
{
    if (index <= 0 || index >= MAX_RSCRIPTS)
        return x;
    const TextureScript* s = &rscripts[index];
    const float time = float(host_clock);
    const float offset = s->flag_scroll ? (t_axis ? s->scroll_t : s->scroll_s) * time : 0.0f;
    if (s->flag_turb) {
        const float wobble = sinf(0.1f * x + time) * sinf((time + 0.1f * x) * s->turb_a * 0.05f);
        x = x + wobble / RScript_TurbDivisor(s->turb_b);
    }
    return (x + offset) * s->texscale;
}

float RScript_TransformS(float coordinate, int index)
{
    return Transform(coordinate, index, false);
}

float RScript_TransformT(float coordinate, int index)
{
    return Transform(coordinate, index, true);
}

void RScript_DrawTexturePasses(int x, int y, PicRecord* picture)
{
    if (!picture)
        return;
    if (!vid_gl_context)
        return;
    // Modulating lets the colour's alpha reach the texture; in the replace mode restored at the
    // end, a stage's alpha would be ignored.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    int index = picture->script;
    // Each record is drawn at most once, so a chain that loops back ends.
    bool drawn[MAX_RSCRIPTS] = {};
    // A picture with script 0 skips the loop, so nothing is drawn for it, not even its own
    // texture.
    while (index > 0 && index < MAX_RSCRIPTS && !drawn[index]) {
        drawn[index] = true;
        const TextureScript* s = &rscripts[index];
        // This sets the alpha alone. GL_BLEND is not switched on here, so the caller's blend state
        // decides whether the stage shows through.
        if (s->blend)
            glColor4f(1, 1, 1, s->alpha);
        int texnum = picture->texnum;
        if (s->flag_anim)
            texnum = RScript_AnimFrame(index);
        else if (s->map_texnum)
            texnum = s->map_texnum;
        GL_Bind(texnum);
        const float x0 = float(x), y0 = float(y);
        const float x1 = float(x + picture->width), y1 = float(y + picture->height);
        const float s0 = RScript_TransformS(picture->s0, index), s1 = RScript_TransformS(picture->s1, index);
        const float t0 = RScript_TransformT(picture->t0, index), t1 = RScript_TransformT(picture->t1, index);
        glBegin(GL_QUADS);
        glTexCoord2f(s0, t0);
        glVertex2f(x0, y0);
        glTexCoord2f(s1, t0);
        glVertex2f(x1, y0);
        glTexCoord2f(s1, t1);
        glVertex2f(x1, y1);
        glTexCoord2f(s0, t1);
        glVertex2f(x0, y1);
        glEnd();
        // Back to opaque white, or a following stage without the blend flag would inherit this
        // alpha.
        if (s->blend)
            glColor4f(1, 1, 1, 1);
        index = s->next_stage;
    }
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}
